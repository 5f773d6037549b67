"""Multi-walled tubes and bundles: walls that share one cell, each a whole
number of its own exact periods scaled to it, walls chosen around a tube,
bundles on a triangular lattice in a cell periodic across them; proved by
ASE's neighbour lists and by LAMMPS itself (AIREBO between the walls)."""

import os
import re
import shutil
import subprocess

import pytest

np = pytest.importorskip("numpy", reason="the zembrak package needs NumPy")
pytest.importorskip("ase", reason="to_atoms needs ASE (python3-ase)")
from ase.neighborlist import neighbor_list  # noqa: E402

import zembrak  # noqa: E402
from test_topology import command  # noqa: E402

LMP = shutil.which("lmp")
AIREBO = "/usr/share/lammps/potentials/CH.airebo"
needs_lammps = pytest.mark.skipif(
    LMP is None, reason="LAMMPS (lmp, Debian package lammps) is not installed")


def quiet(call, *args, **keywords):
    """Returns what `call` returns, the GeometryWarning of the walls' strain
    taken."""
    with pytest.warns(zembrak.GeometryWarning):
        return call(*args, **keywords)


def rises(positions, bonds, images, cell):
    """The rise along z of each bond, to the bonded image."""
    p = positions.astype(float)
    return p[bonds[:, 1], 2] + images[:, 2] * cell - p[bonds[:, 0], 2]


def wall_strains(walls, positions):
    """The strain each wall's bonds show in `positions` (the atoms of the
    walls in order): the rise of each of its steep bonds against the same
    bond in the exact tube of as many periods."""
    shown, first = [], 0
    for wall in walls.tubes:
        exact = zembrak.nanotube(wall.symbol, wall.n, wall.m, cells=wall.cells)
        topology = zembrak.topology(exact, angles=False, dihedrals=False)
        c = exact.cells * exact.period
        own = rises(exact.positions, topology.bonds, topology.images, c)
        steep = np.abs(own) > 0.3
        block = positions[first:first + wall.natoms]
        dz = rises(block, topology.bonds, topology.images, walls.cell[2, 2])
        # the closest image along z, as LAMMPS takes it
        dz -= walls.cell[2, 2] * np.round((dz - own) / walls.cell[2, 2])
        ratio = dz[steep] / own[steep]
        shown.append((ratio.mean() - 1, ratio.max() - ratio.min()))
        first += wall.natoms
    return shown


def test_periodic_walls_share_one_cell():
    """(5,5) in (10,10), four periods each: one cell whose strains are
    equal and opposite, each wall its own exact tube scaled along its
    axis; the strain its bonds show is the strain it states; every atom
    keeps its three bonds within its wall, across the boundary too, and no
    bond joins the walls."""
    walls = quiet(zembrak.multiwall, [("C", 5, 5), ("C", 10, 10)], cells=4)
    inner, outer = walls.tubes
    assert (inner.cells, outer.cells) == (4, 4)
    c = walls.cell[2, 2]
    assert walls.pbc == (False, False, True)
    for wall in walls.tubes:
        assert wall.cells * wall.period == pytest.approx(c, rel=1e-15)
        exact = zembrak.nanotube("C", wall.n, wall.m, cells=wall.cells)
        assert wall.strain == pytest.approx(
            c / (wall.cells * exact.period) - 1, rel=1e-12)
        assert (wall.positions[:, :2] == exact.positions[:, :2]).all()
    assert inner.strain == pytest.approx(-outer.strain, rel=1e-12)
    assert 0.0020 < inner.strain < 0.0022
    for (strain, spread), wall in zip(
            wall_strains(walls, np.vstack([w.positions
                                           for w in walls.tubes])),
            walls.tubes):
        assert strain == pytest.approx(wall.strain, abs=1e-6)
        assert spread < 1e-5
    assert [s.split(":")[0] for s in walls.warnings] == [
        "carbon (5,5)", "carbon (10,10)"]
    assert "a strain of +0.2099 %" in walls.warnings[0]

    bonds = zembrak.topology(walls, angles=False, dihedrals=False).bonds
    assert ((bonds < inner.natoms).sum(axis=1) != 1).all()
    atoms = zembrak.to_atoms(walls, periodic=True)
    assert atoms.cell[2, 2] == c
    first, distance = neighbor_list("id", atoms, 1.6)
    assert (np.bincount(first, minlength=len(atoms)) == 3).all()
    assert np.abs(distance - 1.42).max() < 0.004


def test_walls_that_need_too_much_strain_are_refused():
    """The refusal names the least strain, its wall and cell, and the
    fewest periods of the inner wall that keep within max_strain."""
    with pytest.raises(ValueError) as refused:
        zembrak.multiwall([("C", 6, 5), ("C", 11, 10)], cells=4)
    said = str(refused.value)
    assert re.search(r"the best needs 2\.20\d\d % in wall 2, carbon \(11,10\),"
                     r" in a cell of 158\.2\d+ angstrom; 19 periods of the "
                     r"inner wall \(a cell of 771\.\d+ angstrom\) keep every "
                     r"strain within 0\.36\d\d %", said), said
    walls = quiet(zembrak.multiwall, [("C", 6, 5), ("C", 11, 10)], cells=4,
                  max_strain=0.03)
    assert walls.tubes[1].cells == 2


@pytest.mark.parametrize("walls, match", [
    ([("C", 6, 5), ("C", 6, 6)], r"wall 2, carbon \(6,6\), stands 0.33"),
    ([("C", 10, 10), ("C", 5, 5)], "the walls go outwards"),
    ([("C", 6, 5), ("B", 7, 3)], "has no periodic form"),
    ([], "at least one wall"),
])
def test_walls_that_are_no_multi_walled_tube_are_refused(walls, match):
    with pytest.raises(ValueError, match=match):
        zembrak.multiwall(walls, cells=2)


@pytest.mark.parametrize("arguments, keywords, match", [
    ([("C", 5, 5), ("C", 10, 10)], {"walls": 1}, "around one inner tube"),
    ([("C", 5, 5, 1.4, 2)], {}, "a wall is"),
    ([("C", 5, 5)], {"cells": 2, "length": 3}, "one of cells, length"),
    (("C", 5, 5), {"walls": 1, "spacing": "3.4"}, "spacing must be"),
])
def test_multiwall_arguments_refused(arguments, keywords, match):
    with pytest.raises(TypeError, match=match):
        zembrak.multiwall(arguments, **keywords)


def test_walls_chosen_around_a_tube():
    """Around (6,5) in a cell of four of its periods, of the tubes whose
    radius lies near 3.4 angstrom further out, the nearest whose periods
    fit: (16,4), 25 periods, as (12,9) and (11,10) need 2 % and more. By
    length, the nearest radius alone."""
    walls = quiet(zembrak.multiwall, ("C", 6, 5), walls=1, cells=4)
    inner, outer = walls.tubes
    assert (outer.n, outer.m, outer.cells) == (16, 4, 25)
    assert abs(outer.strain) < 0.002
    assert outer.radius - inner.radius == pytest.approx(3.4, abs=0.04)
    # In a cell of two periods of (5,5) only armchair walls fit; by length
    # the nearest radius of any chirality, nearer than the armchair one.
    three = quiet(zembrak.multiwall, [("C", 5, 5)], walls=3, cells=2)
    assert [(w.n, w.m) for w in three.tubes] == [(5, 5), (10, 10), (15, 15),
                                                 (20, 20)]
    free = zembrak.multiwall([("C", 5, 5)], walls=3, length=10)
    for k, (wall, armchair) in enumerate(zip(free.tubes[1:],
                                             three.tubes[1:]), 1):
        target = free.tubes[0].radius + 3.4 * k
        assert abs(wall.radius - target) <= abs(armchair.radius - target)
        assert abs(wall.radius - target) <= 0.85
        assert wall.length == 10 or wall.m not in (0, wall.n)
    mirrored = quiet(zembrak.multiwall, ("C", 5, 6), walls=1, cells=2)
    outer = mirrored.tubes[1]
    assert outer.m >= outer.n or outer.m == 0
    with pytest.raises(ValueError, match=r"no carbon tube within 0\.8500 "
                       r"angstrom .* of wall 2 fits 1 period of the inner "
                       r"wall .*: the best, carbon \(\d+,\d+\), needs"):
        zembrak.multiwall(("C", 6, 5), walls=1, cells=1, max_strain=0.0001)


def test_walls_built_by_length_share_it():
    """Walls built by length each span the inner wall's length within half
    their layer step, with no strain."""
    walls = zembrak.multiwall([("C", 5, 5), ("C", 10, 10), ("C", 26, 0)],
                              length_A=40)
    assert walls.cell[2, 2] == 0 and walls.warnings == []
    spans = [np.ptp(w.positions[:, 2]) for w in walls.tubes]
    assert spans[0] == pytest.approx(40, abs=walls.tubes[0].layer_step / 2)
    for wall, span in zip(walls.tubes[1:], spans[1:]):
        assert abs(span - spans[0]) <= wall.layer_step / 2 + 1e-5
        assert wall.strain == 0.0
    same = zembrak.multiwall([("C", 5, 5), ("C", 10, 10)], length="40A")
    assert [w.length for w in same.tubes] == [w.length
                                              for w in walls.tubes[:2]]


def test_a_bundle_stands_its_tubes_a_gap_apart():
    """A 3x3 bundle of periodic (10,10) tubes: nine copies of the one tube,
    in a cell of three lattice steps of 2 r + gap each way, 60 degrees
    apart, periodic in x, y and z; every atom keeps its three bonds within
    its tube, and no atom of one tube comes nearer than the gap to one of
    another, across the cell's sides too."""
    tube = zembrak.nanotube("C", 10, 10, cells=2)
    packed = zembrak.bundle(tube, 3, 3, gap=3.4)
    assert len(packed.tubes) == 9 and all(t is tube for t in packed.tubes)
    step = 2 * tube.radius + 3.4
    a, b = packed.cell[0], packed.cell[1]
    assert np.linalg.norm(a) == pytest.approx(3 * step, rel=1e-12)
    assert np.linalg.norm(b) == pytest.approx(3 * step, rel=1e-12)
    assert np.dot(a, b) / np.dot(a, a) == pytest.approx(0.5, rel=1e-12)
    atoms = zembrak.to_atoms(packed, periodic=True, vacuum=5)
    assert atoms.pbc.all() and atoms.cell[2, 2] == 2 * tube.period
    assert (atoms.cell[:2] == packed.cell[:2]).all()
    first, second, distance = neighbor_list("ijd", atoms, 3.6)
    molecule = np.repeat(np.arange(9), tube.natoms)
    same = molecule[first] == molecule[second]
    assert (np.bincount(first[same & (distance < 1.6)]) == 3).all()
    assert distance[~same].min() >= 3.4 - 1e-5
    assert distance[~same].min() < 3.4 + 0.2


def test_a_bundle_of_multi_walled_tubes():
    walls = quiet(zembrak.multiwall, [("C", 5, 5), ("C", 10, 10)], cells=4)
    packed = zembrak.bundle(walls, 2, 2, gap=3.4)
    assert [(t.n, t.m) for t in packed.tubes] == [(5, 5), (10, 10)] * 4
    assert packed.cell[2, 2] == walls.cell[2, 2]
    assert packed.warnings == walls.warnings
    step = 2 * walls.tubes[1].radius + 3.4
    assert packed.placements[1][0] - packed.placements[0][0] == 0
    assert packed.placements[2][0] - packed.placements[0][0] == \
        pytest.approx(step, rel=1e-6)
    with pytest.raises(ValueError, match="not of a bundle"):
        zembrak.bundle(packed, 2, 2)
    for rows, cols, gap in [(0, 3, 3.4), (3, -1, 3.4), (3, 3, 0.0),
                            (3, 3, float("nan"))]:
        with pytest.raises(ValueError):
            zembrak.bundle(walls, rows, cols, gap)


def test_command_line_walls_and_bundles(tmp_path):
    """The README's commands: a double-walled tube, walls chosen around a
    tube, a bundle; a refusal is a usage error that names the best
    strain."""
    for words, atoms, molecules in [
            (["C", "5", "5", "--walls", "10,10", "--cells", "4", "-o",
              "dw.data"], 240, 2),
            (["C", "6", "5", "--walls-auto", "1", "--cells", "4", "-o",
              "mw.data"], 4 * 364 + 25 * 112, 2),
            (["C", "10", "10", "--cells", "2", "--bundle", "3x3", "-o",
              "b.data"], 9 * 80, 9)]:
        done = command(*words, cwd=tmp_path)
        assert done.returncode == 0, done.stderr
        # A strain is said as the program says its warnings, one line each.
        for line in done.stderr.splitlines():
            assert line.startswith("python3 -m zembrak: warning: carbon ("), line
        text = (tmp_path / words[-1]).read_text()
        assert f"\n{atoms} atoms\n" in text
        rows = text.split("Atoms  # full\n\n")[1].split("\n\n")[0]
        assert len({row.split()[1] for row in rows.splitlines()}) == molecules
    done = command("C", "5", "5", "--walls", "10,10", "15,15", "--length",
                   "45A", "-o", "f.xyz", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "f.xyz.info").read_text().count("\n") == 6
    done = command("C", "6", "5", "--walls", "11,10", "--cells", "4", "-o",
                   "x.data", cwd=tmp_path)
    assert done.returncode == 2
    assert "the best needs 2.2037 % in wall 2" in done.stderr
    assert not (tmp_path / "x.data").exists()
    for words, says in [
            (["C", "5", "5", "Si", "8", "0", "--walls", "10,10"], "one tube"),
            (["C", "5", "5", "--walls", "10"], "each wall is N,M"),
            (["C", "5", "5", "--bundle", "3"], "ROWSxCOLS"),
            (["C", "5", "5", "--walls", "10,10", "--walls-auto", "1"],
             "not both"),
            (["C", "5", "5", "--walls", "10,10", "--cells", "2", "--period",
              "5"], "--period scales one tube")]:
        done = command(*words, cwd=tmp_path)
        assert done.returncode == 2, words
        assert says in done.stderr, done.stderr


def lammps(tmp_path, script):
    """Runs `script` in `tmp_path` and returns what LAMMPS printed."""
    (tmp_path / "in.test").write_text(script)
    done = subprocess.run([LMP, "-in", "in.test", "-log", "none", "-nocite"],
                          cwd=tmp_path, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def thermo(printed, names):
    """The values of the thermo line under the header of `names`."""
    lines = printed.splitlines()
    header = max(k for k, line in enumerate(lines) if line.split() == names)
    return dict(zip(names, map(float, lines[header + 1].split())))


@needs_lammps
def test_lammps_double_walled_tube_under_airebo(tmp_path):
    """A periodic (5,5)@(10,10) under AIREBO, its Lennard-Jones term
    between the walls: the same energy per atom in cells of 4 and of 8
    periods, and, in the atoms as LAMMPS read them, each wall's bonds show
    the strain it states."""
    if not os.path.exists(AIREBO):
        pytest.skip("CH.airebo (Debian package lammps-data) is not installed")
    energies = []
    for cells in (4, 8):
        walls = quiet(zembrak.multiwall, [("C", 5, 5), ("C", 10, 10)],
                      cells=cells)
        zembrak.write_lammps(tmp_path / f"dw{cells}.data", walls,
                             atom_style="atomic")
        printed = lammps(tmp_path, f"""
units metal
atom_style atomic
boundary f f p
read_data dw{cells}.data
pair_style airebo 3.0 1 1
pair_coeff * * {AIREBO} C
thermo_style custom step pe atoms
thermo_modify norm yes
run 0
write_dump all custom dw{cells}.dump id x y z modify sort id format float %.10g
""")
        final = thermo(printed, ["Step", "PotEng", "Atoms"])
        assert final["Atoms"] == walls.natoms
        energies.append(final["PotEng"])
        rows = (tmp_path / f"dw{cells}.dump").read_text().split(
            "ITEM: ATOMS id x y z\n")[1].split()
        read = np.array(rows, dtype=float).reshape(-1, 4)[:, 1:]
        for (strain, spread), wall in zip(wall_strains(walls, read),
                                          walls.tubes):
            assert strain == pytest.approx(wall.strain, abs=2e-6)
            assert spread < 2e-5
    assert energies[0] == pytest.approx(energies[1], abs=1e-5)
    assert -7.5 < energies[0] < -7.2


@needs_lammps
def test_lammps_reads_a_bundle_of_nine_tubes(tmp_path):
    """A 3x3 bundle of periodic (10,10) tubes: LAMMPS reads nine molecules
    in its triclinic box, and no two atoms of different tubes lie nearer
    than the gap."""
    tube = zembrak.nanotube("C", 10, 10, cells=2)
    zembrak.write_lammps(tmp_path / "b.data", zembrak.bundle(tube, 3, 3))
    printed = lammps(tmp_path, """
units metal
atom_style full
boundary p p p
read_data b.data
pair_style zero 5.0
pair_coeff * *
bond_style zero
bond_coeff *
angle_style zero
angle_coeff *
neigh_modify exclude molecule/intra all
compute molecules all chunk/atom molecule
compute apart all pair/local dist
compute nearest all reduce min c_apart
thermo_style custom step atoms c_molecules c_nearest
run 0
""")
    assert "triclinic box" in printed
    found = thermo(printed, ["Step", "Atoms", "c_molecules", "c_nearest"])
    assert (found["Atoms"], found["c_molecules"]) == (9 * 80, 9)
    assert 3.4 - 1e-5 <= found["c_nearest"] < 3.6
