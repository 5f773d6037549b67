"""Builds the compiled module zembrak._zembrak with the project's CMake
build, for `pip install .` (see pyproject.toml). The CMake tree lives in
build-python/, apart from the build/ of the Makefile."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent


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
