#!/usr/bin/env python3
"""Times tubes of one million atoms built from Python: zembrak.nanotube
alone (the bare coordinate array), zembrak.to_atoms of it (a periodic
ase.Atoms), and ASE's own ase.build.nanotube for the carbon tubes.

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

import ase
import ase.build
import numpy

import zembrak

# name, material, n, m, zembrak length, ASE length (axial cells) or None;
# each gives 1,000,000 atoms (ASE's (10,10) and (10,0) cells hold 40)
TUBES = [
    ("carbon (10,10)", "C", 10, 10, 49999, 25000),
    ("carbon (10,0)", "C", 10, 0, 49999, 25000),
    ("silicon (10,10)", "Si", 10, 10, 99999, None),
    ("boron (10,10)", "B", 10, 10, 99999, None),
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
    atoms = result.natoms if isinstance(result, zembrak.Tube) else len(result)
    del result
    return seconds, atoms


def variants():
    """Returns (tube name, variant, call) for every timed run of a round."""
    runs = []
    for name, material, n, m, length, aselength in TUBES:
        runs.append((name, "array", lambda material=material, n=n, m=m,
                     length=length: zembrak.nanotube(material, n, m,
                                                     length=length)))
        runs.append((name, "Atoms", lambda material=material, n=n, m=m,
                     length=length: zembrak.to_atoms(
                         zembrak.nanotube(material, n, m, length=length),
                         periodic=True)))
        if aselength is not None:
            runs.append((name, "ASE", lambda n=n, m=m, aselength=aselength:
                         ase.build.nanotube(n, m, length=aselength)))
    return runs


def main():
    """Runs the rounds and prints the medians and the ratios to ASE."""
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=7)
    rounds = parser.parse_args().rounds

    runs = variants()
    seconds = {(name, variant): [] for name, variant, _ in runs}
    for round_ in range(rounds):
        for name, variant, call in runs:
            took, atoms = timed(call)
            if atoms != 1_000_000:
                sys.exit(f"{name} {variant}: {atoms} atoms, not 1,000,000")
            seconds[name, variant].append(took)
        print(f"round {round_ + 1} of {rounds} done", file=sys.stderr)

    print(f"Python {platform.python_version()}, NumPy {numpy.__version__}, "
          f"ASE {ase.__version__}, {platform.machine()}; median of {rounds} "
          "rounds, 1,000,000 atoms each")
    print(f"{'tube':<16} {'variant':<7} {'median ms':>10} {'min ms':>8} "
          f"{'ASE / this':>10}")
    for name, *_ in TUBES:
        ase_median = (statistics.median(seconds[name, "ASE"])
                      if (name, "ASE") in seconds else None)
        for variant in ("array", "Atoms", "ASE"):
            if (name, variant) not in seconds:
                continue
            times = seconds[name, variant]
            median = statistics.median(times)
            ratio = (f"{ase_median / median:9.0f}x"
                     if ase_median is not None and variant != "ASE" else "")
            print(f"{name:<16} {variant:<7} {median * 1e3:10.2f} "
                  f"{min(times) * 1e3:8.2f} {ratio:>10}")


if __name__ == "__main__":
    main()
