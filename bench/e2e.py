#!/usr/bin/env python3
"""End-to-end timing of the built program against `cat` of its own output.

Two modes. The default one runs each case of a set through the program's
dialog (answers on standard input) in a scratch directory, then `cat`
copies the file it wrote to a new file in the same directory. Both are
repeated, and the medians, their ratio, the program's peak resident memory
per atom and the time per atom are reported, then checked against the
targets: at most 2.7 times the cat time, at most 12 bytes per atom plus
8 MiB, time per atom of the scaling series within 20 %. The time per atom
is given twice: the whole run over the atoms, and the run less the median
time of the same dialog for a tube of length 1 (starting the process,
reading the answers, creating and renaming the two files), which is what
grows with the atoms; the scaling target is checked on the second.

--alternate times one tube (--tube, carbon (10,10) by default) of about
--atoms atoms in rounds: each
round runs every command once, the order rotated from round to round, so
that a slow spell of the machine falls on all of them alike. The commands
are each --program writing a new file, each --program replacing an
existing file of the same name (--replace), `cat` copying the output to a
new file (the kernel copies it, no byte through user space), `dd bs=1M`
copying it through user space as any writer must (--dd), and ASE's
`nanotube` and `ase.io.write` as a whole Python process (--ase). Reported
are each command's median with its quartiles and its time per atom, and the
median and quartiles of the per-round ratios to `cat` and to `dd` (and of
ASE to the program). Large runs (--atoms 100000000, a 3.7 GB file; 200 M
where the disk holds the source and one output, 15 GB) are what --dd is
for: past the page cache's dirty threshold the disk sets the pace, and `dd`
is the floor a writer of the same bytes meets.

--alternate --lammps P (bench's zembrak_lammpsfile, given once for each
build) times the LAMMPS data file of a periodic carbon (10,10) tube of
about --atoms atoms, full style with bonds and angles, made through the
library's face from the first call to the last byte, against `cat` (and
`dd`, --dd) of the same bytes, in the same rounds.

In both modes every timed run writes a file that does not exist yet
(except the replacing one), and starts after the outputs of the runs
before it are removed and the dirty pages on disk (sync, not timed), so
that no run pays for another's writeback.

    python3 bench/e2e.py [--program build/zembrak] [--repeat 7] [--dir DIR]
                         [--set scaling|materials]
    python3 bench/e2e.py --alternate [--program P]... [--atoms 10000000]
                         [--tube C,10,10] [--rounds 11] [--replace] [--ase]
                         [--no-cat] [--dd]
    python3 bench/e2e.py --alternate --lammps P [--lammps P2] [--atoms N]
                         [--rounds 11] [--dd]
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

# The targets: the whole run within RATIO times cat on the largest tubes
# (and within DDRATIO times dd on the large runs), and peak memory within
# the coordinates' 12 bytes per atom plus SLACK.
RATIO = 2.7
DDRATIO = 1.15
SLACK = 8 * 2**20
# A LAMMPS data file within LAMMPSRATIO times cat of its bytes.
LAMMPSRATIO = 1.5

# ASE's carbon (10,10) tube written in the XYZ format, as a whole process:
# its unit cell along the axis holds 40 atoms.
ASE_SCRIPT = """
import sys
import ase.io
from ase.build import nanotube
tube = nanotube(10, 10, length=int(sys.argv[2]), bond=1.42, symbol="C")
ase.io.write(sys.argv[1], tube, format="xyz")
"""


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


def peakresident(argv, stdin_text, cwd):
    """Peak resident bytes of argv, as GNU time reports it.

    A child of this Python process starts with the interpreter's pages, and
    the kernel counts them in the child's peak; time(1) forks the command
    from a small process, so its figure is the command's own."""
    if not os.path.exists("/usr/bin/time"):
        return run(argv, stdin_text, cwd)[1]
    with tempfile.NamedTemporaryFile(mode="r") as report:
        run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv,
            stdin_text, cwd)
        return int(report.read().split()[-1]) * 1024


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
    prog_times, cat_times = [], []
    # Runs of milliseconds vary more from run to run: they are repeated
    # more often, up to SHORT times, so that each case takes similar time.
    for _ in range(repeat * min(SHORT, max(1, 1_000_000 // atoms))):
        remove(out, info, copy)
        os.sync()
        seconds, _ = run([program], answers, workdir)
        prog_times.append(seconds)
        os.sync()
        with open(copy, "wb") as target:
            seconds, _ = run(["cat", out], None, workdir, stdout=target)
        cat_times.append(seconds)
    size = os.path.getsize(out)
    remove(out, info, copy)
    peak = peakresident([program], answers, workdir)
    remove(out, info)
    prog = statistics.median(prog_times)
    cat = statistics.median(cat_times)
    return {
        "label": label, "atoms": atoms, "mb": size / 1e6, "program_s": prog,
        "cat_s": cat, "ratio": prog / cat, "ns_per_atom": prog / atoms * 1e9,
        "net_ns_per_atom": (prog - fixed) / atoms * 1e9,
        "rss_per_atom": peak / atoms, "peak_mib": peak / 2**20,
        "rss_limit_mib": (12 * atoms + SLACK) / 2**20,
    }


def quartiles(values):
    """(first quartile, median, third quartile) of the values."""
    if len(values) == 1:
        return values[0], values[0], values[0]
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q2, q3


def table(commands, times, atoms, peaks=None):
    """Prints each command's median and quartiles, its time per atom, the
    median and quartiles of its per-round ratios to cat and dd where they
    ran, and, with `peaks`, its peak resident memory."""
    width = max(len(c[0]) for c in commands) + 2
    print(f"{'command':<{width}}{'median ms':>10}{'quartiles ms':>19}"
          f"{'ns/atom':>9}{'x cat':>8}{'quartiles':>13}{'x dd':>8}"
          f"{'quartiles':>13}"
          + (f"{'peak MiB':>10}{'- 12 B/atom':>13}" if peaks is not None
             else ""))
    for name, *_ in commands:
        q1, q2, q3 = quartiles(times[name])
        line = (f"{name:<{width}}{q2 * 1e3:>10.2f}{q1 * 1e3:>10.2f} - "
                f"{q3 * 1e3:<7.2f}{q2 / atoms * 1e9:>9.2f}")
        for base in ("cat", "dd"):
            if base in times and name not in ("cat", "dd"):
                ratios = [t / c for t, c in zip(times[name], times[base])]
                r1, r2, r3 = quartiles(ratios)
                line += f"{r2:>8.2f}{r1:>7.2f} - {r3:<4.2f}"
            else:
                line += " " * 21
        if peaks is not None and name in peaks:
            peak = peaks[name]
            line += f"{peak / 2**20:>10.1f}{(peak - 12 * atoms) / 2**20:>13.1f}"
        print(line.rstrip())


def alternate(args, workdir):
    symbol, n, m = args.tube.split(",")
    make = {"C": carbon, "Si": silicon, "B": boron}[symbol]
    n, m = int(n), int(m)
    perlayer = make(n, m, 1)[2]
    layers = max(2, args.atoms // perlayer)
    label, answers, atoms = make(n, m, layers)
    if args.ase and (symbol, n, m) != ("C", 10, 10):
        sys.exit("--ase writes a carbon (10,10) tube only")
    out = os.path.join(workdir, "bench.xyz")
    info = out + ".info"
    copy = os.path.join(workdir, "copy.xyz")
    asefile = os.path.join(workdir, "ase.xyz")
    # The file cat copies and the replacing runs find in place: written once,
    # untimed, by the first program.
    source = os.path.join(workdir, "source.xyz")
    programs = [(p, os.path.abspath(p)) for p in args.program]
    run([programs[0][1]], answers, workdir)
    os.replace(out, source)
    os.replace(info, source + ".info")
    size = os.path.getsize(source)

    # (label, argv, stdin, stdout file, replaces an existing file)
    commands = []
    for shown, path in programs:
        commands.append((f"{shown}", [path], answers, None, False))
        if args.replace:
            commands.append((f"{shown} replacing", [path], answers, None, True))
    if not args.no_cat:
        commands.append(("cat", ["cat", source], None, copy, False))
    if args.dd:
        commands.append(("dd", ["dd", f"if={source}", f"of={copy}", "bs=1M",
                                "status=none"], None, None, False))
    if args.ase:
        commands.append(("ASE nanotube + write",
                         [args.ase_python, "-c", ASE_SCRIPT, asefile,
                          str(atoms // 40)], None, None, False))
    times = {c[0]: [] for c in commands}
    print(f"{label}, {atoms} atoms, {size / 1e6:.1f} MB, {args.rounds} rounds "
          f"of {len(commands)} commands, order rotated, outputs removed and "
          f"synced before each run", flush=True)
    for r in range(args.rounds):
        shift = r % len(commands)
        for name, argv, stdin, stdout, replaces in (commands[shift:] +
                                                    commands[:shift]):
            remove(out, info, copy, asefile)
            if replaces:
                # A file of its own, not a second link to the source: the
                # rename then frees the old file, as a user's rerun does.
                shutil.copyfile(source, out)
                shutil.copyfile(source + ".info", info)
            os.sync()
            if stdout is None:
                seconds, _ = run(argv, stdin, workdir)
            else:
                with open(stdout, "wb") as target:
                    seconds, _ = run(argv, stdin, workdir, stdout=target)
            if argv[0] not in ("cat", "dd", args.ase_python):
                if os.path.getsize(out) != size:
                    sys.exit(f"{name} wrote {os.path.getsize(out)} bytes, "
                             f"not {size}")
            times[name].append(seconds)
        print(f"round {r + 1:>2}: " + "  ".join(
            f"{name} {times[name][-1] * 1e3:.1f}" for name, *_ in commands),
            flush=True)
    remove(out, info, copy, asefile, source, source + ".info")
    peaks = {}
    for shown, path in programs:
        peaks[shown] = peakresident([path], answers, workdir)
        remove(out, info)

    table(commands, times, atoms, peaks)
    # The programs against the first, round by round: a lever measured
    # beside the build without it.
    first = programs[0][0]
    for shown, _ in programs[1:]:
        ratios = [t / f for t, f in zip(times[shown], times[first])]
        r1, r2, r3 = quartiles(ratios)
        saved = [f - t for t, f in zip(times[shown], times[first])]
        s1, s2, s3 = quartiles(saved)
        print(f"{shown} / {first}: median {r2:.3f} (quartiles {r1:.3f} - "
              f"{r3:.3f}), {s2 * 1e3:.2f} ms saved (quartiles "
              f"{s1 * 1e3:.2f} - {s3 * 1e3:.2f})")
    for shown, _ in programs:
        if args.ase:
            ratios = [a / p for a, p in zip(times["ASE nanotube + write"],
                                            times[shown])]
            r1, r2, r3 = quartiles(ratios)
            print(f"ASE / {shown}: median {r2:.1f} (quartiles {r1:.1f} - "
                  f"{r3:.1f}), target 100 or more: "
                  f"{'met' if r2 >= 100 else 'NOT met'}")
        if args.replace:
            extra = [a - b for a, b in zip(times[f"{shown} replacing"],
                                           times[shown])]
            r1, r2, r3 = quartiles(extra)
            print(f"{shown} replacing less new file: median "
                  f"{r2 * 1e3:+.1f} ms (quartiles {r1 * 1e3:+.1f} - "
                  f"{r3 * 1e3:+.1f})")
        if "cat" in times:
            ratios = [t / c for t, c in zip(times[shown], times["cat"])]
            ratio = quartiles(ratios)[1]
            print(f"{shown}: median ratio to cat {ratio:.2f}, target "
                  f"{RATIO} or less: {'met' if ratio <= RATIO else 'NOT met'}")
        if "dd" in times:
            ratios = [t / c for t, c in zip(times[shown], times["dd"])]
            ratio = quartiles(ratios)[1]
            print(f"{shown}: median ratio to dd {ratio:.2f}, target "
                  f"{DDRATIO} or less: "
                  f"{'met' if ratio <= DDRATIO else 'NOT met'}")
        peak = peaks[shown]
        print(f"{shown}: peak {peak / 2**20:.1f} MiB, "
              f"{(peak - 12 * atoms) / 2**20:.1f} MiB over 12 B/atom, target "
              f"{SLACK >> 20} MiB or less: "
              f"{'met' if peak <= 12 * atoms + SLACK else 'NOT met'}")


def alternatelammps(args, workdir):
    cells = max(1, args.atoms // 40)
    atoms = 40 * cells
    out = os.path.join(workdir, "bench.data")
    copy = os.path.join(workdir, "copy.data")
    source = os.path.join(workdir, "source.data")
    programs = [(p, os.path.abspath(p)) for p in args.lammps]
    run([programs[0][1], str(cells), source], None, workdir)
    size = os.path.getsize(source)
    commands = [(shown, [path, str(cells), out], None)
                for shown, path in programs]
    commands.append(("cat", ["cat", source], copy))
    if args.dd:
        commands.append(("dd", ["dd", f"if={source}", f"of={copy}", "bs=1M",
                                "status=none"], None))
    times = {c[0]: [] for c in commands}
    print(f"LAMMPS data file of C (10,10), {atoms} atoms, {size / 1e6:.1f} "
          f"MB, {args.rounds} rounds of {len(commands)} commands, order "
          f"rotated, outputs removed and synced before each run", flush=True)
    for r in range(args.rounds):
        shift = r % len(commands)
        for name, argv, stdout in commands[shift:] + commands[:shift]:
            remove(out, copy)
            os.sync()
            if stdout is None:
                seconds, _ = run(argv, None, workdir)
            else:
                with open(stdout, "wb") as target:
                    seconds, _ = run(argv, None, workdir, stdout=target)
            if argv[0] not in ("cat", "dd") and os.path.getsize(out) != size:
                sys.exit(f"{name} wrote {os.path.getsize(out)} bytes, not "
                         f"{size}")
            times[name].append(seconds)
        print(f"round {r + 1:>2}: " + "  ".join(
            f"{name} {times[name][-1] * 1e3:.1f}" for name, *_ in commands),
            flush=True)
    remove(out, copy, source)
    table(commands, times, atoms)
    first = programs[0][0]
    for shown, _ in programs[1:]:
        ratios = [t / f for t, f in zip(times[shown], times[first])]
        r1, r2, r3 = quartiles(ratios)
        print(f"{shown} / {first}: median {r2:.3f} (quartiles {r1:.3f} - "
              f"{r3:.3f})")
    for shown, _ in programs:
        ratios = [t / c for t, c in zip(times[shown], times["cat"])]
        ratio = quartiles(ratios)[1]
        print(f"{shown}: median ratio to cat {ratio:.2f}, target "
              f"{LAMMPSRATIO} or less: "
              f"{'met' if ratio <= LAMMPSRATIO else 'NOT met'}")


def sets(args, workdir):
    if len(args.program) > 1:
        sys.exit("one --program at a time without --alternate")
    program = os.path.abspath(args.program[0])
    results = {}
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
    print("-- targets")
    every = [r for rs in results.values() for r in rs]
    large = [r for r in every if r["atoms"] >= 5_000_000]
    if large:
        worst = max(large, key=lambda r: r["ratio"])
        print(f"time within {RATIO} x cat (tubes of 5e6 atoms or more): worst "
              f"{worst['ratio']:.2f} ({worst['label']}) "
              f"{'met' if worst['ratio'] <= RATIO else 'NOT met'}")
    worst = max(every, key=lambda r: r["peak_mib"] / r["rss_limit_mib"])
    print(f"peak memory within 12 B/atom + {SLACK >> 20} MiB: worst "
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", action="append",
                        help="the program to time (default build/zembrak); "
                        "with --alternate, may be given several times")
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--dir", default=None,
                        help="scratch directory (default: a new one in /tmp)")
    parser.add_argument("--set", choices=sorted(CASES), action="append")
    parser.add_argument("--alternate", action="store_true",
                        help="time one tube in rotated rounds")
    parser.add_argument("--atoms", type=int, default=10_000_000)
    parser.add_argument("--tube", default="C,10,10",
                        help="with --alternate: symbol,n,m (C, Si or B)")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--replace", action="store_true",
                        help="also time each program replacing its output")
    parser.add_argument("--ase", action="store_true",
                        help="also time ASE writing the same tube")
    parser.add_argument("--ase-python", default="/usr/bin/python3",
                        help="an interpreter that imports ase")
    parser.add_argument("--no-cat", action="store_true",
                        help="leave cat out of the rounds")
    parser.add_argument("--lammps", action="append",
                        help="with --alternate: time this zembrak_lammpsfile "
                        "(may be given several times) instead of the "
                        "program")
    parser.add_argument("--dd", action="store_true",
                        help="also time dd bs=1M copying the output")
    args = parser.parse_args()
    args.program = args.program or ["build/zembrak"]
    workdir = args.dir or tempfile.mkdtemp(prefix="zembrak_bench_")
    try:
        if args.alternate and args.lammps:
            alternatelammps(args, workdir)
        elif args.alternate:
            alternate(args, workdir)
        else:
            sets(args, workdir)
    finally:
        if args.dir is None:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
