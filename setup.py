"""Builds the compiled module zembrak._zembrak with the project's CMake
build, for `pip install .` (see pyproject.toml). The CMake tree lives in
build-python/, apart from the build/ of the Makefile. What the build needs
is looked for first: the first thing missing ends the build with one line
that names it and its Debian package."""

import importlib.util
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig

HERE = pathlib.Path(__file__).resolve().parent


def pybind11_dir():
    """The directory of pybind11's CMake package that CMake will find, or
    None: where pybind11_DIR says, else under the prefixes CMake searches
    (CMAKE_PREFIX_PATH, this interpreter's, /usr/local, /usr), else the one
    the pybind11 module names."""
    if os.environ.get("pybind11_DIR"):
        places = [pathlib.Path(os.environ["pybind11_DIR"])]
    else:
        prefixes = [p for p in os.environ.get("CMAKE_PREFIX_PATH", "").split(
            os.pathsep) if p] + [sys.prefix, "/usr/local", "/usr"]
        multiarch = sysconfig.get_config_var("MULTIARCH") or ""
        places = [pathlib.Path(prefix) / sub / "pybind11"
                  for prefix in prefixes
                  for sub in ("lib/cmake", "share/cmake",
                              f"lib/{multiarch}/cmake")]
        if importlib.util.find_spec("pybind11") is not None:
            import pybind11
            places.append(pathlib.Path(pybind11.get_cmake_dir()))
    for place in places:
        if (place / "pybind11Config.cmake").is_file():
            return place
    return None


def missing_requirement():
    """The line that names the first thing the build needs and lacks, or
    None when nothing is missing."""
    compiler = shlex.split(os.environ.get("CXX") or "g++")[:1] or ["g++"]
    headers = pathlib.Path(sysconfig.get_path("include")) / "Python.h"
    needs = [
        ("setuptools", lambda: importlib.util.find_spec("setuptools"),
         "python3-setuptools"),
        ("the Python package wheel",
         lambda: importlib.util.find_spec("wheel"), "python3-wheel"),
        ("CMake (cmake)", lambda: shutil.which("cmake"), "cmake"),
        (f"a C++ compiler ({compiler[0]})",
         lambda: shutil.which(compiler[0]), "g++"),
        (f"Python's headers ({headers})", headers.is_file, "python3-dev"),
        ("pybind11's CMake files (pybind11Config.cmake)", pybind11_dir,
         "pybind11-dev"),
    ]
    for what, found, package in needs:
        if not found():
            return (f"zembrak: cannot build the Python package without "
                    f"{what} (on Debian: apt-get install {package})")
    return None


# Every command but making a source archive or cleaning builds the module.
if not {"sdist", "clean", "--help", "--version"} & set(sys.argv[1:]):
    if (missing := missing_requirement()) is not None:
        sys.exit(missing)

from setuptools import Extension, setup  # noqa: E402
from setuptools.command.build_ext import build_ext  # noqa: E402


def version():
    """The release that CMakeLists.txt gives the whole project."""
    text = (HERE / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(zembrak VERSION ([0-9.]+)", text)
    if not found:
        raise RuntimeError("no project version in CMakeLists.txt")
    return found.group(1)


class CMakeBuild(build_ext):
    """Configures the project for this interpreter without its tests,
    builds the module's target alone and puts the module where setuptools
    packs it."""

    def build_extension(self, ext):
        tree = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("JOBS") or str(os.cpu_count() or 2)
        subprocess.run(
            ["cmake", "-S", str(HERE), "-B", str(tree),
             "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
             f"-Dpybind11_DIR={pybind11_dir()}",
             f"-DPython3_EXECUTABLE={sys.executable}"],
            check=True)
        subprocess.run(
            ["cmake", "--build", str(tree), "--target", "_zembrak",
             "-j", jobs],
            check=True)
        name = "_zembrak" + self.get_ext_filename("x")[1:]
        built = tree / "python" / "zembrak" / name
        if not built.exists():
            raise RuntimeError(f"CMake did not build {built}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=version(),
    ext_modules=[Extension("zembrak._zembrak", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": "build-python"}},
)
