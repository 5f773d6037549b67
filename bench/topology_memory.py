"""Peak memory and time of the engines' files of a large periodic tube.

    PYTHONPATH=build/python python3 bench/topology_memory.py --atoms 10000000

Each writer runs in a child interpreter of its own: it builds the tube
(its coordinates, 12 bytes an atom), notes its peak resident memory, writes
the files and notes the peak again; the growth, per atom, is what the
writer holds beyond the coordinates. The files go to a scratch directory
(--keep to see them) or, with --devnull, a LAMMPS data file to /dev/null.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

CHILD = r"""
import json, os, resource, sys, time
import zembrak
args = json.loads(sys.argv[1])
def peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
tube = zembrak.nanotube(args["material"], args["n"], args["m"],
                        cells=args["cells"])
before = peak()
start = time.perf_counter()
kind = args["writer"]
options = args["options"]
if kind == "lammps":
    zembrak.write_lammps(args["path"], tube, **options)
else:
    getattr(zembrak, "write_" + kind)(args["path"], tube, **options)
seconds = time.perf_counter() - start
after = peak()
size = 0
directory = os.path.dirname(args["path"])
if directory:
    for name in os.listdir(directory):
        size += os.path.getsize(os.path.join(directory, name))
print(json.dumps({"atoms": tube.natoms, "before": before, "after": after,
                  "seconds": seconds, "bytes": size}))
"""

CASES = {
    "lammps": {},
    "lammps-dihedrals": {"dihedrals": True},
    "lammps-opls-aa": {"forcefield": "opls-aa"},
    "gromacs-opls-aa": {"forcefield": "opls-aa"},
    "psf-charmm": {"forcefield": "charmm"},
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--atoms", type=int, default=10_000_000)
    parser.add_argument("--tube", default="C,100,100",
                        help="MATERIAL,N,M of the periodic tube")
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--devnull", action="store_true",
                        help="LAMMPS data files to /dev/null")
    parser.add_argument("--python", default=sys.executable)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    material, n, m = args.tube.split(",")
    probe = subprocess.run(
        [args.python, "-c",
         f"import zembrak; print(zembrak.nanotube({material!r}, {n}, {m}, "
         "cells=1).natoms)"], capture_output=True, text=True, check=True)
    cells = max(1, round(args.atoms / int(probe.stdout)))
    for case in args.cases.split(","):
        writer = case.split("-")[0]
        scratch = tempfile.mkdtemp(prefix="zembrak_memory_")
        suffix = {"lammps": ".data", "gromacs": ".top", "psf": ".psf"}[writer]
        path = ("/dev/null" if args.devnull and writer == "lammps"
                else os.path.join(scratch, "tube" + suffix))
        child = {"material": material, "n": int(n), "m": int(m),
                 "cells": cells, "writer": writer,
                 "options": CASES[case], "path": path}
        done = subprocess.run([args.python, "-c", CHILD, json.dumps(child)],
                              capture_output=True, text=True)
        if done.returncode != 0:
            print(f"{case}: failed: {done.stderr.strip().splitlines()[-1]}")
        else:
            r = json.loads(done.stdout)
            growth = (r["after"] - r["before"]) / r["atoms"]
            print(f"{case:18} {r['atoms']:>10} atoms  coordinates and "
                  f"interpreter {r['before'] / 2**20:7.1f} MiB  writer "
                  f"{growth:6.2f} B/atom  {r['seconds']:6.2f} s  "
                  f"{r['bytes'] / 1e9:6.2f} GB")
        if not args.keep:
            for name in os.listdir(scratch):
                os.unlink(os.path.join(scratch, name))
            os.rmdir(scratch)


if __name__ == "__main__":
    main()
