#!/usr/bin/env python3
"""End-to-end timing of the built program against `cat` of its own output.

For each case the program is run through its dialog (answers on standard
input) in a scratch directory, then `cat` copies the file it wrote to a new
file in the same directory. Both are repeated, and the medians, their ratio,
the program's peak resident memory per atom and the time per atom are
reported, then checked against the targets: at most 3 times the cat time,
at most 12.6 bytes per atom plus 32 MiB, time per atom of the scaling
series within 20 %. The time per atom is given twice: the whole run over
the atoms, and the run less the median time of the same dialog for a tube
of length 1 (starting the process, reading the answers, creating and
renaming the two files), which is what grows with the atoms; the scaling
target is checked on the second.

Both write a file that does not exist yet, and each timed run starts after
the dirty pages of the runs before it are on disk (sync, not timed): the
program does not pay for replacing the previous output while cat writes a
new file, and neither pays for the other's writeback.

    python3 bench/e2e.py [--program build/zembrak] [--repeat 7] [--dir DIR]
                         [--set scaling|materials]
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
                  silicon(10, 10, 1_000_000), silicon(10, 0, 1_000_000),
                  boron(10, 10, 1_000_000), boron(10, 0, 1_000_000)],
}


# How many times more often the shortest runs are repeated.
SHORT = 10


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


def remove(*paths):
    for path in paths:
        try:
            os.remove(path)
        except FileNotFoundError:
            pass


def startup(program, repeat, workdir):
    """Median seconds of a run that writes a carbon (10,10) tube of length 1."""
    _, answers, _ = carbon(10, 10, 2)
    out = os.path.join(workdir, "bench.xyz")
    times = []
    for _ in range(repeat * SHORT):
        remove(out, out + ".info")
        os.sync()
        times.append(run([program], answers, workdir)[0])
    remove(out, out + ".info")
    return statistics.median(times)


def measure(program, case, repeat, workdir, fixed):
    label, answers, atoms = case
    out = os.path.join(workdir, "bench.xyz")
    info = out + ".info"
    copy = os.path.join(workdir, "copy.xyz")
    prog_times, cat_times, peak = [], [], 0
    # Runs of milliseconds vary more from run to run: they are repeated
    # more often, up to SHORT times, so that each case takes similar time.
    for _ in range(repeat * min(SHORT, max(1, 1_000_000 // atoms))):
        remove(out, info, copy)
        os.sync()
        seconds, rss = run([program], answers, workdir)
        prog_times.append(seconds)
        peak = max(peak, rss)
        os.sync()
        with open(copy, "wb") as target:
            seconds, _ = run(["cat", out], None, workdir, stdout=target)
        cat_times.append(seconds)
    size = os.path.getsize(out)
    remove(out, info, copy)
    prog = statistics.median(prog_times)
    cat = statistics.median(cat_times)
    return {
        "label": label, "atoms": atoms, "mb": size / 1e6, "program_s": prog,
        "cat_s": cat, "ratio": prog / cat, "ns_per_atom": prog / atoms * 1e9,
        "net_ns_per_atom": (prog - fixed) / atoms * 1e9,
        "rss_per_atom": peak / atoms, "peak_mib": peak / 2**20,
        "rss_limit_mib": (12.6 * atoms + 32 * 2**20) / 2**20,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default="build/zembrak")
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--dir", default=None,
                        help="scratch directory (default: a new one in /tmp)")
    parser.add_argument("--set", choices=sorted(CASES), action="append")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    workdir = args.dir or tempfile.mkdtemp(prefix="zembrak_bench_")
    results = {}
    try:
        fixed = startup(program, args.repeat, workdir)
        print(f"run of a tube of length 1: {fixed * 1e3:.1f} ms")
        print(f"{'tube':<12}{'atoms':>11}{'MB':>9}{'program s':>11}{'cat s':>9}"
              f"{'ratio':>7}{'ns/atom':>9}{'net':>7}{'B/atom':>8}{'peak MiB':>10}"
              f"{'limit MiB':>10}")
        for name in args.set or ["scaling", "materials"]:
            print(f"-- {name}")
            results[name] = []
            for case in CASES[name]:
                r = measure(program, case, args.repeat, workdir, fixed)
                results[name].append(r)
                print(f"{r['label']:<12}{r['atoms']:>11}{r['mb']:>9.1f}"
                      f"{r['program_s']:>11.3f}{r['cat_s']:>9.3f}{r['ratio']:>7.2f}"
                      f"{r['ns_per_atom']:>9.1f}{r['net_ns_per_atom']:>7.1f}"
                      f"{r['rss_per_atom']:>8.2f}"
                      f"{r['peak_mib']:>10.1f}{r['rss_limit_mib']:>10.1f}",
                      flush=True)
    finally:
        if args.dir is None:
            shutil.rmtree(workdir, ignore_errors=True)
    print("-- targets")
    every = [r for rs in results.values() for r in rs]
    large = [r for r in every if r["atoms"] >= 5_000_000]
    if large:
        worst = max(large, key=lambda r: r["ratio"])
        print(f"time within 3 x cat (tubes of 5e6 atoms or more): worst "
              f"{worst['ratio']:.2f} ({worst['label']}) "
              f"{'met' if worst['ratio'] <= 3 else 'NOT met'}")
    worst = max(every, key=lambda r: r["peak_mib"] / r["rss_limit_mib"])
    print(f"peak memory within 12.6 B/atom + 32 MiB: worst "
          f"{worst['peak_mib']:.1f} of {worst['rss_limit_mib']:.1f} MiB "
          f"({worst['label']}) "
          f"{'met' if worst['peak_mib'] <= worst['rss_limit_mib'] else 'NOT met'}")
    if "scaling" in results:
        for key, what in (("ns_per_atom", "whole run"),
                          ("net_ns_per_atom", "less the run of length 1")):
            per_atom = [r[key] for r in results["scaling"]]
            spread = max(per_atom) / min(per_atom) - 1
            print(f"time per atom flat within 20 % ({what}): spread "
                  f"{spread * 100:.0f} % {'met' if spread <= 0.2 else 'NOT met'}")


if __name__ == "__main__":
    main()
