"""LAMMPS files with a named force field, proved by LAMMPS itself (Debian's
lmp and lammps-data): the input file runs as written from any directory,
and a periodic tube gives the same energy per atom at k and 2k cells."""

import math
import os
import re
import shutil
import subprocess

import pytest

np = pytest.importorskip("numpy", reason="the zembrak package needs NumPy")

import zembrak  # noqa: E402

LMP = shutil.which("lmp")
needs_lammps = pytest.mark.skipif(
    LMP is None, reason="LAMMPS (lmp, Debian package lammps) is not installed")
POTENTIALS = "/usr/share/lammps/potentials"


def needs_potential(field):
    """Skips a many-body field whose potential file is not installed."""
    files = {"airebo": ["CH.airebo"], "rebo": ["CH.rebo"],
             "tersoff": ["BNC.tersoff", "Si.tersoff"]}.get(field, [])
    for name in files:
        if not os.path.exists(os.path.join(POTENTIALS, name)):
            pytest.skip(f"{name} (Debian package lammps-data) is not "
                        "installed")


def lammps(script_path, cwd):
    """Runs lmp on the input file `script_path` in `cwd`; returns stdout."""
    done = subprocess.run([LMP, "-in", str(script_path), "-log", "none",
                           "-nocite"], cwd=cwd, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr
    assert "ERROR" not in done.stdout
    return done.stdout


def thermo(printed, first):
    """The rows under the last thermo header that starts with `first`, as
    dicts of floats."""
    lines = printed.splitlines()
    at = max(k for k, line in enumerate(lines) if line.split()[:1] == [first])
    names = lines[at].split()
    rows = []
    for line in lines[at + 1:]:
        words = line.split()
        if len(words) != len(names):
            break
        try:
            rows.append(dict(zip(names, map(float, words))))
        except ValueError:
            break
    return rows


CASES = [("opls-aa", "C", 6, 5, 1), ("charmm", "C", 10, 10, 6),
         ("harmonic", "C", 10, 0, 4), ("harmonic", "Si", 8, 0, 6),
         ("harmonic", "B", 9, 0, 4), ("airebo", "C", 6, 5, 1),
         ("rebo", "C", 10, 10, 6), ("tersoff", "C", 10, 0, 4),
         ("tersoff", "Si", 8, 0, 6), ("tersoff", "BN", 10, 10, 4),
         ("harmonic", "BN", 9, 0, 4)]


@needs_lammps
@pytest.mark.parametrize("field,material,n,m,cells", CASES)
def test_the_input_runs_as_written_from_any_directory(tmp_path, field,
                                                      material, n, m, cells):
    """NAME.in beside NAME.data: lmp -in NAME.in, run from another
    directory, minimises and runs 1000 steps at 300 K with every energy
    finite; with a tube built by length too, its box shrink-wrapped. (A
    directory whose path holds a byte beyond ASCII, which LAMMPS's input
    cannot name, runs it from its own directory.)"""
    needs_potential(field)
    written, elsewhere = tmp_path / "a dir#1", tmp_path / "elsewhere"
    written.mkdir()
    elsewhere.mkdir()
    if not str(written).isascii():
        elsewhere = written
    for tube, name in [(zembrak.nanotube(material, n, m, cells=cells),
                        "periodic"),
                       (zembrak.nanotube(material, n, m, length=8),
                        "finite")]:
        zembrak.write_lammps(written / f"{name}.data", tube, forcefield=field)
        assert (written / f"{name}.in").exists()
        rows = thermo(lammps(written / f"{name}.in", elsewhere), "Step")
        assert rows[-1]["Step"] == 1000
        assert all(math.isfinite(v) for row in rows for v in row.values())
        assert 100 < rows[-1]["Temp"] < 600
    if elsewhere != written:
        assert list(elsewhere.iterdir()) == []


@needs_lammps
@pytest.mark.parametrize("field", ["opls-aa", "charmm", "airebo", "rebo"])
def test_a_hydrogen_capped_tube_runs(tmp_path, field):
    """A capped (8,8) tube of 45 A: its hydrogens typed and, for the
    bonded fields, charged so that the tube stays neutral; LAMMPS runs
    its input to the 1000th step with every energy finite."""
    needs_potential(field)
    tube = zembrak.nanotube("C", 8, 8, length="45A", ends="H")
    assert "H" in tube.symbols
    zembrak.write_lammps(tmp_path / "cap.data", tube, forcefield=field)
    text = (tmp_path / "cap.data").read_text()
    atoms = text[text.index("Atoms  #"):].split("\n\n")[1].splitlines()
    if field in ("opls-aa", "charmm"):
        charges = [float(line.split()[3]) for line in atoms]
        assert sum(charges) == pytest.approx(0.0, abs=1e-9)
        assert charges.count(0.115) == tube.symbols.count("H")
    rows = thermo(lammps(tmp_path / "cap.in", tmp_path), "Step")
    assert rows[-1]["Step"] == 1000
    assert all(math.isfinite(v) for row in rows for v in row.values())


def energy_per_atom(tmp_path, field, n, m, cells):
    """The potential energy per atom of `cells` periods of a carbon (n,m)
    tube, as LAMMPS finds it from our data file and the styles of our
    input file."""
    tube = zembrak.nanotube("C", n, m, cells=cells)
    base = tmp_path / f"{field}-{n}-{m}-{cells}"
    zembrak.write_lammps(f"{base}.data", tube, forcefield=field)
    script = open(f"{base}.in").read()
    script = script[:script.index("\nneighbor")]
    script += ("\nthermo_style custom step pe atoms\n"
               "thermo_modify norm no format float %.15g\nrun 0\n")
    (tmp_path / "energy.in").write_text(script)
    row = thermo(lammps(tmp_path / "energy.in", tmp_path), "Step")[-1]
    return row["PotEng"] / row["Atoms"]


@needs_lammps
@pytest.mark.parametrize("field", ["opls-aa", "charmm", "harmonic",
                                   "airebo", "tersoff"])
def test_a_periodic_tube_has_one_energy_per_atom_at_k_and_2k_cells(
        tmp_path, field):
    """(6,5) and (10,10) at 4 and 8 cells: the seam bonds, angles,
    dihedrals and impropers across the box are those within it, to 1e-6
    relative."""
    needs_potential(field)
    for n, m in [(6, 5), (10, 10)]:
        four = energy_per_atom(tmp_path, field, n, m, 4)
        eight = energy_per_atom(tmp_path, field, n, m, 8)
        assert eight == pytest.approx(four, rel=1e-6), (n, m)


def test_refusals_name_what_the_force_field_lacks(tmp_path):
    """The bonded fields refuse silicon and boron on their own lattices
    with the sentence that says why, the potentials a species their files
    do not hold; nothing is written."""
    si = zembrak.nanotube("Si", 8, 0, length=4)
    cases = [
        ("opls-aa", si, "silicon and boron on their own lattices have no "
         "published bonded force field"),
        ("charmm", zembrak.nanotube("B", 6, 0, length=4),
         "silicon and boron on their own lattices have no published bonded "
         "force field"),
        ("airebo", si, "no potential file of airebo holds Si"),
        ("opls-aa", zembrak.nanotube("BN", 9, 0, length=4),
         "opls-aa has no atom type for B of boron nitride: use tersoff"),
    ]
    for field, tube, words in cases:
        with pytest.raises(ValueError, match=re.escape(words)):
            zembrak.write_lammps(tmp_path / "t.data", tube, forcefield=field)
    with pytest.raises(ValueError, match="forcefield must be"):
        zembrak.write_lammps(tmp_path / "t.data", si, forcefield="amber")
    with pytest.raises(ValueError, match="would be its own input file"):
        zembrak.write_lammps(tmp_path / "t.in", si, forcefield="harmonic")
    assert list(tmp_path.iterdir()) == []
