"""Position texts that do not describe a position a game can reach: a board field
that is not eight ranks of eight squares is refused and the position stays;
an e.p. square with no pawn that can just have passed it is dropped, at the
console, under xboard, in UCI and in test files."""

import os
import re
import tempfile

from brim_driver import Checks, Run, arguments, diagram_from_fen

args = arguments()
check = Checks()

GOOD = "4k3/8/8/8/8/8/8/R3K3 w Q -"
MALFORMED = ["k6/6P1/8/8/8/8/8/6K1 w - -",   # a rank of seven squares
             "k7/8/K7 w - -",                 # three ranks
             "4k4/8/8/8/8/8/8/4K3 w - -",     # a rank of nine squares
             "4k3/8/8/8/8/8/8/8/4K3 w - -"]   # nine ranks
REFUSED = "".join("position rejected: the board is not eight ranks of eight squares\n"
                  f"Error (executing command failed): setboard {fen}\n\n" for fen in MALFORMED)
SETBOARDS = "".join(f"setboard {fen}\n" for fen in MALFORMED)

# Console: each malformed board is refused and the board stays as it was.
run = Run(args.binary, f"setboard {GOOD}\n{SETBOARDS}bd\nquit\n")
out = run.dialogue()
check.equal("console: refusals", run.stderr, REFUSED)
check.equal("console: old position kept", out, "white:" + diagram_from_fen(GOOD) + "white:" * (len(MALFORMED) + 1) +
            diagram_from_fen(GOOD) + "white:")
check.equal("console: status", run.status, 0)

# xboard: the same replies; the rook on a1 of the old position can still move.
run = Run(args.binary, f"xboard\nprotover 2\nsetboard {GOOD}\n{SETBOARDS}force\na1a8\nping 1\nquit\n")
check.equal("xboard: refusals", run.stderr, REFUSED)
check.true("xboard: answered", run.stdout.endswith("pong 1\n"), run.stdout[-200:])
check.equal("xboard: status", run.status, 0)

# Impossible e.p. squares: neither the user nor the engine may capture on them.
LEGAL_WHITE = {"e1e2", "d2d3", "d2d4", "f2f3", "f2f4"}
LEGAL_BLACK = {"e8e7", "d7d6", "d7d5", "f7f6", "f7f5"}
for fen, captures, legal in [("4k3/8/8/8/8/8/3PpP2/4K3 w - e3 0 1", ["d2e3", "f2e3"], LEGAL_WHITE),
                             ("4k3/3pPp2/8/8/8/8/8/4K3 b - e6 0 1", ["d7e6", "f7e6"], LEGAL_BLACK)]:
    moves = "".join(c + "\n" for c in captures)
    run = Run(args.binary, f"setboard {fen}\nforce\n{moves}depth 4\ngo\nquit\n", ["-p"])
    square = "0x24" if " w " in fen else "0x54"
    check.equal(f"{fen}: captures refused", run.stderr,
                f"correcting invalid ep_sq: {square}\n\n" + "".join(f"Illegal move: {c}  \n" for c in captures))
    played = re.findall(r"^\d+\. \.\.\. (\S+)", run.dialogue(), re.M)
    check.true(f"{fen}: engine plays a legal move", len(played) == 1 and played[0] in legal, played)

# UCI: e7 is taken, so the pawn on e5 cannot just have come from there.
BLOCKED = "4k3/4p3/8/3Pp3/8/8/8/4K3 w - e6 0 1"
OPEN = "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1"
run = Run(args.binary, f"uci\nposition fen {BLOCKED}\ngo depth 1\nisready\nposition fen {BLOCKED} moves d5e6\n"
          f"isready\nposition fen {OPEN} moves d5e6\nisready\nquit\n", ["--uci"])
best = re.findall(r"^bestmove (\S+)", run.stdout, re.M)
check.true("uci: bestmove legal", best and best[0] in {"e1d1", "e1f1", "e1d2", "e1e2", "e1f2", "d5d6"}, best)
strings = re.findall(r"^info string .*$", run.stdout, re.M)
check.equal("uci: only the capture on the blocked square is refused", strings,
            ["info string position: move 1 (d5e6) is not legal; the position stays as it was"])

# UCI, a square on the wrong rank for the side to move: dropped as by setboard,
# not a reason to refuse the position.
WRONG_RANK = "4k3/8/8/8/8/8/3PpP2/4K3 w - e3 0 1"
run = Run(args.binary, f"uci\nposition fen {WRONG_RANK}\ngo depth 1\nisready\nposition fen {WRONG_RANK} moves f2e3\n"
          f"isready\nposition fen {WRONG_RANK} moves f2f3\nisready\nquit\n", ["--uci"])
best = re.findall(r"^bestmove (\S+)", run.stdout, re.M)
check.true("uci, wrong rank: bestmove legal", best and best[0] in LEGAL_WHITE, best)
check.equal("uci, wrong rank: only the capture refused", re.findall(r"^info string .*$", run.stdout, re.M),
            ["info string position: move 1 (f2e3) is not legal; the position stays as it was"])

# Test files: leaf counts of the walk to depth 1, and a malformed line skipped.
with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "positions.epd")
    with open(path, "w") as f:
        f.write("4k3/8/8/8/8/8/3PpP2/4K3 w - e3 0 1\nk7/8/K7 w - -\n4k3/3pPp2/8/8/8/8/8/4K3 b - e6\n"
                f"{BLOCKED}\n{OPEN}\n")
    run = Run(args.binary, "", ["-f", path, "-t", "search", "--maxdepth", "1"])
counts = re.findall(r"^(\d+) leaf nodes visited\.$", run.stdout, re.M)
check.equal("test file: leaf counts", counts, ["5", "5", "6", "7"])
check.true("test file: malformed line skipped",
           "position rejected: the board is not eight ranks of eight squares\n"
           "skipping a test position that cannot be set up\n" in run.stderr, run.stderr)
check.equal("test file: status", run.status, 0)

check.finish()
