#!/usr/bin/env python3
"""Times tubes of one million atoms built from Python: zembrak.nanotube
alone (the bare coordinate array), by length and by whole periods (cells=),
zembrak.to_atoms of each (a periodic ase.Atoms), and ASE's own
ase.build.nanotube for the carbon tubes, with the same cell; and a
multi-walled tube and a bundle of a million atoms with their bonds against
one periodic tube of as many atoms with its bonds.

Every variant runs once per round, the rounds one after the other, so a
change in the machine's state reaches all of them alike; medians are
reported. The garbage collector is off while a variant runs and collects
between runs.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py --rounds 7
"""

import argparse
import gc
import platform
import statistics
import sys
import time
import warnings

import ase
import ase.build
import numpy

import zembrak

# A tube of the program's (carbon whose m does not divide n, before its
# mend) may come with a GeometryWarning: not what is timed here.
warnings.simplefilter("ignore", zembrak.GeometryWarning)

# name, material, n, m, zembrak length or None, zembrak cells, ASE length
# (axial cells) or None, atoms. The (10,10) and (10,0) cells of both hold 40
# atoms; a (6,5) period holds 364, so 2747 of them are 999,908 atoms, and a
# chiral tube has no period by length. One period of (300,299) holds
# 1,076,404 atoms, each with an azimuth of its own; 1799 layers past the
# first by length hold 1,076,400.
TUBES = [
    ("carbon (10,10)", "C", 10, 10, 49999, 25000, 25000, 1_000_000),
    ("carbon (10,0)", "C", 10, 0, 49999, 25000, 25000, 1_000_000),
    ("carbon (6,5)", "C", 6, 5, None, 2747, 2747, 999_908),
    ("carbon (300,299)", "C", 300, 299, 1799, 1, None, 1_076_404),
    ("silicon (10,10)", "Si", 10, 10, 99999, 50000, None, 1_000_000),
    ("boron (10,10)", "B", 10, 10, 99999, 50000, None, 1_000_000),
]
VARIANTS = ("array", "Atoms", "cells", "cells Atoms", "ASE")


def bonded(build):
    """Returns a call that builds a tube or assembly and lists its bonds."""
    def call():
        built = build()
        zembrak.topology(built, angles=False, dihedrals=False)
        return built
    return call


# name, call, atoms: a million atoms with their bonds, each variant built
# whole and its bonds listed. A period of (5,5), (10,10), (15,15) and
# (20,20) holds 20, 40, 60 and 80 atoms; in a cell of 5000 periods of
# (5,5) the others fit 4979, 4975 and 4974 of their own, 995,580 atoms in
# all. A 5 x 5 bundle of 1000 periods of (10,10) holds 1,000,000.
SYSTEMS = [
    ("one (10,10), 25000 periods",
     bonded(lambda: zembrak.nanotube("C", 10, 10, cells=25000)), 1_000_000),
    ("4 walls (5,5)..(20,20)",
     bonded(lambda: zembrak.multiwall(
         [("C", 5 * k, 5 * k) for k in (1, 2, 3, 4)], cells=5000)),
     995_580),
    ("5x5 bundle of (10,10)",
     bonded(lambda: zembrak.bundle(
         zembrak.nanotube("C", 10, 10, cells=1000), 5, 5)), 1_000_000),
]


def timed(call):
    """Returns the seconds `call` takes and its result's atom count."""
    gc.collect()
    gc.disable()
    try:
        start = time.perf_counter()
        result = call()
        seconds = time.perf_counter() - start
    finally:
        gc.enable()
    atoms = (result.natoms if isinstance(result, (zembrak.Tube,
                                                  zembrak.Assembly))
             else len(result))
    del result
    return seconds, atoms


def variants():
    """Returns (tube name, variant, call, atoms) for every timed run of a
    round."""
    runs = []
    for name, material, n, m, length, cells, aselength, atoms in TUBES:
        calls = {}
        if length is not None:
            calls["array"] = lambda material=material, n=n, m=m, \
                length=length: zembrak.nanotube(material, n, m, length=length)
        if length is not None and m in (0, n):  # a period by length
            calls["Atoms"] = lambda material=material, n=n, m=m, \
                length=length: zembrak.to_atoms(
                    zembrak.nanotube(material, n, m, length=length),
                    periodic=True)
        calls["cells"] = lambda material=material, n=n, m=m, cells=cells: \
            zembrak.nanotube(material, n, m, cells=cells)
        calls["cells Atoms"] = lambda material=material, n=n, m=m, \
            cells=cells: zembrak.to_atoms(
                zembrak.nanotube(material, n, m, cells=cells), periodic=True)
        if aselength is not None:
            calls["ASE"] = lambda n=n, m=m, aselength=aselength: \
                ase.build.nanotube(n, m, length=aselength)
        persite = next(entry["atoms_per_site"] for entry in zembrak.MATERIALS
                       if entry["symbol"] == material)
        bylength = (persite * (m or n) * (length + 1)
                    if length is not None else None)
        runs += [(name, variant, call,
                  bylength if variant in ("array", "Atoms") else atoms)
                 for variant, call in calls.items()]
    return runs


def main():
    """Runs the rounds and prints the medians, the time by cells= against
    the time by length, and the ratios to ASE."""
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=7)
    rounds = parser.parse_args().rounds

    runs = variants() + [(name, "bonds", call, atoms)
                         for name, call, atoms in SYSTEMS]
    seconds = {(name, variant): [] for name, variant, *_ in runs}
    for round_ in range(rounds):
        for name, variant, call, want in runs:
            took, atoms = timed(call)
            if atoms != want:
                sys.exit(f"{name} {variant}: {atoms} atoms, not {want}")
            seconds[name, variant].append(took)
        print(f"round {round_ + 1} of {rounds} done", file=sys.stderr)

    print(f"Python {platform.python_version()}, NumPy {numpy.__version__}, "
          f"ASE {ase.__version__}, {platform.machine()}; median of {rounds} "
          "rounds, 1,000,000 atoms each (carbon (6,5): 999,908; (300,299): "
          "1,076,404 by cells=, 1,076,400 by length)")
    print(f"{'tube':<17} {'variant':<11} {'median ms':>10} {'min ms':>8} "
          f"{'/ length':>9} {'ASE / this':>10}")
    for name, *_ in TUBES:
        median = {variant: statistics.median(seconds[name, variant])
                  for variant in VARIANTS if (name, variant) in seconds}
        for variant, took in median.items():
            bylength = {"cells": "array", "cells Atoms": "Atoms"}.get(variant)
            against = (f"{took / median[bylength]:8.2f}x"
                       if bylength in median else "")
            ratio = (f"{median['ASE'] / took:9.0f}x"
                     if "ASE" in median and variant != "ASE" else "")
            print(f"{name:<17} {variant:<11} {took * 1e3:10.2f} "
                  f"{min(seconds[name, variant]) * 1e3:8.2f} {against:>9} "
                  f"{ratio:>10}")
    print("\nbuilt and bonded, 1,000,000 atoms each")
    print(f"{'system':<28} {'median ms':>10} {'min ms':>8} {'/ one tube':>10}")
    one = statistics.median(seconds[SYSTEMS[0][0], "bonds"])
    for name, *_ in SYSTEMS:
        took = statistics.median(seconds[name, "bonds"])
        print(f"{name:<28} {took * 1e3:10.2f} "
              f"{min(seconds[name, 'bonds']) * 1e3:8.2f} {took / one:9.2f}x")


if __name__ == "__main__":
    main()
