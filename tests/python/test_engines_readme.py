"""The README's section "Running it in LAMMPS, GROMACS, NAMD and OpenMM",
run as it stands: each shell line and each Python block in turn, in one
scratch directory, `python3` being this interpreter with the package on
its path."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

pytest.importorskip("numpy", reason="the zembrak package needs NumPy")

from enginetesting import PMENOTE  # noqa: E402

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"
TITLE = "## Running it in LAMMPS, GROMACS, NAMD and OpenMM"


def blocks():
    """The section's fenced blocks, (language, text), in order."""
    text = README.read_text()
    start = text.index(TITLE + "\n")
    end = text.index("\n## ", start + len(TITLE))
    return re.findall(r"^```(\w+)\n(.*?)^```$", text[start:end],
                      re.S | re.M)


def test_the_section_has_each_engine():
    languages = [language for language, _ in blocks()]
    assert languages.count("sh") == 3 and languages.count("python") == 2
    assert "namd" in languages


def test_its_commands_run_as_written(tmp_path):
    """Each command exits 0: gmx grompp without a warning or a note, each
    LAMMPS run to its 1000th step, each Python block without a failure;
    NAMD's configuration, which Debian cannot run, has the cell of the
    PDB file's CRYST1."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "python3").symlink_to(sys.executable)
    env = dict(os.environ, PATH=f"{bin_dir}{os.pathsep}{os.environ['PATH']}")
    work = tmp_path / "work"
    work.mkdir()
    missing = [tool for tool in ("lmp", "gmx") if shutil.which(tool) is None]
    try:
        import openmm  # noqa: F401
    except ImportError:
        missing.append("openmm")
    for language, text in blocks():
        if language == "sh":
            for line in text.splitlines():
                tool = line.split()[0]
                if tool in missing:
                    continue
                done = subprocess.run(line, shell=True, cwd=work, env=env,
                                      capture_output=True, text=True,
                                      timeout=300)
                assert done.returncode == 0, line + "\n" + done.stderr[-3000:]
                printed = done.stdout + done.stderr
                if line.startswith("gmx grompp"):
                    assert not re.search(r"^WARNING", printed, re.M)
                    notes = re.findall(r"^NOTE \d+ \[.*\]:\n(.*)$", printed,
                                       re.M)
                    assert all(PMENOTE in note for note in notes), printed
                if tool == "lmp":
                    log = line.split()[line.split().index("-log") + 1]
                    assert re.search(r"^\s+1000\s",
                                     (work / log).read_text(), re.M), line
        elif language == "python":
            needs = "gro" if "GromacsTopFile" in text else "psf"
            if "openmm" in missing or (needs == "gro" and "gmx" in missing):
                continue
            done = subprocess.run([sys.executable, "-c", text], cwd=work,
                                  env=env, capture_output=True, text=True,
                                  timeout=300)
            assert done.returncode == 0, text + done.stderr[-3000:]
            assert "kJ/mol" in done.stdout
        elif language == "namd":
            cell = dict(re.findall(r"^cellBasisVector(\d)\s+(.*)$", text,
                                   re.M))
            cryst = next(line for line in open(work / "cnt.pdb")
                         if line.startswith("CRYST1"))
            lengths = [float(cryst[6 + 9 * k:15 + 9 * k]) for k in range(3)]
            for k in range(3):
                vector = [float(v) for v in cell[str(k + 1)].split()]
                assert vector[k] == pytest.approx(lengths[k], abs=1e-3)
    if missing:
        pytest.skip("ran all but the commands of " + ", ".join(missing) +
                    ", which are not installed")
