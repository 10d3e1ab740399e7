"""The board self-tests through the command line: the fixed-depth tree walk
"-t search", the exchange listing "-t see" and the speed modes "-t movegen" and
"-t make" over small fixture files, each ending with its totals and the duration."""

import os
import re

from brim_driver import Checks, Run, arguments, diagram_from_fen

args = arguments()
check = Checks()

SETTINGS = ("Thinking time per move: 10 seconds.\n"
            "Main hash table size: 5 MBytes (262144 entries).\n"
            "Null moves ON.\n")
DURATION = re.compile(r"^Total test duration: \d+\.\d\ds\n$")


def run_mode(mode, fixture, *extra):
    path = os.path.abspath(os.path.join(args.fixtures, fixture))
    run = Run(args.binary, "", ["-t", mode, "-f", path, *extra])
    check.equal(f"{mode}: exit status", run.status, 0)
    check.equal(f"{mode}: standard error", run.stderr, "")
    out = run.dialogue()
    check.true(f"{mode}: run settings first", out.startswith(SETTINGS), out[:300])
    body = out[len(SETTINGS):]
    last_line_start = body.rfind("Total test duration: ")
    check.true(f"{mode}: duration last", DURATION.match(body[last_line_start:]) is not None, body[-200:])
    return body[:last_line_start]


# Perft by the tree walk, one block per position; blank and comment lines skipped.
for depth, counts in ((1, (20, 48, 14)), (3, (8902, 97862, 2812))):
    body = run_mode("search", "board_selftest.epd", "--maxdepth", str(depth))
    expected = "".join(f"fixed full tree search to depth {depth}\n{n} leaf nodes visited.\n" for n in counts)
    expected += f"total positions: {sum(counts)}\n"
    check.equal(f"search depth {depth}", body, expected)

# Exchange values: each capture (move text, then its value), the count per
# position, the total.
body = run_mode("see", "board_see.epd")
expected = (diagram_from_fen("k7/8/2p5/3n4/4P3/8/8/K7 w - -")
            + "e4d5   see score: 200\nTotal 1 moves generated\n"
            + diagram_from_fen("k2r4/8/8/3p4/8/8/3Q4/K2R4 w - -")
            + "d2d5   see score: -800\nTotal 1 moves generated\n"
            + diagram_from_fen("4k3/8/8/8/8/8/8/4K3 w - -")
            + "Total 0 moves generated\n"
            + "1 total moves were non-losing captures\n")
check.equal("see", body, expected)

# The speed modes: the figures vary, the counts do not.
RATE = r"\s*\d+\.\d{3}s"
body = run_mode("movegen", "board_see.epd")
pattern = "".join(rf"200000 gen_moves \({n} moves\) in{RATE} \n\[\d+\.\d\d Million moves/s\]\n"
                  for n in (1000000, 5600000, 1000000)) + r"total positions: 7600000\n"
check.true("movegen lines", re.fullmatch(pattern, body) is not None, body)

body = run_mode("make", "board_see.epd")
pattern = "".join(rf"iterate: 50000: total {n} moves generated, done and undone\nin{RATE} "
                  rf"\[\d+\.\d million moves/s\]\n" for n in (250000, 1400000, 250000))
pattern += r"total positions: 1900000\n"
check.true("make lines", re.fullmatch(pattern, body) is not None, body)

check.finish()
