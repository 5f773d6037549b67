"""Bonds, angles and dihedrals from Python, zembrak.write_lammps's
refusals, and the command line python3 -m zembrak."""

import os
import shutil
import signal
import subprocess
import sys
import textwrap
import time

import pytest

np = pytest.importorskip("numpy", reason="the zembrak package needs NumPy")

import zembrak  # noqa: E402


def test_arrays_of_one_tube_and_of_several():
    """Integer (M, 2), (K, 3), (D, 4) arrays in the XYZ file's atom order;
    several tubes number their atoms one tube after another."""
    a = zembrak.nanotube("C", 5, 5, length=3)
    b = zembrak.nanotube("Si", 7, 0, length=2)
    for name, columns in [("bonds", 2), ("bond_images", 3), ("angles", 3),
                          ("dihedrals", 4)]:
        array = getattr(a, name)
        assert array.dtype == np.int64 and array.shape[1] == columns, name
    assert not a.bond_images.any()
    both = zembrak.topology([a, b])
    assert np.array_equal(both.bonds,
                          np.vstack([a.bonds, b.bonds + a.natoms]))
    assert np.array_equal(both.angles,
                          np.vstack([a.angles, b.angles + a.natoms]))
    assert zembrak.topology(a, angles=False, dihedrals=False).angles is None
    with pytest.raises(ValueError, match="too thin for its lattice"):
        zembrak.nanotube("Si", 2, 0).bonds


@pytest.mark.parametrize("arguments,error,match", [
    ({"atom_style": "charge"}, ValueError, "atom_style must be one of"),
    ({"atom_style": "bond", "angles": True}, ValueError, "holds no angles"),
    ({"atom_style": "angle", "dihedrals": True}, ValueError,
     "holds no dihedrals"),
    ({"vacuum": True}, TypeError, "vacuum"),
    ({"vacuum": -1}, ValueError, "vacuum"),
    ({"vacuum": float("nan")}, ValueError, "vacuum"),
    ({"vacuum": "10"}, TypeError, "vacuum"),
    ({"atom_style": 5}, TypeError, "atom_style"),
])
def test_write_lammps_refuses_and_writes_nothing(tmp_path, arguments, error,
                                                 match):
    with pytest.raises(error, match=match):
        zembrak.write_lammps(tmp_path / "t.data", zembrak.nanotube("C", 5, 5),
                             **arguments)
    assert list(tmp_path.iterdir()) == []


def command(*arguments, cwd):
    """Runs python3 -m zembrak with `arguments` in `cwd`, finding the
    package these tests import."""
    environment = dict(os.environ)
    found = os.path.dirname(os.path.dirname(os.path.abspath(zembrak.__file__)))
    environment["PYTHONPATH"] = os.pathsep.join(
        filter(None, [found, environment.get("PYTHONPATH")]))
    return subprocess.run([sys.executable, "-m", "zembrak", *arguments],
                          cwd=cwd, env=environment, capture_output=True,
                          text=True, timeout=120)


def test_command_line_writes_each_format(tmp_path):
    """Our XYZ file (the library's bytes), a LAMMPS data file, and formats
    ASE writes, picked by the extension or by --format."""
    done = command("C", "10", "10", "--length", "9", "Si", "8", "0",
                   "--length", "5", "-o", "two.xyz", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    zembrak.write(tmp_path / "lib.xyz",
                  [zembrak.nanotube("C", 10, 10, length=9),
                   zembrak.nanotube("Si", 8, 0, length=5)])
    assert (tmp_path / "two.xyz").read_bytes() == \
        (tmp_path / "lib.xyz").read_bytes()
    assert (tmp_path / "two.xyz.info").exists()

    done = command("B", "6", "6", "--length", "4", "--bond", "1.7",
                   "--dihedrals", "-o", "b.lmp", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    text = (tmp_path / "b.lmp").read_text()
    tube = zembrak.nanotube("B", 6, 6, length=4, bond=1.7)
    assert f"\n{tube.natoms} atoms\n{len(tube.bonds)} bonds\n" in text
    assert f"\n{len(tube.dihedrals)} dihedrals\n" in text

    done = command("C", "6", "5", "--cells", "3", "-o", "tube.data",
                   cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    text = (tmp_path / "tube.data").read_text()
    tube = zembrak.nanotube("C", 6, 5, cells=3)
    assert f"\n{3 * 364} atoms\n{3 * 546} bonds\n{3 * 1092} angles\n" in text
    assert f"\n0 {3 * tube.period!r} zlo zhi\n" in text

    # The engines' sets of files, each from its extension, with a force
    # field: the library's own bytes.
    for name, extra, write in [
            ("e.data", ["--forcefield", "opls-aa"], zembrak.write_lammps),
            ("e.top", ["--forcefield", "charmm"], zembrak.write_gromacs),
            ("e.psf", ["--forcefield", "harmonic"], zembrak.write_psf)]:
        done = command("C", "10", "10", "--cells", "16", "-o", name, *extra,
                       cwd=tmp_path)
        assert done.returncode == 0, done.stderr
        (tmp_path / "lib").mkdir()
        write(tmp_path / "lib" / name, zembrak.nanotube("C", 10, 10, cells=16),
              forcefield=extra[1])
        for made in sorted(os.listdir(tmp_path / "lib")):
            ours = (tmp_path / "lib" / made).read_bytes()
            # The LAMMPS input file names its data file by its full path.
            ours = ours.replace(str(tmp_path / "lib").encode(),
                                str(tmp_path).encode())
            assert (tmp_path / made).read_bytes() == ours, made
        shutil.rmtree(tmp_path / "lib")

    pytest.importorskip("ase", reason="other formats are ASE's")
    import ase.io
    for name, extra, fmt in [("t.cif", [], "cif"), ("t.extxyz", [], "extxyz"),
                             ("POSCAR", ["--format", "vasp", "--vacuum", "4",
                                         "--periodic"], "vasp")]:
        done = command("C", "10", "0", "--length", "3", "-o", name, *extra,
                       cwd=tmp_path)
        assert done.returncode == 0, done.stderr
        atoms = ase.io.read(tmp_path / name, format=fmt)
        assert len(atoms) == 80, name
    done = command("C", "6", "5", "--cells", "1", "-o", "cell.extxyz",
                   cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    atoms = ase.io.read(tmp_path / "cell.extxyz")
    assert list(atoms.pbc) == [False, False, True]
    assert atoms.cell[2, 2] == pytest.approx(zembrak.nanotube(
        "C", 6, 5, cells=1).period)

    # CIF and POSCAR need a whole cell: a periodic tube gets one with
    # --vacuum; without, ASE's refusal is a usage error that leaves an
    # older file as it was and no file of its own.
    for name, fmt in [("t.cif", "cif"), ("POSCAR", "vasp")]:
        (tmp_path / name).write_text("older\n")
        before = sorted(os.listdir(tmp_path))
        done = command("C", "10", "0", "--cells", "2", "-o", name,
                       "--format", fmt, cwd=tmp_path)
        assert done.returncode == 2, done.stderr
        assert "--vacuum" in done.stderr
        assert (tmp_path / name).read_text() == "older\n"
        assert sorted(os.listdir(tmp_path)) == before
        done = command("C", "10", "0", "--cells", "2", "--vacuum", "5",
                       "-o", name, "--format", fmt, cwd=tmp_path)
        assert done.returncode == 0, done.stderr
        atoms = ase.io.read(tmp_path / name, format=fmt)
        assert len(atoms) == 80 and atoms.cell.rank == 3, name
    # A name that is no regular file, such as a pipe, is written as it is.
    done = command("C", "10", "0", "--length", "3", "-o", "/dev/stdout",
                   "--format", "extxyz", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("80\n")


@pytest.mark.parametrize("arguments,match", [
    (["C", "6"], "three words"),
    (["C", "6", "x"], "whole numbers"),
    (["C", "6", "1000"], "m must be between 0 and 999"),
    (["Q", "6", "5"], "material"),
    (["C", "6", "6", "C", "5", "5", "--length", "3", "--length", "4",
      "--length", "5"], "once for each"),
    (["C", "6", "6", "--length", "0"], "length"),
    (["C", "6", "6", "--length", "3", "--cells", "2"], "not both"),
    (["C", "6", "5", "--period", "40"], "--period needs --cells"),
    (["C", "6", "5", "--cells", "1", "--period", "-4"], "positive finite"),
    (["C", "1", "1", "--cells", "2"], "too thin"),
    (["C", "10", "10", "--cells", "1", "-o", "t.data"], "too short"),
    (["C", "6", "6", "--periodic"], "XYZ file holds no cell"),
    (["C", "6", "6", "-o", "t.data", "--periodic"], "--cells"),
    (["C", "6", "6", "-o", "t.data", "--atom-style", "bond", "--dihedrals"],
     "holds no dihedrals"),
    (["C", "6", "6", "-o", "/dev/stdout", "--format", "xyz"],
     "open descriptor"),
    (["C", "6", "6", "-o", "t.nosuchformat"], ""),
    (["C", "6", "6", "--forcefield", "opls-aa"], "holds no force field"),
    (["C", "10", "10", "--cells", "16", "-o", "t.top"],
     "GROMACS need one: opls-aa, charmm or harmonic"),
    (["C", "6", "6", "-o", "t.data", "--forcefield", "opls-aa",
      "--atom-style", "full"], "the force field decides"),
    (["C", "6", "6", "-o", "t.top", "--forcefield", "opls-aa",
      "--dihedrals"], "an option of LAMMPS data files"),
    (["Si", "8", "0", "-o", "t.data", "--forcefield", "opls-aa"],
     "silicon and boron on their own lattices"),
    (["C", "10", "10", "--cells", "4", "-o", "t.top", "--forcefield",
      "opls-aa"], "build more cells"),
    (["C", "6", "6", "-o", "t.psf", "--forcefield", "opls-aa"],
     "charmm or harmonic"),
    (["C", "6", "6", "--no-such-option"], "unrecognized"),
])
def test_command_line_usage_errors_exit_2(tmp_path, arguments, match):
    """A usage error names the problem after the usage line, exits with 2
    and writes nothing."""
    done = command(*arguments, cwd=tmp_path)
    assert done.returncode == 2, done.stderr
    assert done.stderr.startswith("usage: python3 -m zembrak")
    assert match in done.stderr
    assert os.listdir(tmp_path) == []


def test_command_line_help_and_file_failure(tmp_path):
    done = command("--help", cwd=tmp_path)
    assert done.returncode == 0
    assert "MATERIAL N M" in done.stdout and "lammps-data" in done.stdout
    done = command("C", "5", "5", "-o", "missing/t.data", cwd=tmp_path)
    assert done.returncode == 1
    assert "No such file or directory" in done.stderr
    for name in ["missing/t.cif", "."]:
        done = command("C", "5", "5", "-o", name, "--format", "extxyz",
                       cwd=tmp_path)
        assert done.returncode == 1
        assert f"'{name}'" in done.stderr, done.stderr
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("arguments, match", [
    (["C", "5", "5", "--vacuum", "1e308", "-o", "x.extxyz"], "vacuum=1e+308"),
    (["C", "10", "10", "--length", "10000", "-o", "t.pdb"], "8 columns"),
    # ASE's own refusals, of any kind: numpy's LinAlgError, an assertion
    (["C", "6", "5", "--cells", "1", "-o", "x.pdb"], "Singular matrix"),
    (["C", "6", "5", "--cells", "1", "-o", "x.xsf"], "AssertionError"),
])
def test_command_line_refuses_a_file_its_format_cannot_hold(tmp_path,
                                                           arguments, match):
    """A cell that is no finite number, coordinates wider than a format's
    columns, anything ASE refuses: one line, a usage error, and no file."""
    pytest.importorskip("ase", reason="these formats are ASE's")
    done = command(*arguments, cwd=tmp_path)
    assert done.returncode == 2, done.stderr
    assert match in done.stderr and "Traceback" not in done.stderr
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM,
                                    signal.SIGHUP])
def test_command_line_ended_by_a_signal_leaves_the_older_file(tmp_path,
                                                             signum):
    """While ASE writes its hidden new file: the signal removes it, keeps
    the older file, and ends the run by that signal, with no traceback."""
    pytest.importorskip("ase", reason="the format is ASE's")
    (tmp_path / "t.extxyz").write_text("older\n")
    environment = dict(os.environ)
    found = os.path.dirname(os.path.dirname(os.path.abspath(zembrak.__file__)))
    environment["PYTHONPATH"] = os.pathsep.join(
        filter(None, [found, environment.get("PYTHONPATH")]))
    run = subprocess.Popen(
        [sys.executable, "-m", "zembrak", "C", "10", "10", "--length",
         "99999", "-o", "t.extxyz"], cwd=tmp_path, env=environment,
        stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 60
        while len(os.listdir(tmp_path)) < 2 and run.poll() is None \
                and time.monotonic() < deadline:
            time.sleep(0.001)
        run.send_signal(signum)
        err = run.communicate(timeout=60)[1]
    finally:
        run.kill()
    assert run.returncode == -signum, err
    assert "Traceback" not in err
    assert os.listdir(tmp_path) == ["t.extxyz"]
    assert (tmp_path / "t.extxyz").read_text() == "older\n"


def test_questionable_cases_settled(tmp_path):
    """Each as the package's own rules say. A style's sections by default
    are those it holds, so atom_style="bond" writes the bonds alone, as
    "atomic" writes none; topology([]) is refused, as every other call
    refuses no tubes; a material's code is a material on the command line
    too, as its message says; True and False are no numbers."""
    tube = zembrak.nanotube("C", 5, 5, length=3)
    zembrak.write_lammps(tmp_path / "b.data", tube, atom_style="bond")
    text = (tmp_path / "b.data").read_text()
    assert f"\n{len(tube.bonds)} bonds\n" in text and "angles" not in text
    with pytest.raises(ValueError, match="at least one tube"):
        zembrak.topology([])
    done = command("1", "5", "5", "--length", "3", "-o", "one.xyz",
                   cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "one.xyz").read_bytes().startswith(b"40\r\n#A (5,5)")
    for args, keywords in [(("C", True, 0), {}), ((True, 5, 5), {}),
                           (("C", 5, 5), {"length": True}),
                           (("C", 5, 5), {"cells": True}),
                           (("C", 5, 5), {"bond": True})]:
        with pytest.raises(TypeError, match="not True"):
            zembrak.nanotube(*args, **keywords)


def test_lists_the_machine_cannot_hold_are_refused_at_once():
    """All the lists asked for are weighed before the first is made: with
    room for ten million atoms' bonds and angles but not their dihedrals,
    the refusal comes before any work (it came after the bonds, the
    angles and the dihedrals' adjacency, a second of it)."""
    script = textwrap.dedent("""
        import resource, time, zembrak
        tube = zembrak.nanotube("C", 10, 10, length=499999)
        size = int(open("/proc/self/statm").read().split()[0]) * 4096
        resource.setrlimit(resource.RLIMIT_AS, (size + (1 << 30),) * 2)
        start = time.process_time()
        try:
            zembrak.topology(tube)
        except MemoryError as refused:
            print(time.process_time() - start, refused)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True,
                          text=True, timeout=120)
    words = done.stdout.split()
    assert words[1:3] == ["out", "of"], done.stdout + done.stderr
    assert float(words[0]) < 0.05, done.stdout
