#!/usr/bin/env python3
"""Runs zembrak on a three-tube session and reads its XYZ file with ASE.

    python3 tests/ase_read_test.py PATH/TO/zembrak

A carbon (5,5), a silicon (6,0) and a boron (5,5) tube, all of the default
length 30, must come back from ASE's XYZ reader as 310 C, 186 Si and 155 B
atoms, every position as the file spells it out, and the first atom of each
tube where the side-by-side layout puts it. Exits with 77 (skipped) when ASE
cannot be imported (not installed, or NumPy missing).
"""

import os
import subprocess
import sys
import tempfile

SKIP = 77
# Mode 2, three tubes; carbon with every default; silicon (6,0); boron
# (5,5); the default file name.
ANSWERS = "2\n3\n\n\n\n\n2\n6,0\n\n\n3\n5,5\n\n\n\n"
EXPECTED = ["C"] * 310 + ["Si"] * 186 + ["B"] * 155
# Each tube's first atom sits at (radius, 0, 0) of its own frame, and the
# tubes stand 4 radii of the earlier tube apart along x: carbon r = 3.427256
# at 0, silicon r = 2.35 at 13.709022, boron r = 2.340101 at 23.109022.
FIRST_ATOMS = {
    0: ("C", (3.427256, 0.0, 0.0)),
    310: ("Si", (16.059023, 0.0, 0.0)),
    496: ("B", (25.449123, 0.0, 0.0)),
}


def main():
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} PATH/TO/zembrak", file=sys.stderr)
        return 2
    try:
        import ase.io
    except ImportError as missing:
        # ASE may be there without what it needs (NumPy): name the module.
        print(f"SKIPPED: ASE cannot be imported by {sys.executable}: "
              f"{missing} (Debian: apt-get install python3-ase)")
        return SKIP

    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as workdir:
        run = subprocess.run([program], input=ANSWERS.encode(), cwd=workdir,
                             capture_output=True, timeout=120)
        if run.returncode != 0:
            print(f"zembrak exited with {run.returncode}:\n"
                  f"{run.stderr.decode(errors='replace')}")
            return 1
        path = os.path.join(workdir, "tubes.xyz")
        atoms = ase.io.read(path, format="xyz")
        with open(path, "rb") as f:
            raw = f.read()

    failures = []
    lines = raw.split(b"\r\n")
    if lines[-1] != b"":
        failures.append("the file does not end with CR LF")
    atom_lines = lines[2:-1]
    symbols = atoms.get_chemical_symbols()
    if len(atoms) != len(EXPECTED) or len(atom_lines) != len(EXPECTED):
        failures.append(f"ASE read {len(atoms)} atoms from "
                        f"{len(atom_lines)} atom lines, want {len(EXPECTED)}")
    elif symbols != EXPECTED:
        k = next(k for k, s in enumerate(symbols) if s != EXPECTED[k])
        failures.append(f"atom {k + 1} is {symbols[k]}, want {EXPECTED[k]}")
    else:
        # ASE must read each line as written: same symbol, same three numbers.
        for k, line in enumerate(atom_lines):
            fields = line.decode("ascii").split()
            want = [float(v) for v in fields[1:4]]
            got = [float(v) for v in atoms.positions[k]]
            if fields[0] != symbols[k] or got != want:
                failures.append(f"atom {k + 1}: ASE has {symbols[k]} {got}, "
                                f"the file says {line!r}")
                break
        for k, (symbol, want) in FIRST_ATOMS.items():
            got = tuple(float(v) for v in atoms.positions[k])
            if symbols[k] != symbol or any(
                    abs(g - w) > 1e-6 for g, w in zip(got, want)):
                failures.append(f"atom {k + 1} is {symbols[k]} {got}, "
                                f"want {symbol} {want}")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
