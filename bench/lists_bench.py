#!/usr/bin/env python3
"""Measures the Python lists of one carbon (10,10) tube: for each of
Tube.bonds, Tube.bond_images, Tube.angles, Tube.dihedrals and
zembrak.topology, the seconds it takes, the peak resident memory of the
process (ru_maxrss, each list in an interpreter of its own, after the tube
alone) and the longest another Python thread, ticking every millisecond,
waited for the interpreter's lock meanwhile.

    PYTHONPATH=build/python /usr/bin/python3 bench/lists_bench.py \\
        --atoms 100000000 bonds bond_images
"""

import argparse
import subprocess
import sys

ONE = """
import resource, sys, threading, time
import zembrak
tube = zembrak.nanotube("C", 10, 10, length=int(sys.argv[1]) // 20 - 1)
alone = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
what = sys.argv[2]
call = (lambda: zembrak.topology(tube)) if what == "topology" else \\
    (lambda: getattr(tube, what))
gaps, stop = [0.0], threading.Event()
def tick():
    last = time.monotonic()
    while not stop.is_set():
        time.sleep(0.001)
        now = time.monotonic()
        gaps.append(now - last)
        last = now
ticker = threading.Thread(target=tick)
ticker.start()
time.sleep(0.01)
start = time.monotonic()
result = call()
took = time.monotonic() - start
stop.set()
ticker.join()
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
arrays = result if what == "topology" else [result]
size = sum(a.nbytes for a in arrays if a is not None)
print(f"{what:12} {tube.natoms} atoms: {took:6.2f} s, result "
      f"{size / 2**30:5.2f} GiB, peak {peak / 2**20:5.2f} GiB (tube alone "
      f"{alone / 2**20:4.2f}), another thread waited {max(gaps):.3f} s")
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--atoms", type=int, default=10_000_000,
                        help="atoms of the tube, a multiple of 20")
    parser.add_argument("lists", nargs="*", default=[
        "bonds", "bond_images", "angles", "dihedrals", "topology"])
    args = parser.parse_args()
    for what in args.lists:
        done = subprocess.run([sys.executable, "-c", ONE, str(args.atoms),
                               what], capture_output=True, text=True)
        print(done.stdout.strip() or done.stderr.strip().splitlines()[-1],
              flush=True)


if __name__ == "__main__":
    main()
