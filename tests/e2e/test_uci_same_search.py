"""A fixed-depth "go depth N" in UCI mode is the search an xboard game runs at
that depth: the same move, the same score (in UCI's mate distance where it is a
mate) and the same node count in the last iteration."""

import re

from brim_driver import Checks, Run, arguments

args = arguments()
check = Checks()

MIDDLE_GAME = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
# (what, UCI position, the same position set up in xboard mode, depth)
CASES = [
    ("start position", "position startpos", [], 5),
    ("after three moves", "position startpos moves e2e4 e7e5 g1f3", ["e2e4", "e7e5", "g1f3"], 5),
    ("middle game", "position fen " + MIDDLE_GAME, ["setboard " + MIDDLE_GAME], 5),
    ("castled, Black to move", "position fen " + MIDDLE_GAME + " moves e1g1",
     ["setboard " + MIDDLE_GAME, "e1g1"], 5),
    ("pawn ending with a promotion", "position fen 8/3P1k2/8/8/8/8/5K2/8 w - - 0 1",
     ["setboard 8/3P1k2/8/8/8/8/5K2/8 w - - 0 1"], 6),
    ("mate in one", "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
     ["setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"], 4),
    ("mated in one", "position fen k7/8/1K6/8/8/8/8/7R b - - 0 1", ["setboard k7/8/1K6/8/8/8/8/7R b - - 0 1"], 4),
]

XBOARD_LINE = re.compile(r"^ *(\d+)\. +(-?\d+) +\d+ +(\d+) T\d+ ")
XBOARD_MOVE = re.compile(r"^\d+\. \.\.\. ([a-h][1-8][a-h][1-8][qrbn]?) +$")
UCI_LINE = re.compile(r"^info depth (\d+) seldepth \d+ score (cp|mate) (-?\d+) nodes (\d+) ")
UCI_MOVE = re.compile(r"^bestmove (\S+)")
MATE_SCORE = 30000
MATE_BOUND = 29800


def in_uci_terms(score):
    """The engine's score as a UCI score: centipawns, or a mate distance in moves."""
    if score > MATE_BOUND:
        return ("mate", (MATE_SCORE - score + 1) // 2)
    if score < -MATE_BOUND:
        return ("mate", -((MATE_SCORE + score + 1) // 2))
    return ("cp", score)


def last_iteration(output, line, move):
    """The match of line for the last thinking line before the move, and the
    move (move's first group); None for what is missing."""
    last = None
    for text in output.splitlines():
        if line.match(text):
            last = line.match(text)
        elif move.match(text):
            return last, move.match(text).group(1)
    return last, None


def xboard_search(setup, depth):
    lines = ["xboard", "protover 2", "new", "easy", "force", *setup, "depth %d" % depth, "go", "quit"]
    run = Run(args.binary, "\n".join(lines) + "\n")
    last, move = last_iteration(run.stdout, XBOARD_LINE, XBOARD_MOVE)
    if last is None or move is None:
        return None, run.stdout
    return (int(last.group(1)), in_uci_terms(int(last.group(2))), int(last.group(3)), move), run.stdout


def uci_search(position, depth):
    lines = ["uci", "ucinewgame", position, "go depth %d" % depth, "quit"]
    run = Run(args.binary, "\n".join(lines) + "\n", ["--uci"])
    last, move = last_iteration(run.stdout, UCI_LINE, UCI_MOVE)
    if last is None or move is None:
        return None, run.stdout
    return (int(last.group(1)), (last.group(2), int(last.group(3))), int(last.group(4)), move), run.stdout


for what, position, setup, depth in CASES:
    xboard, xboard_out = xboard_search(setup, depth)
    uci, uci_out = uci_search(position, depth)
    check.true(what + ": xboard search found", xboard is not None, xboard_out[-1500:])
    check.true(what + ": UCI search found", uci is not None, uci_out[-1500:])
    if xboard is None or uci is None:
        continue
    check.equal(what + ": depth of the last iteration", uci[0], depth)
    check.equal(what + ": (depth, score, nodes, move) in UCI and xboard mode", uci, xboard)

check.finish()
