"""What a FEN says beyond the men and the side to move: its half-move clock
counts towards the fifty-move rule in every reader (UCI, xboard, the console,
test files), and a pawn on the first or last rank is no position at all."""

import os
import re
import tempfile

from brim_driver import Checks, Run, arguments

args = arguments()
check = Checks()

# Every move of White's reaches the hundredth reversible ply: a draw, whatever
# the rook is worth. With a clock of 0 it is a won ending.
ROOK = "8/8/4k3/8/8/4K3/4R3/8 w - - %d 120"


def expected(clock, score):
    """A draw at a clock of 99, the rook's worth at 0."""
    return score == 0 if clock == 99 else score is not None and score > 300


def uci_score(fen, search):
    run = Run(args.binary, f"uci\nsetoption name Search value {search}\nposition fen {fen}\ngo depth 6\n"
              "isready\nquit\n", ["--uci"])
    scores = re.findall(r"^info depth 6 .*score cp (-?\d+) nodes", run.stdout, re.M)
    return (int(scores[-1]) if scores else None), run.stderr


def xboard_score(fen):
    run = Run(args.binary, f"xboard\nprotover 2\nnew\npost\nforce\nsetboard {fen}\nsd 6\ngo\nping 1\nquit\n")
    scores = re.findall(r"^ +6\. +(-?\d+) ", run.stdout, re.M)
    return (int(scores[-1]) if scores else None), run.stderr


def console_score(fen):
    run = Run(args.binary, f"setboard {fen}\ndepth 6\npost\ngo\nquit\n")
    scores = re.findall(r"^ 6\. +(-?\d+\.\d\d) ", run.stdout, re.M)
    return (round(float(scores[-1]) * 100) if scores else None), run.stderr


def test_file_scores(fens):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "clocks.epd")
        with open(path, "w") as f:
            f.write("".join(fen + "\n" for fen in fens))
        run = Run(args.binary, "", ["-f", path, "--maxdepth", "6"])
    return [round(float(s) * 100) for s in re.findall(r"^ 6\. +(-?\d+\.\d\d) ", run.stdout, re.M)], run.stderr


for clock in (0, 99):
    fen = ROOK % clock
    for what, (score, err) in [("UCI", uci_score(fen, "classic")), ("UCI strong search", uci_score(fen, "strong")),
                               ("xboard", xboard_score(fen)), ("console", console_score(fen))]:
        check.true(f"{what}, clock {clock}: score at depth 6", expected(clock, score), score)
        check.equal(f"{what}, clock {clock}: standard error", err, "")

# A mate given on the hundredth reversible ply is a mate, not a draw.
MATE = "7k/8/6K1/8/8/8/8/R7 w - - 99 120"
for search in ("classic", "strong"):
    run = Run(args.binary, f"uci\nsetoption name Search value {search}\nposition fen {MATE}\ngo depth 4\nisready\n"
              "quit\n", ["--uci"])
    check.equal(f"UCI {search}, mate on the hundredth ply: the last line and move",
                re.findall(r"^info depth 4 .*(score \S+ -?\d+) nodes.* (pv .*)$|^(bestmove .*)$", run.stdout, re.M)[-2:],
                [("score mate 1", "pv a1a8", ""), ("", "", "bestmove a1a8")])
run = Run(args.binary, f"xboard\nprotover 2\nnew\nforce\nsetboard {MATE}\nsd 4\ngo\nping 1\nquit\n")
check.true("xboard, mate on the hundredth ply: announced as a mate",
           "1. ... a1a8  \nWhite mates\n" in run.stdout and "50 move rule" not in run.stdout, run.stdout[-300:])

# An EPD line has opcodes where a FEN has its counters: no clock there.
scores, err = test_file_scores([ROOK % 99, ROOK % 0, "8/8/4k3/8/8/4K3/4R3/8 w - - bm Kd4; id \"no clock\";",
                                "8/8/4k3/8/8/4K3/4R3/8 w - - hmvc 99; id \"opcode\";"])
check.true("test file: scores at depth 6", len(scores) == 4 and [expected(c, s) for c, s in zip((99, 0, 0, 0), scores)]
           == [True] * 4, scores)
check.equal("test file: standard error", err, "")

# Pawns on the first or last rank: refused, and the position before stays.
GOOD = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1"
PAWN_ON_END_RANK = ["P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K2P w - - 0 1",
                    "4k3/8/8/8/8/8/8/p3K3 b - - 0 1", "4k2p/8/8/8/8/8/8/4K3 b - - 0 1"]
REJECTED = "position rejected: a pawn on the first or last rank\n"

run = Run(args.binary, "uci\n" + "".join(f"position fen {GOOD}\nposition fen {fen}\ngo depth 1\nisready\n"
                                         for fen in PAWN_ON_END_RANK) + "quit\n", ["--uci"])
check.equal("UCI: refusals", re.findall(r"^info string .*$", run.stdout, re.M),
            ["info string position fen: no legal position; the position stays as it was",
             "info string go: the last position was refused; no search until a position is set up"] *
            len(PAWN_ON_END_RANK))
check.equal("UCI: no move", re.findall(r"^bestmove .*$", run.stdout, re.M), ["bestmove 0000"] * len(PAWN_ON_END_RANK))
check.equal("UCI: standard error", run.stderr, REJECTED * len(PAWN_ON_END_RANK))

setboards = "".join(f"setboard {fen}\n" for fen in PAWN_ON_END_RANK)
refused = "".join(f"{REJECTED}Error (executing command failed): setboard {fen}\n\n" for fen in PAWN_ON_END_RANK)
run = Run(args.binary, f"xboard\nprotover 2\nsetboard {GOOD}\n{setboards}force\na1a8\nping 1\nquit\n")
check.equal("xboard: refusals", run.stderr, refused)
check.true("xboard: the old position's rook still moves", run.stdout.endswith("pong 1\n"), run.stdout[-300:])

run = Run(args.binary, f"setboard {GOOD}\n{setboards}force\na1a8\nquit\n")
check.equal("console: refusals", run.stderr, refused)

with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "pawns.epd")
    with open(path, "w") as f:
        f.write("".join(fen + "\n" for fen in PAWN_ON_END_RANK + [GOOD]))
    run = Run(args.binary, "", ["-f", path, "-t", "search", "--maxdepth", "1"])
check.equal("test file: only the good line searched", re.findall(r"^(\d+) leaf nodes visited\.$", run.stdout, re.M),
            ["15"])
check.equal("test file: refusals", run.stderr,
            (REJECTED + "skipping a test position that cannot be set up\n") * len(PAWN_ON_END_RANK))

check.finish()
