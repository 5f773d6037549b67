#!/usr/bin/env python3
"""Saves the files the program writes for a fixed set of runs, or checks
that a new build writes them byte for byte the same.

    python3 bench/sameoutput.py save DIR [--program build/zembrak] [--quick]
    python3 bench/sameoutput.py check DIR [--program build/zembrak] [--quick]

The runs cover every material and scheme, several tubes in one file (so
relocated x coordinates), chosen bond lengths, degenerate tubes and tubes
of millions of atoms whose angles and heights reach large magnitudes.
--quick leaves out the large tubes.
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

MATERIAL = {"C": "", "Si": "2", "B": "3"}


def tube(material, n, m, layers=None, bond=None):
    """The answers of one tube dialog; layers counts the rings (length + 1)."""
    bondanswer = "\n" if bond is None else f"2\n{bond}\n"
    lengthanswer = "\n" if layers is None else f"2\n{layers - 1}\n"
    return f"{MATERIAL[material]}\n{n},{m}\n{bondanswer}{lengthanswer}"


def single(*args, **kwargs):
    return "\n" + tube(*args, **kwargs) + "out.xyz\n"


def several(tubes):
    return f"2\n{len(tubes)}\n" + "".join(tubes) + "out.xyz\n"


SMALL = {
    "default": "\n\n\n\n\nout.xyz\n",
    "mixed": several([
        tube("C", 5, 5), tube("C", 10, 5), tube("C", 10, 0), tube("C", 7, 2),
        tube("C", 17, 3, 200, "1.3"), tube("Si", 5, 5), tube("Si", 8, 0),
        tube("Si", 5, 2), tube("Si", 8, 3, 150, "2.0"), tube("Si", 7, 3),
        tube("B", 5, 5), tube("B", 8, 0), tube("B", 7, 2, 120, "0.9"),
        tube("B", 6, 3), tube("C", 3, 9), tube("Si", 2, 7), tube("B", 4, 11),
    ]),
    "degenerate": several([
        tube("C", 1, 0), tube("Si", 1, 0), tube("B", 1, 0), tube("C", 1, 1),
        tube("Si", 2, 1), tube("B", 2, 0), tube("C", 40, 40, 50, "9.99"),
    ]),
    "wide": several([tube("C", 60, 55, 40), tube("Si", 90, 0, 40),
                     tube("B", 75, 20, 40)]),
}

LARGE = {
    "c_10_10": single("C", 10, 10, 500_000),
    "c_10_0": single("C", 10, 0, 500_000),
    "c_13_7": single("C", 13, 7, 300_000),
    "c_5_5_long": single("C", 5, 5, 1_000_000),
    "si_10_10": single("Si", 10, 10, 1_000_000),
    "si_8_0": single("Si", 8, 0, 1_000_000),
    "si_9_4": single("Si", 9, 4, 600_000),
    "si_3_0_long": single("Si", 3, 0, 3_000_000),
    "b_10_10": single("B", 10, 10, 1_000_000),
    "b_8_0": single("B", 8, 0, 1_000_000),
    "b_11_3": single("B", 11, 3, 800_000),
}


def runone(program, answers, workdir):
    proc = subprocess.run([program], input=answers.encode(), cwd=workdir,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        sys.exit(f"{program} failed ({proc.returncode}): {proc.stderr!r}")
    return proc.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("action", choices=["save", "check"])
    parser.add_argument("dir")
    parser.add_argument("--program", default="build/zembrak")
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    cases = dict(SMALL)
    if not args.quick:
        cases.update(LARGE)
    os.makedirs(args.dir, exist_ok=True)
    failed = 0
    for name, answers in cases.items():
        workdir = tempfile.mkdtemp(dir=args.dir, prefix="run_")
        try:
            console = runone(program, answers, workdir)
            with open(os.path.join(workdir, "console.txt"), "wb") as f:
                f.write(console)
            for produced in ("out.xyz", "out.xyz.info", "console.txt"):
                mine = os.path.join(workdir, produced)
                saved = os.path.join(args.dir, f"{name}.{produced}")
                if args.action == "save":
                    os.replace(mine, saved)
                    continue
                same = filecmp.cmp(mine, saved, shallow=False)
                failed += not same
                print(f"{'same' if same else 'DIFFERENT'}  {name}.{produced}",
                      flush=True)
        finally:
            shutil.rmtree(workdir, ignore_errors=True)
    if args.action == "save":
        print(f"saved {len(cases)} runs in {args.dir}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
