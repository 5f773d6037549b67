"""LAMMPS data files proved by their readers: LAMMPS itself (Debian's lmp)
runs them with harmonic bonds, angles and dihedrals, and runs the inputs
of examples/lammps (AIREBO, REBO and a bonded force field) on the data
files their headers make; ASE reads them back."""

import math
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

np = pytest.importorskip("numpy", reason="the zembrak package needs NumPy")

import zembrak  # noqa: E402

LMP = shutil.which("lmp")
needs_lammps = pytest.mark.skipif(
    LMP is None, reason="LAMMPS (lmp, Debian package lammps) is not installed")

# The harmonic constants: any will do, the bond's rest length aside.
KBOND, KANGLE, KDIHEDRAL = 30.0, 5.0, 0.1
REST_ANGLE = {"C": 120.0, "Si": 90.0, "B": 60.0}


def lammps(tmp_path, script):
    """Runs `script` in `tmp_path` and returns what LAMMPS printed."""
    (tmp_path / "in.test").write_text(script)
    done = subprocess.run([LMP, "-in", "in.test", "-log", "none",
                           "-nocite"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def read_counts(printed):
    """The counts read_data reports: {"atoms": N, "bonds": M, ...}."""
    return {name: int(count) for count, name in
            re.findall(r"^\s+(\d+) (atoms|bonds|angles|dihedrals)$",
                       printed, re.M)}


def last_thermo(printed, names):
    """The values of the thermo line under the last header of `names` (the
    run 0 after a minimisation)."""
    lines = printed.splitlines()
    header = max(k for k, line in enumerate(lines) if line.split() == names)
    return dict(zip(names, map(float, lines[header + 1].split())))


def harmonic_energies(tube, topology, period):
    """E_bond and E_angle of the harmonic styles, from our own positions,
    bonds and images: what LAMMPS must find if it joins the same atoms."""
    p = tube.positions.astype(float)
    cell = np.array([0.0, 0.0, period])
    b = topology.bonds
    delta = p[b[:, 1]] + topology.images * cell[2] - p[b[:, 0]]
    r = np.linalg.norm(delta, axis=1)
    ebond = KBOND * ((r - tube.bond) ** 2).sum()

    def unwrap(v):  # the closest image along z, as LAMMPS takes it
        if period:
            v[:, 2] -= period * np.round(v[:, 2] / period)
        return v
    a = topology.angles
    u = unwrap(p[a[:, 0]] - p[a[:, 1]])
    w = unwrap(p[a[:, 2]] - p[a[:, 1]])
    cos = (u * w).sum(1) / np.linalg.norm(u, axis=1) / np.linalg.norm(w,
                                                                      axis=1)
    theta = np.arccos(np.clip(cos, -1, 1))
    eangle = KANGLE * ((theta - math.radians(REST_ANGLE[tube.symbol])) ** 2
                       ).sum()
    return ebond, eangle


def dihedral_energy(tube, topology, period, k):
    """E_dihed of dihedral_style harmonic with d = 1 and n = 2, K [1 +
    cos 2 phi] = 2 K cos^2 phi, whatever sign convention phi has."""
    p = tube.positions.astype(float)
    d = topology.dihedrals

    def bond(a, b):
        v = p[b] - p[a]
        if period:
            v[:, 2] -= period * np.round(v[:, 2] / period)
        return v
    b1, b2, b3 = bond(d[:, 0], d[:, 1]), bond(d[:, 1], d[:, 2]), bond(
        d[:, 2], d[:, 3])
    n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
    cos = (n1 * n2).sum(1) / np.linalg.norm(n1, axis=1) / np.linalg.norm(
        n2, axis=1)
    return (2 * k * cos ** 2).sum()


FINITE = [("C", 6, 6), ("C", 9, 3), ("C", 6, 5), ("C", 10, 0),
          ("Si", 8, 0), ("Si", 5, 2), ("B", 7, 0), ("B", 6, 6)]
# Each long enough (more than four bonds) for LAMMPS's closest images.
PERIODIC = [("C", 6, 5, 1), ("C", 10, 10, 3), ("C", 10, 0, 2),
            ("C", 7, 2, 1), ("Si", 8, 6, 1), ("Si", 8, 0, 5),
            ("B", 6, 6, 5), ("B", 9, 0, 3)]


@needs_lammps
@pytest.mark.parametrize("material,n,m,cells",
                         [t + (None,) for t in FINITE] + PERIODIC)
def test_lammps_reads_our_topology_and_finds_our_energies(tmp_path, material,
                                                          n, m, cells):
    """LAMMPS reads as many atoms, bonds, angles and dihedrals as we wrote
    (a periodic carbon tube of N atoms: 3N/2, 3N, 6N), and the harmonic bond
    and angle energies it finds (and, for carbon, the dihedral one) are the
    ones of our lists: every bond joins the atoms we meant, across a
    periodic box's boundary too."""
    if cells is None:
        tube = zembrak.nanotube(material, n, m, length=12)
        period, boundary = 0.0, "f f f"
    else:
        tube = zembrak.nanotube(material, n, m, cells=cells)
        period, boundary = tube.period * cells, "f f p"
    topology = zembrak.topology(tube)
    zembrak.write_lammps(tmp_path / "tube.data", tube, dihedrals=True)
    printed = lammps(tmp_path, f"""
units metal
atom_style full
boundary {boundary}
read_data tube.data
pair_style zero 3.0
pair_coeff * *
bond_style harmonic
bond_coeff * {KBOND} {tube.bond}
angle_style harmonic
angle_coeff * {KANGLE} {REST_ANGLE[material]}
dihedral_style harmonic
dihedral_coeff * {KDIHEDRAL} 1 2
thermo_style custom step pe ebond eangle edihed
thermo_modify norm no
run 0
""")
    counts = read_counts(printed)
    assert counts == {
        "atoms": tube.natoms, "bonds": len(topology.bonds),
        "angles": len(topology.angles),
        "dihedrals": len(topology.dihedrals)}
    if cells is not None and material == "C":
        assert 2 * counts["bonds"] == 3 * tube.natoms
        assert counts["angles"] == 3 * tube.natoms
        assert counts["dihedrals"] == 6 * tube.natoms
    energy = last_thermo(printed, ["Step", "PotEng", "E_bond", "E_angle",
                                   "E_dihed"])
    assert all(math.isfinite(v) for v in energy.values())
    ebond, eangle = harmonic_energies(tube, topology, period)
    # six decimals of each coordinate: a millionth of an angstrom
    assert energy["E_bond"] == pytest.approx(ebond, rel=1e-4, abs=1e-6)
    assert energy["E_angle"] == pytest.approx(eangle, rel=1e-4, abs=1e-6)
    # Silicon and boron have straight angles, whose dihedrals have no plane.
    if material == "C":
        edihed = dihedral_energy(tube, topology, period, KDIHEDRAL)
        assert energy["E_dihed"] == pytest.approx(edihed, rel=1e-4)


EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples" / "lammps"
POTENTIALS = "/usr/share/lammps/potentials"


def run_example(tmp_path, name):
    """Makes the data file as the header of examples/lammps/`name` says
    (its "python3 -m zembrak" line, run by this interpreter) and runs the
    input with LAMMPS; returns what LAMMPS printed."""
    script = (EXAMPLES / name).read_text()
    made = [line.split("python3 -m zembrak", 1)[1].split()
            for line in script.splitlines()
            if line.startswith("#") and "python3 -m zembrak" in line]
    assert len(made) == 1, f"{name} says how to make its data file once"
    # The package this test imports, from the scratch directory too.
    found = str(pathlib.Path(zembrak.__file__).resolve().parents[1])
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [found] + [p for p in [os.environ.get("PYTHONPATH")] if p]))
    done = subprocess.run([sys.executable, "-m", "zembrak", *made[0]],
                          cwd=tmp_path, capture_output=True, text=True,
                          env=environment)
    assert done.returncode == 0, done.stderr
    return lammps(tmp_path, script)


@needs_lammps
@pytest.mark.parametrize("name,potential,lowest,highest", [
    ("in.airebo", "CH.airebo", -7.45, -7.30),
    ("in.rebo", "CH.rebo", -7.40, -7.20),
])
def test_a_periodic_cell_stays_a_honeycomb_under_its_own_potential(
        tmp_path, monkeypatch, name, potential, lowest, highest):
    """The examples' periodic (6,5) cell, minimised with AIREBO and with
    REBO, which find their bonds themselves, keeps every atom
    3-coordinated and ends at the energy of a (6,5) tube."""
    if not os.environ.get("LAMMPS_POTENTIALS"):
        monkeypatch.setenv("LAMMPS_POTENTIALS", POTENTIALS)
    where = pathlib.Path(os.environ["LAMMPS_POTENTIALS"]) / potential
    if not where.exists():
        pytest.skip(f"{where} (Debian package lammps-data) is not installed")
    printed = run_example(tmp_path, name)
    final = last_thermo(printed, ["Step", "PotEng", "c_fewest", "c_most"])
    assert final["c_fewest"] == final["c_most"] == 3
    assert read_counts(printed)["atoms"] == 364
    peratom = float(re.search(r"^energy per atom: (\S+) eV$", printed,
                              re.M).group(1))
    assert lowest <= peratom <= highest


@needs_lammps
def test_the_bonded_example_reads_every_term_and_minimises(tmp_path):
    """The examples' bonded input reads the three periods of (6,5) with
    the counts the README gives, and its minimisation converges to a lower
    finite energy."""
    printed = run_example(tmp_path, "in.bonded")
    assert read_counts(printed) == {"atoms": 1092, "bonds": 1638,
                                    "angles": 3276, "dihedrals": 6552}
    assert "Stopping criterion = energy tolerance" in printed, printed
    energies = re.search(r"Energy initial, next-to-last, final = \n\s*(\S+)"
                         r"\s+(\S+)\s+(\S+)", printed)
    initial, final = float(energies.group(1)), float(energies.group(3))
    assert math.isfinite(final) and final <= initial


@pytest.mark.parametrize("style", ["full", "atomic"])
def test_ase_reads_the_file_back(tmp_path, style):
    """ASE's reader finds our atoms where we put them, each tube one
    molecule, each material one type, and, in style full, our bonds."""
    pytest.importorskip("ase", reason="reading back needs ASE (python3-ase)")
    import ase.io
    tubes = [zembrak.nanotube("C", 5, 5, length=4),
             zembrak.nanotube("B", 6, 0, length=3)]
    path = tmp_path / "two.data"
    zembrak.write_lammps(path, tubes, atom_style=style)
    atoms = ase.io.read(path, format="lammps-data", style=style,
                        Z_of_type={1: 6, 2: 5})
    ours = zembrak.to_atoms(tubes)
    assert atoms.get_chemical_symbols() == ours.get_chemical_symbols()
    shift = atoms.positions[0] - ours.positions[0]
    assert np.abs(atoms.positions - shift - ours.positions).max() < 1e-5
    if style == "atomic":
        assert "bonds" not in atoms.arrays
        return
    first = tubes[0].natoms
    assert list(atoms.arrays["mol-id"]) == [1] * first + [2] * tubes[1].natoms
    found = set()
    for atom, text in enumerate(atoms.arrays["bonds"]):
        if text != "_":
            for entry in text.split(","):
                found.add(tuple(sorted((atom, int(entry.split("(")[0])))))
    want = {tuple(sorted(b)) for b in zembrak.topology(tubes).bonds.tolist()}
    assert found == want


@pytest.mark.parametrize("tubes, options, says", [
    # a box of 3.4e308 angstrom, which LAMMPS cannot lay out
    ([("C", 5, 5, {"length": 3})], {"vacuum": 1.7e308}, "not a finite length"),
    # its surface beyond a double: "Bad grid of processors"
    ([("C", 5, 5, {"length": 3})], {"vacuum": 4e153}, "surface"),
    # periodic tubes take such a bond: 2.8e24 angstrom along z, 25 digits
    ([("C", 6, 5, {"cells": 1, "bond": 1e23})], {}, "fields hold"),
    # side by side beyond the largest float
    ([("C", 5, 5, {"cells": 2, "bond": 1e36})] * 40, {},
     "placement of tube 37 is not a finite"),
], ids=["infinite box", "infinite surface", "asterisks", "infinite x"])
def test_a_file_lammps_cannot_read_is_refused(tmp_path, tubes, options,
                                              says):
    """Refused before the first byte, an older file kept."""
    built = [zembrak.nanotube(material, n, m, **keywords)
             for material, n, m, keywords in tubes]
    (tmp_path / "t.data").write_text("older\n")
    with pytest.raises(ValueError, match=says):
        zembrak.write_lammps(tmp_path / "t.data", built, angles=False,
                             **options)
    assert (tmp_path / "t.data").read_text() == "older\n"
    assert os.listdir(tmp_path) == ["t.data"]


@needs_lammps
def test_lammps_reads_the_largest_box_written(tmp_path):
    """The box at the edge of the refusal above: LAMMPS reads and runs it."""
    zembrak.write_lammps(tmp_path / "wide.data",
                         zembrak.nanotube("C", 5, 5, length=3), vacuum=1e153)
    printed = lammps(tmp_path, "units metal\natom_style full\n"
                     "boundary f f f\nread_data wide.data\nrun 0\n")
    assert read_counts(printed)["atoms"] == 40
