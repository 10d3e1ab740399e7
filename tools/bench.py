#!/usr/bin/env python3
"""Speed figures and deep leaf counts of the board core, measured through the
engine's own self-test modes.

  -t search   the full tree walk: leaves per second over the start position at
              depth 6, then every published count of the perft files that the
              unit tests leave out (deeper ones), and marcel.epd
  -t make     make/undo moves per second over the start position

Prints the figures and every mismatch; exits 1 when a count is wrong.
Standard library only."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"
LEAVES = re.compile(r"^(\d+) leaf nodes visited\.$", re.M)
DURATION = re.compile(r"^Total test duration: (\d+\.\d+)s$", re.M)
# Checked by the unit tests already (depth 3, a few depth-4 counts).
UNIT_TESTED_DEPTH = 3


def run(binary, mode, positions, depth=None, workdir=None):
    """Runs one self-test mode over the positions; returns (stdout, seconds)."""
    with tempfile.NamedTemporaryFile("w", suffix=".epd", delete=False, dir=workdir) as f:
        for fen in positions:
            f.write(fen + "\n")
        path = f.name
    try:
        args = [binary, "-t", mode, "-f", path]
        if depth is not None:
            args += ["--maxdepth", str(depth)]
        proc = subprocess.run(args, cwd=workdir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    finally:
        os.unlink(path)
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} ended with status {proc.returncode}:\n{proc.stderr}")
    m = DURATION.search(proc.stdout)
    return proc.stdout, float(m.group(1)) if m else 0.0


def four_fields(fen):
    return " ".join(fen.split()[:4])


def read_perft(path):
    """[(fen, {depth: count})] from '<FEN> ;D1 n ;D2 n' lines."""
    cases = []
    with open(path) as f:
        for line in f:
            if ";" not in line:
                continue
            fen, rest = line.split(";", 1)
            counts = {int(d): int(n) for d, n in re.findall(r"D(\d+)\s+(\d+)", rest)}
            cases.append((four_fields(fen), counts))
    return cases


def check_counts(binary, name, cases, min_depth, max_leaves, workdir):
    """Walks every count at min_depth or deeper (up to max_leaves); returns
    (counts checked, mismatches, leaves, seconds)."""
    by_depth = {}
    for fen, counts in cases:
        for d, n in counts.items():
            if d >= min_depth and n <= max_leaves:
                by_depth.setdefault(d, []).append((fen, n))
    checked = mismatches = leaves = 0
    seconds = 0.0
    for d in sorted(by_depth):
        items = by_depth[d]
        out, secs = run(binary, "search", [fen for fen, _ in items], d, workdir)
        got = [int(x) for x in LEAVES.findall(out)]
        seconds += secs
        if len(got) != len(items):
            print(f"  {name} D{d}: {len(got)} results for {len(items)} positions")
            mismatches += 1
        for (fen, expected), n in zip(items, got):
            checked += 1
            leaves += n
            if n != expected:
                mismatches += 1
                print(f"  MISMATCH {name} D{d}: {fen}: {n}, expected {expected}")
        print(f"  {name} D{d}: {len(items)} positions, {sum(n for _, n in items)} leaves, {secs:.2f} s")
    return checked, mismatches, leaves, seconds


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--binary", required=True)
    p.add_argument("--shared", required=True, help="the shared data directory (holds perft/)")
    p.add_argument("--max-leaves", type=int, default=1_000_000_000,
                   help="skip published counts above this (default %(default)s)")
    p.add_argument("--marcel-depth", type=int, default=4,
                   help="deepest marcel.epd depth to walk (default %(default)s)")
    p.add_argument("--skip-deep", action="store_true", help="only the speed figures")
    a = p.parse_args()
    binary = os.path.abspath(a.binary)
    failed = False
    with tempfile.TemporaryDirectory() as workdir:
        out, secs = run(binary, "search", [START], 6, workdir)
        leaves = sum(int(x) for x in LEAVES.findall(out))
        rate = leaves / secs / 1e6 if secs > 0 else 0.0
        print(f"tree walk: start position depth 6: {leaves} leaves in {secs:.2f} s "
              f"[{rate:.1f} million leaves/s] (target 25)")
        if leaves != 119060324:
            print("  MISMATCH start position D6: expected 119060324")
            failed = True
        # One position takes a few hundredths of a second, near the clock's step:
        # the rates are taken over many copies of it.
        copies = 40
        for mode, what, target in (("make", "make/undo", " (target 50)"), ("movegen", "generation", "")):
            out, secs = run(binary, mode, [START] * copies, None, workdir)
            total = int(re.search(r"^total positions: (\d+)$", out, re.M).group(1))
            rate = total / secs / 1e6 if secs > 0 else 0.0
            print(f"{what}: start position x{copies}: {total} moves in {secs:.2f} s "
                  f"[{rate:.1f} million moves/s]{target}")
        if a.skip_deep:
            return 1 if failed else 0

        perft_dir = os.path.join(a.shared, "perft")
        if not os.path.isdir(perft_dir):
            print(f"no perft data in {perft_dir}: deep counts skipped")
            return 1 if failed else 0
        total_checked = total_bad = 0
        started = time.time()
        for name in ("cpw-standard.epd", "perftsuite.epd", "special.epd", "double-check.epd"):
            path = os.path.join(perft_dir, name)
            if not os.path.exists(path):
                continue
            c, bad, _, _ = check_counts(binary, name, read_perft(path), UNIT_TESTED_DEPTH + 1, a.max_leaves, workdir)
            total_checked += c
            total_bad += bad
        path = os.path.join(perft_dir, "marcel.epd")
        if os.path.exists(path):
            cases = [(fen, {d: n for d, n in counts.items() if d <= a.marcel_depth}) for fen, counts in read_perft(path)]
            c, bad, leaves, secs = check_counts(binary, "marcel.epd", cases, 1, a.max_leaves, workdir)
            total_checked += c
            total_bad += bad
            if secs > 0:
                print(f"  marcel.epd: {leaves / secs / 1e6:.1f} million leaves/s over {leaves} leaves")
        print(f"deep counts: {total_checked} checked, {total_bad} mismatches, {time.time() - started:.0f} s")
        failed = failed or total_bad != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
