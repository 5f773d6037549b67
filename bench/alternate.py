#!/usr/bin/env python3
"""Runs benchmark programs in turn, each pinned to one core, and gives each
benchmark's median and quartiles over the rounds: nanoseconds an item where
the benchmark counts items (the writers' in their own unit of time).

    python3 bench/alternate.py ROUNDS CORE FILTER PROGRAM [PROGRAM...]

Each round runs every program once, the order reversed every other round,
so that a slow spell of a shared machine falls on all of them alike, e.g.

    python3 bench/alternate.py 6 13 'rows|writer_devnull' \\
        OLD/bench/zembrak_bench build-bench/bench/zembrak_bench
"""
import json
import statistics
import subprocess
import sys


def runonce(program, core, pattern):
    out = subprocess.run(
        ["taskset", "-c", core, program, f"--benchmark_filter={pattern}",
         "--benchmark_min_time=0.2", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    if not out.strip():  # no benchmark of the program matches
        return
    for b in json.loads(out)["benchmarks"]:
        items = b.get("items_per_second")
        if items and "writer" not in b["name"]:
            yield b["name"], 1e9 / items, "ns an item"
        else:
            yield b["name"], b["real_time"], b["time_unit"]


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    rounds, core, pattern = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    programs = sys.argv[4:]
    results = {}
    for r in range(rounds):
        for program in programs if r % 2 == 0 else programs[::-1]:
            for name, value, unit in runonce(program, core, pattern):
                results.setdefault((name, program), (unit, []))[1].append(value)
    for (name, program), (unit, values) in sorted(results.items()):
        values.sort()
        n = len(values)
        print(f"{name:45s} {program}: median {statistics.median(values):.3f}"
              f" {unit}, quartiles {values[n // 4]:.3f} to"
              f" {values[(3 * n) // 4]:.3f} ({n} runs)")


if __name__ == "__main__":
    main()
