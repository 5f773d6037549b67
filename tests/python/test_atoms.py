"""zembrak.to_atoms: the tubes as an ase.Atoms, and a periodic cell in
which every atom keeps its bonds across the cell's boundary."""

import sys

import pytest

np = pytest.importorskip("numpy", reason="the zembrak package needs NumPy")
pytest.importorskip("ase", reason="to_atoms needs ASE (python3-ase)")
import ase.io  # noqa: E402
from ase.neighborlist import neighbor_list  # noqa: E402

import zembrak  # noqa: E402


def test_atoms_hold_the_tubes_as_written(tmp_path):
    """Several tubes stand where the XYZ file puts them, in float64 copies
    of the float32 coordinates, with their description in info."""
    tubes = [zembrak.nanotube("C", 5, 5), zembrak.nanotube("Si", 6, 0),
             zembrak.nanotube("B", 4, 7, bond=1.6, length=9)]
    atoms = zembrak.to_atoms(tubes)
    path = tmp_path / "three.xyz"
    zembrak.write(path, tubes)
    lines = path.read_text().splitlines()[2:]
    assert atoms.get_chemical_symbols() == [line.split()[0] for line in lines]
    # six decimals: the file's floats, read back, are within half a unit
    written = np.array([line.split()[1:] for line in lines], dtype=float)
    assert np.abs(atoms.positions - written).max() <= 5e-7 * (1 + 1e-6)
    assert atoms.positions.dtype == np.float64
    assert not atoms.pbc.any() and not atoms.cell.any()
    assert atoms.info["chiral_vector"] == [(5, 5), (6, 0), (4, 7)]
    assert atoms.info["material"] == ["C", "Si", "B"]
    assert atoms.info["bond"] == [t.bond for t in tubes]
    assert atoms.info["radius"] == [t.radius for t in tubes]
    # the first tube is not moved: its coordinates are exactly the floats
    first = tubes[0]
    assert np.array_equal(atoms.positions[:first.natoms],
                          first.positions.astype(np.float64))


def test_one_tube_with_vacuum():
    """A single Tube gives plain values in info; vacuum makes room in x and
    y around the centred tube, as ase.build.nanotube does."""
    tube = zembrak.nanotube("Si", 8, 0, length=5)
    atoms = zembrak.to_atoms(tube, vacuum=4.0)
    assert atoms.info["chiral_vector"] == (8, 0)
    assert atoms.info["radius"] == tube.radius
    span = tube.positions.max(axis=0) - tube.positions.min(axis=0)
    assert np.allclose(atoms.cell.lengths()[:2], span[:2] + 8.0)
    assert np.allclose(atoms.positions.min(axis=0)[:2], 4.0)
    assert np.allclose(atoms.positions[:, 2], tube.positions[:, 2])
    with pytest.raises(ValueError, match="vacuum"):
        zembrak.to_atoms(tube, vacuum=-1.0)


# Bonds an atom has, and how far from the bond length they may be. Carbon
# zigzag tubes take their radius from an approximation: their bonds are off
# by up to 0.52 / n**2 of the bond length (5.7 % at n = 3, 0.42 % at 10,
# 0.1 % at 20). Every other tube keeps its bonds to single precision.
ROUNDING = 1e-4
PERIODIC = [
    ("C", 5, 5, 3, ROUNDING),
    ("C", 10, 10, 3, ROUNDING),
    ("C", 3, 0, 3, 0.52 / 3**2 + ROUNDING),
    ("C", 10, 0, 3, 0.52 / 10**2 + ROUNDING),
    ("C", 17, 0, 3, 0.52 / 17**2 + ROUNDING),
    ("Si", 10, 10, 4, ROUNDING),
    ("Si", 6, 0, 4, ROUNDING),
    ("B", 10, 10, 6, ROUNDING),
    ("B", 8, 0, 6, ROUNDING),
]


@pytest.mark.parametrize("material, n, m, bonds, tolerance", PERIODIC,
                         ids=[f"{p[0]}({p[1]},{p[2]})" for p in PERIODIC])
@pytest.mark.parametrize("length", [1, 29])
def test_periodic_cell_keeps_every_bond(material, n, m, bonds, tolerance,
                                        length):
    """Every atom, those at the seam included, has all its bonds at the
    bond length, and no other atom comes near."""
    tube = zembrak.nanotube(material, n, m, length=length)
    atoms = zembrak.to_atoms(tube, periodic=True)
    assert list(atoms.pbc) == [False, False, True]
    # nearest neighbours lie at the bond length, the next ones at 1.41
    # (square lattice) to 1.73 (honeycomb, triangle) times it
    first, distance = neighbor_list("id", atoms, 1.2 * tube.bond)
    counts = np.bincount(first, minlength=len(atoms))
    assert counts.min() == counts.max() == bonds
    assert np.abs(distance / tube.bond - 1).max() <= tolerance


def test_only_true_periods_are_accepted():
    """A chiral tube has no period; an odd number of layers is not one."""
    with pytest.raises(ValueError,
                       match=r"chiral \(8,4\) tube built by length has no"):
        zembrak.to_atoms(zembrak.nanotube("C", 8, 4), periodic=True)
    with pytest.raises(ValueError,
                       match="31 layers; length=29 or length=31"):
        zembrak.to_atoms(zembrak.nanotube("B", 5, 5), periodic=True)
    # side by side in one cell only at one period
    with pytest.raises(ValueError, match="same length"):
        zembrak.to_atoms([zembrak.nanotube("C", 5, 5, length=29),
                          zembrak.nanotube("Si", 5, 5, length=29)],
                         periodic=True)
    # zigzag silicon of any width rises by one bond a layer
    atoms = zembrak.to_atoms([zembrak.nanotube("Si", 6, 0, length=29),
                              zembrak.nanotube("Si", 9, 0, length=29)],
                             periodic=True)
    assert atoms.cell[2, 2] == pytest.approx(30 * 2.35, rel=1e-6)


def test_written_as_lammps_data(tmp_path):
    """The README's example: a periodic (10,10) tube to LAMMPS data."""
    tube = zembrak.nanotube("C", 10, 10, length=29)
    ase.io.write(tmp_path / "cnt.data",
                 zembrak.to_atoms(tube, periodic=True, vacuum=10.0),
                 format="lammps-data")
    back = ase.io.read(tmp_path / "cnt.data", format="lammps-data",
                       style="atomic")
    assert len(back) == tube.natoms


def test_without_ase_the_error_names_the_package(monkeypatch):
    """to_atoms imports ASE when called and says what to install."""
    monkeypatch.setitem(sys.modules, "ase", None)
    with pytest.raises(ImportError, match="python3-ase"):
        zembrak.to_atoms(zembrak.nanotube("C", 5, 5, length=1))
