"""GROMACS files proved by GROMACS itself (Debian's gromacs and its
force-field directory): gmx grompp takes them without a warning, gmx
mdrun runs 1000 steps with the tube in one piece, and a periodic tube
gives the same energy per atom at k and 2k cells."""

import pytest

np = pytest.importorskip("numpy", reason="the zembrak package needs NumPy")

import zembrak  # noqa: E402
from enginetesting import gmx, grompp, needs_gromacs, potential  # noqa: E402


def read_gro(path):
    """The positions (nm) and box lengths of a .gro file."""
    lines = open(path).read().splitlines()
    count = int(lines[1])
    xyz = np.array([[float(line[20 + 8 * c:28 + 8 * c]) for c in range(3)]
                    for line in lines[2:2 + count]])
    return xyz, np.array([float(v) for v in lines[2 + count].split()[:3]])


def apart(xyz, box, bonds):
    """Each bond's length (nm) at its closest image in the box."""
    d = xyz[bonds[:, 1]] - xyz[bonds[:, 0]]
    d -= box * np.round(d / box)
    return np.linalg.norm(d, axis=1)


CAPPED = {"length": "45A", "ends": "H"}
RUNS = [("opls-aa", ("C", 10, 10), {"cells": 16}),
        ("charmm", ("C", 8, 8), {"length": 36}),
        ("opls-aa", ("C", 8, 8), CAPPED),
        ("charmm", ("C", 8, 8), CAPPED),
        ("harmonic", ("C", 6, 5), {"cells": 1}),
        ("harmonic", ("Si", 8, 0), {"length": 12}),
        ("harmonic", ("B", 9, 0), {"length": 12}),
        ("harmonic", ("BN", 10, 10), {"cells": 10})]


@needs_gromacs
@pytest.mark.parametrize("field,tube,options", RUNS)
def test_grompp_and_mdrun_run_the_files_with_the_tube_whole(tmp_path, field,
                                                            tube, options):
    """gmx grompp with our .mdp, .gro and .top, then 1000 steps of mdrun:
    every bond of the topology (the seam's and the caps' too) is still
    within a quarter of its length at the end, at its closest image."""
    built = zembrak.nanotube(*tube, **options)
    zembrak.write_gromacs(tmp_path / "cnt.top", built, forcefield=field)
    for suffix in (".top", ".gro", ".mdp"):
        assert (tmp_path / f"cnt{suffix}").exists()
    grompp(tmp_path, "cnt")
    gmx(tmp_path, "mdrun", "-s", "cnt.tpr", "-nt", "1", "-deffnm", "run",
        "-c", "final.gro")
    bonds = zembrak.topology(built, angles=False, dihedrals=False).bonds
    xyz, box = read_gro(tmp_path / "cnt.gro")
    before = apart(xyz, box, bonds)
    xyz, box = read_gro(tmp_path / "final.gro")
    assert len(xyz) == built.natoms
    assert np.all(np.abs(apart(xyz, box, bonds) - before) < 0.25 * before)


def energy_per_atom(tmp_path, field, cells):
    """gmx's potential energy per atom of `cells` periods of (10,10)."""
    tube = zembrak.nanotube("C", 10, 10, cells=cells)
    name = f"{field}-{cells}"
    zembrak.write_gromacs(tmp_path / f"{name}.top", tube, forcefield=field)
    grompp(tmp_path, name)
    return potential(tmp_path, name) / tube.natoms


@needs_gromacs
@pytest.mark.parametrize("field", ["opls-aa", "charmm", "harmonic"])
def test_a_periodic_tube_has_one_energy_per_atom_at_k_and_2k_cells(
        tmp_path, field):
    """(10,10) at 16 and 32 cells (the box at least twice the cut-off):
    the same energy per atom to 1e-4, which the .gro file's 0.001 nm
    coordinates allow."""
    sixteen = energy_per_atom(tmp_path, field, 16)
    thirtytwo = energy_per_atom(tmp_path, field, 32)
    assert thirtytwo == pytest.approx(sixteen, rel=1e-4)


def test_refusals_name_what_gromacs_cannot_run(tmp_path):
    """A many-body potential, no force field, a box shorter than twice the
    cut-off: refused, saying why, and nothing is written."""
    tube = zembrak.nanotube("C", 10, 10, cells=4)
    with pytest.raises(ValueError, match="forcefield must be"):
        zembrak.write_gromacs(tmp_path / "t.top", tube, forcefield="airebo")
    with pytest.raises(ValueError, match="build more cells"):
        zembrak.write_gromacs(tmp_path / "t.top", tube, forcefield="opls-aa")
    with pytest.raises(ValueError, match="its own coordinate or run file"):
        zembrak.write_gromacs(tmp_path / "t.gro",
                              zembrak.nanotube("C", 10, 10, cells=16),
                              forcefield="opls-aa")
    assert list(tmp_path.iterdir()) == []
