"""Play at a chosen strength: the options in UCI, xboard and on the command
line; the same moves again with the same seed; and at every level, over many
positions, only legal moves and, from 1200 up, no move that lets the other
side mate at once when another move does not. Analysis is never limited."""

import os
import random
import sys

from brim_driver import Checks, Engine, Run, arguments

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from chessref import Position, random_game  # noqa: E402

args = arguments()
check = Checks()

ELO_MIN, ELO_MAX = 600, 2000
LEVELS = list(range(ELO_MIN, ELO_MAX + 1, 200))


# ----------------------------------------------------------------- options

run = Run(args.binary, "uci\nquit\n")
check.true("UCI announces UCI_LimitStrength, off",
           "option name UCI_LimitStrength type check default false\n" in run.stdout, run.stdout)
check.true("UCI announces UCI_Elo over the scale",
           "option name UCI_Elo type spin default %d min %d max %d\n" % (ELO_MAX, ELO_MIN, ELO_MAX) in run.stdout,
           run.stdout)

run = Run(args.binary, "uci\nsetoption name UCI_Elo value 1500\nsetoption name UCI_LimitStrength value true\n"
                       "uci\nquit\n")
check.true("UCI announces the options as set",
           "option name UCI_LimitStrength type check default true\n" in run.stdout and
           "option name UCI_Elo type spin default 1500 min" in run.stdout, run.stdout)

for line, told in [
        ("setoption name UCI_Elo value 599", "UCI_Elo: 599 is no rating from %d to %d" % (ELO_MIN, ELO_MAX)),
        ("setoption name UCI_Elo value 2001", "UCI_Elo: 2001 is no rating from %d to %d" % (ELO_MIN, ELO_MAX)),
        ("setoption name UCI_Elo value strong", "UCI_Elo: strong is no rating from %d to %d" % (ELO_MIN, ELO_MAX)),
        ("setoption name UCI_LimitStrength value yes", "UCI_LimitStrength: yes is neither true nor false")]:
    run = Run(args.binary, "uci\n%s\nisready\nquit\n" % line)
    check.true("refused: " + line, "info string %s\nreadyok\n" % told in run.stdout, run.stdout[-400:])

run = Run(args.binary, "xboard\nprotover 2\nquit\n")
check.true("xboard announces both options",
           'feature option="UCI_LimitStrength -check 0"\n' in run.stdout and
           'feature option="UCI_Elo -spin %d %d %d"\n' % (ELO_MAX, ELO_MIN, ELO_MAX) in run.stdout, run.stdout)
run = Run(args.binary, "xboard\nprotover 2\noption UCI_Elo=1000\noption UCI_LimitStrength=1\nprotover 2\n"
                       "option UCI_Elo=100\noption UCI_LimitStrength=2\nquit\n")
check.true("xboard: the options as set",
           'feature option="UCI_LimitStrength -check 1"\n' in run.stdout and
           'feature option="UCI_Elo -spin 1000 %d %d"\n' % (ELO_MIN, ELO_MAX) in run.stdout, run.stdout)
check.equal("xboard: values out of range refused", (run.stdout + run.stderr).count("Error (executing command failed): option"), 2)

run = Run(args.binary, "quit\n", args=["--elo", "300"])
check.true("--elo out of range: said and ignored",
           "Ignoring --elo 300: the rating is a whole number from %d to %d." % (ELO_MIN, ELO_MAX) in run.stderr,
           run.stderr)

# ------------------------------------------------- the same seed, the same moves

# Positions from varied play: a dialogue of searches, one a position.
rng = random.Random(22)
positions = []
while len(positions) < 40:
    p = random_game(rng, 4, 40)
    if p.legal_moves():
        positions.append(p.fen())


def play(fens, elo, seed, depth=30):
    """The level's move in each position, one search after the other; elo
    None: full strength."""
    e = Engine(args.binary, ["--uci", "--seed", str(seed)])
    if elo is not None:
        e.send("setoption name UCI_LimitStrength value true")
        e.send("setoption name UCI_Elo value %d" % elo)
    moves = []
    for fen in fens:
        e.send("position fen %s" % fen)
        e.send("go depth %d" % depth)
        moves.append(e.wait_for(r"^bestmove (\S+)")[1].group(1))
    e.send("quit")
    e.finish()
    return moves


for elo in (600, 1400):
    first = play(positions[:20], elo, 5)
    check.equal("elo %d: the same seed plays the same moves" % elo, play(positions[:20], elo, 5), first)
    other = play(positions[:20], elo, 6)
    check.true("elo %d: another seed plays other moves somewhere" % elo, other != first, str(first))

# The levels are of different strength: the weakest strays from the full
# strength's choice far more often than 2000 does.
full = play(positions, None, 1, depth=6)
weak = play(positions, 600, 1, depth=6)
strong = play(positions, 2000, 1, depth=6)
agree = [sum(a == b for a, b in zip(full, moves)) for moves in (weak, strong)]
check.true("600 agrees with full strength less often than 2000", agree[0] < agree[1], str(agree))

# ------------------------------------------- legal, and no walking into mate


def mates_at_once(p):
    """True when the side to move has a move that mates."""
    for mv in p.legal_moves():
        q = p.copy()
        q.push(mv)
        if q.in_check() and not q.legal_moves():
            return True
    return False


def allows_mate(fen, mv):
    p = Position(fen)
    p.push(mv)
    return mates_at_once(p)


# Positions where some moves let the other side mate at once and others do not.
traps = []
rng = random.Random(7)
while len(traps) < 25:
    p = random_game(rng, 10, 60)
    moves = p.legal_moves()
    if not moves or mates_at_once(p):
        continue
    fen = p.fen()
    bad = [mv for mv in moves if allows_mate(fen, mv)]
    if bad and len(bad) < len(moves):
        traps.append(fen)

for elo in LEVELS:
    fens = positions + traps
    moves = play(fens, elo, elo, depth=8)
    illegal = [(f, m) for f, m in zip(fens, moves) if m not in Position(f).legal_moves()]
    check.equal("elo %d: every move legal" % elo, illegal, [])
    if elo >= 1200:
        walked = [(f, m) for f, m in zip(traps, moves[len(positions):]) if allows_mate(f, m)]
        check.equal("elo %d: no move into a mate in one" % elo, walked, [])

# ------------------------------------------------ analysis at full strength

run = Run(args.binary, "uci\nsetoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 600\n"
                       "position startpos\ngo infinite\nisready\n", timeout=60)
check.true("go infinite: said once that the analysis is not limited",
           run.stdout.count("info string UCI_LimitStrength holds for play; this analysis runs at full strength\n")
           == 1, run.stdout[-600:])
check.true("go infinite: one line, not the level's choice among several", " multipv " not in run.stdout,
           run.stdout[-600:])

sys.exit(check.finish())
