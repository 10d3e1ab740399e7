#!/usr/bin/env python3
"""Parallel search figures: time to depth and evaluations per second over the
benchmark positions at several thread counts, for both searches.

Runs build/bench/search_bench (one process per run, a fresh table each time)
for every thread count in turn, several rounds interleaved so that the load of
a shared machine falls on all counts alike, and prints the median wall time
to the depth and the median rate of each count beside one thread's:

    tools/threads_bench.py [--bench build/bench/search_bench] [--threads 1,2,4,8]
                           [--rounds 5] [--classic-depth 8] [--strong-depth 20]
                           [--tt 22]

Standard library only.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOTAL = re.compile(r"total: depth (\d+) nodes (\d+) evals (\d+) process time [\d.]+ s wall ([\d.]+) s")


def run(bench, search, depth, threads, tt):
    out = subprocess.run([bench, str(depth), "--search", search, "--threads", str(threads), "--tt", str(tt)],
                         capture_output=True, text=True, check=True).stdout
    m = TOTAL.search(out)
    if not m:
        sys.exit("no total line from search_bench:\n" + out)
    evals, wall = int(m.group(3)), float(m.group(4))
    return wall, evals / wall if wall > 0 else 0.0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", default=os.path.join(REPO, "build", "bench", "search_bench"))
    ap.add_argument("--threads", default="1,2,4,8")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--classic-depth", type=int, default=8)
    ap.add_argument("--strong-depth", type=int, default=20)
    ap.add_argument("--tt", type=int, default=22, help="table size as 2^bits entries (default 22: 80 MB)")
    ap.add_argument("--search", default="classic,strong")
    args = ap.parse_args()
    counts = [int(t) for t in args.threads.split(",")]
    if 1 not in counts:
        counts = [1] + counts
    print(f"machine: {os.cpu_count()} processors; {args.rounds} rounds; table 2^{args.tt} entries")
    for search in args.search.split(","):
        depth = args.classic_depth if search == "classic" else args.strong_depth
        times = {t: [] for t in counts}
        rates = {t: [] for t in counts}
        for _ in range(args.rounds):
            for t in counts:
                wall, rate = run(args.bench, search, depth, t, args.tt)
                times[t].append(wall)
                rates[t].append(rate)
        base_t = statistics.median(times[1])
        base_r = statistics.median(rates[1])
        print(f"\n{search} search, depth {depth}, six positions")
        print("threads  time to depth (s)  of 1 thread  evals/s      speed-up of rate")
        for t in counts:
            mt, mr = statistics.median(times[t]), statistics.median(rates[t])
            print(f"{t:7d}  {mt:17.2f}  {mt / base_t:11.2f}  {mr / 1e6:7.2f} M  {mr / base_r:16.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
