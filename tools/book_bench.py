#!/usr/bin/env python3
"""Speed and memory of building the opening book from masters-11k.pgn.

The engine builds the book in a temporary directory, as a user would:
"book admin", then "create <file>" on standard input. Figures, each the best
of the runs:

  whole build      wall-clock seconds, and the engine's own "time used" line
  peak memory      largest resident set of the engine while building
                   (and of an engine that only starts and quits, for comparison)
  parse and replay moves per second of a build with ply limit 0, which records
                   nothing, so its time is reading the games and replaying them

Prints one line per figure and checks nothing: it is a benchmark, not a test.
Standard library only."""

import argparse
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

PARSED = re.compile(r"^parsed (\d+) moves\.$", re.M)
TIME_USED = re.compile(r"^time used:\s+(\d+\.\d+) s$", re.M)


def peak_rss_kib():
    """Largest resident set of any child waited for so far (Linux: KiB)."""
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss


def run_engine(binary, commands, workdir):
    """Runs the engine on the commands; returns (stdout, wall seconds)."""
    start = time.perf_counter()
    done = subprocess.run([binary], input=commands, capture_output=True, text=True, cwd=workdir,
                          errors="replace", timeout=600)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("engine exited with %d:\n%s" % (done.returncode, done.stderr[-2000:]))
    return done.stdout, wall


def build(binary, pgn, workdir, max_ply=None):
    """One build; returns (parsed moves, engine seconds, wall seconds)."""
    limit = "" if max_ply is None else " %d" % max_ply
    out, wall = run_engine(binary, "book admin\ncreate %s%s\nquit\n" % (pgn, limit), workdir)
    parsed = PARSED.search(out)
    used = TIME_USED.search(out)
    if not parsed or not used:
        sys.exit("no statistics in the engine's output:\n" + out[-2000:])
    for name in os.listdir(workdir):
        if name.startswith("sort.") or name.endswith(".tmp"):
            print("note: %s left in the working directory" % name)
    return int(parsed.group(1)), float(used.group(1)), wall


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(root, "build", "brimvaldine"),
                        help="engine to measure (a Release build)")
    parser.add_argument("--shared", default=os.path.join(root, "..", "shared", "data"),
                        help="the shared data folder, holding pgn/masters-11k.pgn")
    parser.add_argument("--runs", type=int, default=3, help="runs of each measurement; the best counts")
    args = parser.parse_args()

    binary = os.path.abspath(args.binary)
    pgn = os.path.abspath(os.path.join(args.shared, "pgn", "masters-11k.pgn"))
    if not os.access(binary, os.X_OK):
        sys.exit("no engine at %s" % binary)
    if not os.path.isfile(pgn):
        sys.exit("no collection at %s" % pgn)

    workdir = tempfile.mkdtemp(prefix="brim-book-bench-")
    try:
        # Smallest first: the children's peak only ever grows.
        run_engine(binary, "quit\n", workdir)
        idle_kib = peak_rss_kib()

        parse = []
        for _ in range(args.runs):
            moves, used, wall = build(binary, pgn, workdir, max_ply=0)
            parse.append((used, wall, moves))
        whole = []
        for _ in range(args.runs):
            moves, used, wall = build(binary, pgn, workdir)
            whole.append((wall, used, moves))
        build_kib = peak_rss_kib()
        book_bytes = os.path.getsize(os.path.join(workdir, "book.bin"))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)

    best_wall, best_used, moves = min(whole)
    print("collection:              %s (%d moves parsed)" % (pgn, moves))
    print("whole build, wall:       %.3f s (best of %d)" % (best_wall, args.runs))
    print("whole build, time used:  %.3f s (best of %d)" % (min(w[1] for w in whole), args.runs))
    print("book size:               %d bytes" % book_bytes)
    print("peak memory, building:   %.1f MiB" % (build_kib / 1024.0))
    print("peak memory, idle:       %.1f MiB (start and quit only)" % (idle_kib / 1024.0))
    used, wall, parsed = min(parse)
    if used > 0:
        print("parse and replay:        %.0f moves/s (%d moves in %.3f s time used, ply limit 0, best of %d)"
              % (parsed / used, parsed, used, args.runs))
    else:
        print("parse and replay:        under the 0.01 s resolution (%d moves)" % parsed)
    print("parse and replay, wall:  %.0f moves/s (%.3f s)" % (parsed / min(p[1] for p in parse),
                                                            min(p[1] for p in parse)))


if __name__ == "__main__":
    main()
