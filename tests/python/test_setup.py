"""The pip route: a build that lacks what it needs stops before building,
with one line that names the missing Debian package."""

import os
import pathlib
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def test_pip_without_pybind11_names_its_package_in_one_line(tmp_path):
    if subprocess.run([sys.executable, "-m", "pip", "--version"],
                      capture_output=True).returncode != 0:
        pytest.skip(f"no pip for {sys.executable} (Debian: python3-pip)")
    # pybind11_DIR, which CMake would take too, names a place without it.
    environment = dict(os.environ, pybind11_DIR=str(tmp_path / "none"),
                       PIP_NO_INDEX="1", PIP_CONFIG_FILE=os.devnull)
    done = subprocess.run(
        [sys.executable, "-m", "pip", "wheel", "--no-build-isolation",
         "--no-deps", "-w", str(tmp_path / "wheels"), str(SOURCE)],
        capture_output=True, text=True, env=environment, timeout=120)
    printed = done.stdout + done.stderr
    assert done.returncode != 0, printed
    ours = [line.strip() for line in printed.splitlines()
            if "pybind11" in line]
    assert ours == ["zembrak: cannot build the Python package without "
                    "pybind11's CMake files (pybind11Config.cmake) (on "
                    "Debian: apt-get install pybind11-dev)"], printed
    assert "Traceback" not in printed, printed
    assert not (tmp_path / "wheels").exists() or not any(
        (tmp_path / "wheels").iterdir())
