"""Tubes built with cells=: whole periods of a tube that repeats by a pure
translation, whose periodic cell keeps every bond at the bond length across
its boundary, for chiral tubes too; and the refusals of tubes that have no
such form."""

import math
import re
import shutil
import subprocess

import pytest

np = pytest.importorskip("numpy", reason="the zembrak package needs NumPy")
pytest.importorskip("ase", reason="to_atoms needs ASE (python3-ase)")
import ase.io  # noqa: E402
from ase.neighborlist import neighbor_list  # noqa: E402

import zembrak  # noqa: E402

# Measured with an independent prototype in double precision, d = 1.42:
# radius, period, atoms of one period.
CARBON = [
    (6, 5, 3.76835, 40.4476, 364),
    (7, 2, 3.25616, 34.5117, 268),
    (8, 3, 3.89589, 41.6893, 388),
    (13, 7, 6.90148, 24.9199, 412),
    (10, 10, 6.79860, 2.4561, 40),
    (10, 0, 3.96290, 4.2244, 40),
    (6, 3, 3.15347, 11.1745, 84),
    (20, 1, 8.05518, 87.2378, 1684),
]


@pytest.mark.parametrize("n, m, radius, period, atoms", CARBON,
                         ids=[f"({c[0]},{c[1]})" for c in CARBON])
def test_carbon_radius_period_and_atoms(n, m, radius, period, atoms):
    """The radius, the period and the atoms of one period; k periods hold
    k times the atoms and repeat at k times the period."""
    one = zembrak.nanotube("C", n, m, cells=1)
    assert (one.cells, one.natoms) == (1, atoms)
    assert one.radius == pytest.approx(radius, abs=5e-6)
    assert one.period == pytest.approx(period, abs=5e-5)
    three = zembrak.nanotube("C", n, m, cells=3)
    assert (three.cells, three.natoms, three.period) == (3, 3 * atoms,
                                                          one.period)
    atoms3 = zembrak.to_atoms(three, periodic=True)
    assert atoms3.cell[2, 2] == 3 * one.period


def expected_atoms(material, n, m):
    """Atoms of one period: the sheet's lattice points in the rectangle of
    the chiral vector and the period vector, times the atoms of a point."""
    if material == "Si":
        return (n * n + m * m) // math.gcd(n, m)
    points = 2 * (n * n + n * m + m * m) // math.gcd(2 * n + m, 2 * m + n)
    return 2 * points if material == "C" else points


# material, n, m, bonds an atom: chiral tubes of every shape, m > n, the
# thinnest that have a periodic form, and wide ones
SAMPLE = [
    ("C", 6, 5, 3), ("C", 7, 2, 3), ("C", 8, 3, 3), ("C", 13, 7, 3),
    ("C", 5, 9, 3), ("C", 2, 1, 3), ("C", 1, 2, 3), ("C", 3, 0, 3),
    ("C", 11, 11, 3), ("C", 40, 1, 3), ("C", 12, 11, 3), ("C", 7, 16, 3),
    ("Si", 7, 3, 4), ("Si", 2, 1, 4), ("Si", 5, 5, 4), ("Si", 4, 9, 4),
    ("Si", 12, 0, 4), ("Si", 31, 17, 4),
    ("B", 10, 10, 6), ("B", 8, 0, 6), ("B", 3, 3, 6), ("B", 3, 0, 6),
]


@pytest.mark.parametrize("material, n, m, bonds", SAMPLE,
                         ids=[f"{s[0]}({s[1]},{s[2]})" for s in SAMPLE])
@pytest.mark.parametrize("cells", [1, 2])
def test_every_bond_across_the_boundary(material, n, m, bonds, cells):
    """ASE's own neighbour list over the periodic cell: every atom has its
    bonds at the bond length, the seam included, and no other atom within
    a tenth more; the cell holds whole periods."""
    tube = zembrak.nanotube(material, n, m, cells=cells)
    assert tube.natoms == cells * expected_atoms(material, n, m)
    assert tube.warnings == []
    atoms = zembrak.to_atoms(tube, periodic=True)
    assert list(atoms.pbc) == [False, False, True]
    assert atoms.cell[2, 2] == cells * tube.period
    first, distance = neighbor_list("id", atoms, 1.1 * tube.bond)
    counts = np.bincount(first, minlength=len(atoms))
    assert counts.min() == counts.max() == bonds
    # each coordinate rounded once to single precision
    rounding = 4 * 2.0**-24 * (atoms.cell[2, 2] + tube.radius)
    assert np.abs(distance - tube.bond).max() <= rounding


def test_done_when_the_6_5_cell_closes():
    """One period of (6,5): 364 atoms in 40.4476 angstrom, and the bonds
    that cross the boundary at 1.42 like the others."""
    atoms = zembrak.to_atoms(zembrak.nanotube("C", 6, 5, cells=1),
                             periodic=True)
    assert len(atoms) == 364
    assert atoms.cell[2, 2] == pytest.approx(40.4476, abs=5e-5)
    first, second, distance, shift = neighbor_list("ijdS", atoms, 1.6)
    across = shift[:, 2] != 0
    assert across.sum() > 0
    assert np.abs(distance[across] - 1.42).max() < 1e-5


REFUSED = [
    ("C", 1, 0, "a single lattice step"),
    ("C", 2, 0, "half a turn apart"),
    ("C", 1, 1, "half a turn apart"),
    ("Si", 2, 0, "half a turn apart"),
    ("B", 6, 5, "cannot keep all three bond directions"),
    ("B", 13, 7, "armchair (n,n) and zigzag (n,0) boron tubes are periodic"),
]


@pytest.mark.parametrize("material, n, m, says", REFUSED,
                         ids=[f"{r[0]}({r[1]},{r[2]})" for r in REFUSED])
def test_tubes_without_a_periodic_form_are_refused(material, n, m, says):
    """A ValueError that names the tube and says why."""
    with pytest.raises(ValueError, match=rf"\({n},{m}\) has no periodic form"
                       rf".*{re.escape(says)}"):
        zembrak.nanotube(material, n, m, cells=1)


def test_materials_say_whose_chiral_tubes_have_cells():
    """MATERIALS' "chiral_periodic" is what cells= does with a chiral tube
    of the material: it builds, or it is refused for want of a period."""
    for entry in zembrak.MATERIALS:
        try:
            zembrak.nanotube(entry["symbol"], 7, 2, cells=1)
            built = True
        except ValueError as refused:
            assert "has no periodic form" in str(refused)
            built = False
        assert built == entry["chiral_periodic"], entry["name"]


def test_length_and_cells_arguments():
    """length and cells exclude each other; cells is a whole number from
    1; neither gives the 30 layers of old."""
    with pytest.raises(TypeError, match="length or cells"):
        zembrak.nanotube("C", 6, 5, length=3, cells=1)
    for cells, kind in [(0, ValueError), (-2, ValueError), (2**70, ValueError),
                        (1.0, TypeError), ("1", TypeError)]:
        with pytest.raises(kind):
            zembrak.nanotube("C", 6, 5, cells=cells)
    with pytest.raises(ValueError, match="cells must be between 1 and"):
        zembrak.nanotube("C", 10, 10, cells=2**40)
    plain = zembrak.nanotube("C", 5, 5)
    assert (plain.length, plain.cells, plain.period) == (30, None, None)
    assert "cells=2" in repr(zembrak.nanotube("B", 4, 4, cells=2))


def test_to_atoms_names_cells_for_a_chiral_tube_built_by_length():
    """A chiral tube built by length has no period; the error says what
    builds one. A periodic and an armchair tube share a cell only at one
    length."""
    says = re.escape('chiral (6,3) tube built by length') + ".*" + \
        re.escape('zembrak.nanotube("C", 6, 3, cells=1)')
    with pytest.raises(ValueError, match=says):
        zembrak.to_atoms(zembrak.nanotube("C", 6, 3, length=40),
                         periodic=True)
    # a chiral boron tube has no cells= to point to
    with pytest.raises(ValueError, match="no axial period") as refused:
        zembrak.to_atoms(zembrak.nanotube("B", 6, 5), periodic=True)
    assert "cells=1" not in str(refused.value)
    assert "without a twist" in str(refused.value)
    armchair = zembrak.nanotube("C", 10, 10, length=1)
    periodic = zembrak.nanotube("C", 10, 10, cells=1)
    atoms = zembrak.to_atoms([armchair, periodic], periodic=True)
    assert atoms.cell[2, 2] == pytest.approx(periodic.period, rel=1e-6)


def test_written_like_any_tube(tmp_path):
    """The XYZ file and its info table of a periodic tube, read back."""
    tube = zembrak.nanotube("Si", 7, 3, cells=2)
    path = tmp_path / "si.xyz"
    zembrak.write(path, tube)
    lines = path.read_bytes().split(b"\r\n")
    assert lines[0] == str(tube.natoms).encode()
    back = np.array([line.split()[1:] for line in lines[2:2 + tube.natoms]],
                    dtype=float)
    assert np.abs(back - tube.positions).max() <= 5e-7 * (1 + 1e-6)
    info = (tmp_path / "si.xyz.info").read_text()
    assert f"{tube.length:>10}" in info
    assert ase.io.read(path).get_chemical_symbols() == ["Si"] * tube.natoms


@pytest.mark.skipif(shutil.which("lmp") is None,
                    reason="LAMMPS (lmp) is not installed")
def test_lammps_reads_the_cell_and_counts_three_neighbours(tmp_path):
    """The README's example: a periodic (6,5) cell written as LAMMPS data
    by ASE, read by LAMMPS itself, every atom with three neighbours within
    1.6 angstrom through the periodic boundary."""
    tube = zembrak.nanotube("C", 6, 5, cells=2)
    ase.io.write(tmp_path / "cnt.data",
                 zembrak.to_atoms(tube, periodic=True, vacuum=10.0),
                 format="lammps-data")
    (tmp_path / "in.coord").write_text(
        "units metal\natom_style atomic\nboundary p p p\n"
        "read_data cnt.data\nmass 1 12.011\n"
        "pair_style zero 2.0\npair_coeff * *\n"
        "compute c all coord/atom cutoff 1.6\n"
        "compute low all reduce min c_c\ncompute high all reduce max c_c\n"
        "thermo_style custom step atoms c_low c_high\nrun 0\n")
    done = subprocess.run(["lmp", "-in", "in.coord", "-log", "none"],
                          cwd=tmp_path, capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    lines = done.stdout.splitlines()
    header = next(k for k, line in enumerate(lines)
                  if line.split()[:2] == ["Step", "Atoms"])
    assert lines[header + 1].split() == ["0", str(tube.natoms), "3", "3"]


# material, n, m, the group spglib finds: chiral tubes with one site a
# layer have the screw 2_1 along the axis and two-fold axes across it; the
# (8,4), four sites a layer, a four-fold axis along it.
GROUPS = [("C", 6, 5, "P222_1"), ("C", 8, 3, "P222_1"),
          ("C", 13, 7, "P222_1"), ("C", 5, 9, "P222_1"),
          ("C", 8, 4, "P422"), ("Si", 7, 3, "P222_1")]
HALF_TURN_ABOUT_X = [[1, 0, 0], [0, -1, 0], [0, 0, -1]]


@pytest.mark.parametrize("material, n, m, group", GROUPS,
                         ids=[f"{g[0]}({g[1]},{g[2]})" for g in GROUPS])
def test_the_cell_has_its_two_fold_axis_along_x(material, n, m, group):
    """spglib, at a tolerance of 1e-5 angstrom, finds the tube's full group
    in its cell: the x axis is one of its two-fold axes."""
    spglib = pytest.importorskip(
        "spglib", reason="the symmetry search needs spglib (python3-spglib)")
    atoms = zembrak.to_atoms(zembrak.nanotube(material, n, m, cells=1),
                             periodic=True, vacuum=8)
    cell = (atoms.cell[:], atoms.get_scaled_positions(wrap=False),
            atoms.numbers)
    assert spglib.get_spacegroup(cell, symprec=1e-5).split()[0] == group
    rotations = spglib.get_symmetry(cell, symprec=1e-5)["rotations"]
    assert any((r == HALF_TURN_ABOUT_X).all() for r in rotations)


@pytest.mark.parametrize("material, n, m, cells, cell", [
    ("C", 6, 5, 2, 81.3), ("C", 10, 10, 5, 12.0), ("Si", 7, 3, 1, 18.0)])
def test_period_scales_the_cell_along_its_axis(material, n, m, cells, cell):
    """period= scales the tube along its axis to the cell asked: x and y as
    in the exact cell, every height scaled, so every bond keeps its
    component across the axis and stretches along it by the strain it
    states; the periodic cell closes at that length."""
    exact = zembrak.nanotube(material, n, m, cells=cells)
    with pytest.warns(zembrak.GeometryWarning, match="a strain of"):
        tube = zembrak.nanotube(material, n, m, cells=cells, period=cell)
    strain = cell / (cells * exact.period) - 1
    assert tube.strain == pytest.approx(strain, rel=1e-12)
    assert tube.period * cells == pytest.approx(cell, rel=1e-15)
    sign = "+" if strain > 0 else "-"
    assert tube.warnings[-1].endswith(
        "than the bond length, by at most that share")
    assert f"a strain of {sign}{abs(100 * strain):.4f} %" in tube.warnings[-1]
    assert (tube.positions[:, :2] == exact.positions[:, :2]).all()
    bonds = zembrak.topology(tube, angles=False, dihedrals=False)
    assert (bonds.bonds == exact.bonds).all()

    def rises(t, c):
        p = t.positions.astype(float)
        dz = p[bonds.bonds[:, 1], 2] + bonds.images[:, 2] * c \
            - p[bonds.bonds[:, 0], 2]
        return dz
    steep = np.abs(rises(exact, cells * exact.period)) > 0.3
    ratio = rises(tube, cell)[steep] / rises(exact, cells * exact.period)[
        steep]
    assert np.abs(ratio - (1 + strain)).max() < 1e-5
    atoms = zembrak.to_atoms(tube, periodic=True)
    assert atoms.cell[2, 2] == pytest.approx(cell, rel=1e-15)
    first, distance = neighbor_list("id", atoms, 1.1 * tube.bond)
    counts = np.bincount(first, minlength=len(atoms))
    assert counts.min() == counts.max() == {"C": 3, "Si": 4}[material]


def test_period_needs_cells_and_a_length():
    """period= is the length of the cell of cells= periods."""
    with pytest.raises(TypeError, match="give cells= too"):
        zembrak.nanotube("C", 6, 5, period=40.0)
    for cell in (0.0, -3.0, math.inf, math.nan):
        with pytest.raises(ValueError, match="positive finite number"):
            zembrak.nanotube("C", 6, 5, cells=1, period=cell)
    with pytest.raises(TypeError):
        zembrak.nanotube("C", 6, 5, cells=1, period="40")
    assert zembrak.nanotube("C", 6, 5, cells=1).strain == 0.0


def test_command_line_period(tmp_path):
    """--period with --cells: the box is the cell asked, and the strain is
    said on standard error."""
    from test_topology import command
    done = command("C", "6", "5", "--cells", "2", "--period", "81.3",
                   "-o", "t.data", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    exact = zembrak.nanotube("C", 6, 5, cells=2)
    assert f"a strain of +{100 * (81.3 / (2 * exact.period) - 1):.4f} %" \
        in done.stderr
    box = (tmp_path / "t.data").read_text().split(" zlo zhi")[0]
    assert float(box.split()[-1]) == pytest.approx(81.3, rel=1e-15)
