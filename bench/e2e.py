#!/usr/bin/env python3
"""End-to-end timing of the built program against `cat` of its own output.

For each case the program is run through its dialog (answers on standard
input) in a scratch directory, then `cat` copies the file it wrote to a new
file in the same directory. Both are repeated, and the medians, their ratio,
the program's peak resident memory per atom and the time per atom are
reported.

    python3 bench/e2e.py [--program build/zembrak] [--repeat 5] [--dir DIR]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# (label, answers, atoms): material, chiral vector, bond-length choice, length.
def carbon(n, m, layers):
    return (f"C ({n},{m})", f"\n\n{n},{m}\n\n2\n{layers - 1}\nbench.xyz\n",
            2 * (m or n) * layers)


def silicon(n, m, layers):
    return (f"Si ({n},{m})", f"\n2\n{n},{m}\n\n2\n{layers - 1}\nbench.xyz\n",
            (m or n) * layers)


def boron(n, m, layers):
    return (f"B ({n},{m})", f"\n3\n{n},{m}\n\n2\n{layers - 1}\nbench.xyz\n",
            (m or n) * layers)


CASES = {
    "scaling": [carbon(10, 10, 5_000), carbon(10, 10, 50_000),
                carbon(10, 10, 500_000)],
    "materials": [carbon(10, 10, 500_000), carbon(10, 0, 500_000),
                  silicon(10, 10, 1_000_000), boron(10, 10, 1_000_000)],
}


def run(argv, stdin_text, cwd, stdout=subprocess.DEVNULL):
    """Runs argv; returns (seconds, peak resident bytes)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE,
                            stdout=stdout, stderr=subprocess.PIPE)
    if stdin_text is not None:
        proc.stdin.write(stdin_text.encode())
    proc.stdin.close()
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed with status {proc.returncode}: {err}")
    return seconds, usage.ru_maxrss * 1024


def measure(program, case, repeat, workdir):
    label, answers, atoms = case
    prog_times, cat_times, peak = [], [], 0
    for _ in range(repeat):
        seconds, rss = run([program], answers, workdir)
        prog_times.append(seconds)
        peak = max(peak, rss)
        out = os.path.join(workdir, "bench.xyz")
        with open(os.path.join(workdir, "copy.xyz"), "wb") as copy:
            seconds, _ = run(["cat", out], None, workdir, stdout=copy)
        cat_times.append(seconds)
    size = os.path.getsize(os.path.join(workdir, "bench.xyz"))
    for name in ("bench.xyz", "bench.xyz.info", "copy.xyz"):
        os.remove(os.path.join(workdir, name))
    prog = statistics.median(prog_times)
    cat = statistics.median(cat_times)
    return {
        "label": label, "atoms": atoms, "mb": size / 1e6, "program_s": prog,
        "cat_s": cat, "ratio": prog / cat, "ns_per_atom": prog / atoms * 1e9,
        "rss_per_atom": peak / atoms, "peak_mib": peak / 2**20,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default="build/zembrak")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--dir", default=None,
                        help="scratch directory (default: a new one in /tmp)")
    parser.add_argument("--set", choices=sorted(CASES), action="append")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    workdir = args.dir or tempfile.mkdtemp(prefix="zembrak_bench_")
    try:
        print(f"{'tube':<12}{'atoms':>11}{'MB':>9}{'program s':>11}{'cat s':>9}"
              f"{'ratio':>7}{'ns/atom':>9}{'B/atom':>8}{'peak MiB':>10}")
        for name in args.set or ["scaling", "materials"]:
            print(f"-- {name}")
            for case in CASES[name]:
                r = measure(program, case, args.repeat, workdir)
                print(f"{r['label']:<12}{r['atoms']:>11}{r['mb']:>9.1f}"
                      f"{r['program_s']:>11.3f}{r['cat_s']:>9.3f}{r['ratio']:>7.2f}"
                      f"{r['ns_per_atom']:>9.1f}{r['rss_per_atom']:>8.2f}"
                      f"{r['peak_mib']:>10.1f}", flush=True)
    finally:
        if args.dir is None:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
