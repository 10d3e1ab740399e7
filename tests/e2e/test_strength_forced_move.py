"""A limited strength with one legal move answers at once at every level: a
search of two plies gives the move, its line and a reply to ponder on, as at
full strength, in UCI and under xboard. With a choice the level thinks."""

import re

from brim_driver import Checks, Engine, Run, arguments

args = arguments()
check = Checks()

FORCED = "7k/8/8/8/8/8/6q1/K7 w - - 0 1"  # only Ka1-b1
CHOICE = "7k/8/8/8/8/5q2/8/K7 w - - 0 1"  # Ka1-a2, Ka1-b1 and Ka1-b2

UCI_LINE = re.compile(r"^info depth (\d+) .* pv (\S+)", re.M)
XBOARD_LINE = re.compile(r"^ *(\d+)\. +-?\d+ +\d+ +\d+ T\d+ +(\S+)", re.M)


def uci(elo, fen):
    e = Engine(args.binary, ["--uci", "--seed", "5"])
    for line in ("uci", "setoption name UCI_LimitStrength value true", f"setoption name UCI_Elo value {elo}",
                 f"position fen {fen}", "go wtime 6000 btime 6000"):
        e.send(line)
    text = e.wait_for(r"^bestmove .*\n")[0]
    e.send("quit")
    e.finish()
    lines = UCI_LINE.findall(text)
    return (int(lines[-1][0]) if lines else None), re.findall(r"^bestmove .*$", text, re.M)


def xboard(elo, fen):
    run = Run(args.binary, f"xboard\nprotover 2\nnew\npost\noption UCI_LimitStrength=1\noption UCI_Elo={elo}\n"
              f"setboard {fen}\nlevel 0 1 0\ngo\nping 1\nquit\n", ["--seed", "5"])
    lines = XBOARD_LINE.findall(run.stdout)
    moves = re.findall(r"^\d+\. \.\.\. (\S+)", run.stdout, re.M)
    return (int(lines[-1][0]) if lines else None), moves


for elo in (600, 1400, 1800, 1950, 2000):
    depth, best = uci(elo, FORCED)
    check.equal(f"UCI, UCI_Elo {elo}, one legal move: depth of the last line", depth, 2)
    check.equal(f"UCI, UCI_Elo {elo}, one legal move: the answer", best, ["bestmove a1b1 ponder h8g7"])
    depth, moves = xboard(elo, FORCED)
    check.equal(f"xboard, UCI_Elo {elo}, one legal move: depth of the last line", depth, 2)
    check.equal(f"xboard, UCI_Elo {elo}, one legal move: the move", moves, ["a1b1"])

for elo in (1400, 1950):
    depth, best = uci(elo, CHOICE)
    check.true(f"UCI, UCI_Elo {elo}, three legal moves: searched deeper", depth is not None and depth > 2, depth)
    check.true(f"UCI, UCI_Elo {elo}, three legal moves: a move", len(best) == 1, best)

check.finish()
