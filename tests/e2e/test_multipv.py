"""Several lines at once (MultiPV) in UCI, xboard and at the console, and the
root moves an xboard analysis excludes: the lines of each depth together,
numbered, distinct and best first; fewer lines when there are fewer moves;
bestmove the first line's move; exclude/include in analysis; a change of the
number of lines while analysing; MultiPV 1 as the single-line search."""

import re

from brim_driver import Checks, Engine, Run, arguments

args = arguments()
check = Checks()

MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"       # Ra8# and king moves
TWO_MOVES = "7k/8/8/8/8/8/8/K6R b - - 0 1"             # Kg8 and Kg7 only
ONE_MOVE = "k7/8/8/8/8/8/8/1R5K b - - 0 1"             # Ka7 only
MATE_IN_TWO = "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1"  # dm 2, Qg6

INFO = re.compile(r"^info depth (\d+) seldepth (\d+)(?: multipv (\d+))? score (cp|mate) (-?\d+)"
                  r"( lowerbound| upperbound)? nodes (\d+) nps \d+ time \d+(?: pv (.*))?$")


def uci_value(kind, n):
    """A score to order by: mates above every centipawn value, the nearer the higher."""
    n = int(n)
    if kind == "mate":
        return 100000 - n if n > 0 else -100000 - n
    return n


def uci_search(lines, fen, depth):
    """Runs the UCI lines, then a search of fen to depth; returns its info lines
    (parsed) and bestmove word."""
    run = Run(args.binary, "uci\n" + "".join(l + "\n" for l in lines) +
              "position fen %s\ngo depth %d\nisready\nquit\n" % (fen, depth))
    out = run.stdout
    infos = [INFO.match(l) for l in out.splitlines() if l.startswith("info depth")]
    check.true("every info line in the protocol's form", all(infos), out[-2000:])
    best = re.search(r"^bestmove (\S+)", out, re.M)
    return [m for m in infos if m], best.group(1) if best else None, out


def uci_blocks(infos):
    """The lines by depth, in the order sent: {depth: [(multipv, value, first move)]}."""
    blocks = {}
    for m in infos:
        pv = (m.group(8) or "").split()
        blocks.setdefault(int(m.group(1)), []).append(
            (int(m.group(3)) if m.group(3) else 0, uci_value(m.group(4), m.group(5)), pv[0] if pv else None))
    return blocks


def check_uci_blocks(what, infos, best, count, depth):
    blocks = uci_blocks(infos)
    check.equal(what + ": depths reported", sorted(blocks), list(range(1, depth + 1)))
    for d, lines in sorted(blocks.items()):
        check.equal("%s: depth %d numbered 1..%d" % (what, d, count), [l[0] for l in lines], list(range(1, count + 1)))
        moves = [l[2] for l in lines]
        check.true("%s: depth %d lines distinct" % (what, d), len(set(moves)) == len(moves) and None not in moves,
                   str(lines))
        values = [l[1] for l in lines]
        check.true("%s: depth %d best first" % (what, d), values == sorted(values, reverse=True), str(lines))
    check.equal(what + ": bestmove is line 1's move", best, blocks[depth][0][2] if depth in blocks else None)


# --------------------------------------------------------------------- UCI

infos, best, out = uci_search(["setoption name MultiPV value 3"], MATE_IN_ONE, 4)
check_uci_blocks("mate in one, 3 lines", infos, best, 3, 4)
last = [m for m in infos if int(m.group(1)) == 4]
check.equal("mate in one: line 1 mates", (last[0].group(4), last[0].group(5), last[0].group(8)), ("mate", "1", "a1a8"))
check.true("mate in one: lines 2 and 3 do not", all(m.group(4) == "cp" for m in last[1:]), out[-1500:])
check.equal("mate in one: the same nodes in one depth's lines", len({m.group(7) for m in last}), 1)

infos, best, out = uci_search(["setoption name MultiPV value 3"], MATE_IN_TWO, 4)
check_uci_blocks("mate in two, 3 lines", infos, best, 3, 4)
last = [m for m in infos if int(m.group(1)) == 4]
check.equal("mate in two: line 1 mates in 2", (last[0].group(4), last[0].group(5)), ("mate", "2"))
check.equal("mate in two: bestmove", best, "g3g6")

infos, best, out = uci_search(["setoption name MultiPV value 3"], TWO_MOVES, 3)
check_uci_blocks("two legal moves, 3 asked", infos, best, 2, 3)
check.equal("two legal moves: the moves", sorted(m.group(8).split()[0] for m in infos if m.group(1) == "3"),
            ["h8g7", "h8g8"])

infos, best, out = uci_search(["setoption name MultiPV value 5"], ONE_MOVE, 3)
check_uci_blocks("one legal move, 5 asked", infos, best, 1, 3)
check.equal("one legal move: bestmove", best, "a8a7")

infos, best, out = uci_search(["setoption name MultiPV value 32"], "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 2)
check_uci_blocks("bare kings, 32 asked", infos, best, 5, 2)

# MultiPV 1, set back: the single-line search's lines, which name no number.
infos, best, out = uci_search(["setoption name MultiPV value 4", "setoption name MultiPV value 1"], MATE_IN_ONE, 3)
check.true("MultiPV 1: no multipv numbers", infos and all(m.group(3) is None for m in infos), out[-1500:])
check.equal("MultiPV 1: bestmove", best, "a1a8")

# Bad values are told and change nothing.
run = Run(args.binary, "uci\nsetoption name MultiPV value 2\nsetoption name MultiPV value 0\n"
          "setoption name MultiPV value 33\nsetoption name multipv value two\nuci\nquit\n")
for bad in ["0", "33", "two"]:
    check.true("MultiPV %s refused" % bad,
               "info string MultiPV: %s is no number of lines from 1 to 32\n" % bad in run.stdout, run.stdout[-1500:])
check.true("the refused values left 2", run.stdout.count("option name MultiPV type spin default 2 min 1 max 32\n") == 1,
           run.stdout[-1500:])

# A change between two searches, and "stop" in the middle of one: bestmove is
# the first line of the last report, or the move of a line sent after it.
e = Engine(args.binary)
e.send("uci")
e.wait_for(r"^uciok")
e.send("setoption name MultiPV value 2")
e.send("position startpos")
e.send("go depth 3")
part, _ = e.wait_for(r"^bestmove \S+")
check.equal("startpos, 2 lines: numbers", [m.group(3) for m in map(INFO.match, part.splitlines()) if m],
            ["1", "2"] * 3)
e.send("setoption name MultiPV value 3")
e.send("go infinite")
# The whole search's lines: "stop" may come before another line does.
before, _ = e.wait_for(r"^info depth 4 seldepth \d+ multipv 3 .*$")
e.send("stop")
part, m = e.wait_for(r"^bestmove (\S+)")
part = before + part
lines = [INFO.match(l) for l in part.splitlines() if l.startswith("info depth")]
firsts = [x.group(8).split()[0] for x in lines if x and x.group(3) in (None, "1")]
check.true("stopped: bestmove as the last first line", firsts and firsts[-1] == m.group(1), part[-1500:])
e.send("quit")
status, err, log = e.finish()
check.equal("UCI dialogue status", status, 0)

# ------------------------------------------------------------------ xboard

XLINE = re.compile(r"^ +(\d+)(.) +(-?\d+) +\d+ +\d+ T\d+ (.*)$")


def xboard_blocks(text):
    """{depth: [(marker, score, first move)]} of the thinking lines in text."""
    blocks = {}
    for line in text.splitlines():
        m = XLINE.match(line)
        if m:
            blocks.setdefault(int(m.group(1)), []).append((m.group(2), int(m.group(3)), m.group(4).split()[0]))
    return blocks


def check_xboard_block(what, lines, count):
    check.equal(what + ": lines", len(lines), count)
    check.true(what + ": all '.' lines", all(l[0] == "." for l in lines), str(lines))
    moves = [l[2] for l in lines]
    check.true(what + ": distinct", len(set(moves)) == len(moves), str(lines))
    check.true(what + ": best first", [l[1] for l in lines] == sorted((l[1] for l in lines), reverse=True), str(lines))
    return moves


def three_lines(depth, count):
    return r"(?:^ +%d\. .*\n){%d}" % (depth, count)


x = Engine(args.binary)
x.send("xboard")
x.send("protover 2")
x.wait_for(r"^feature .*done=1")
for line in ["option MultiPV=3", "setboard " + MATE_IN_ONE, "sd 3", "post", "analyze"]:
    x.send(line)
part, _ = x.wait_for(three_lines(3, 3))
blocks = xboard_blocks(part)
for d in (1, 2, 3):
    moves = check_xboard_block("analysis, 3 lines, depth %d" % d, blocks.get(d, []), 3)
check.equal("analysis: the mate first at depth 3", (blocks[3][0][1], blocks[3][0][2]), (29999, "a1a8"))

x.send("exclude a1a8")
part, _ = x.wait_for(three_lines(3, 3))
blocks = xboard_blocks(part)
moves = check_xboard_block("a1a8 excluded", blocks.get(3, []), 3)
check.true("a1a8 excluded: not shown", all("a1a8" not in [l[2] for l in b] for b in blocks.values()), part)

x.send("exclude all")
x.send("include g1f2")
part, _ = x.wait_for(three_lines(3, 1))
x.send("ping 1")
part2, _ = x.wait_for(r"^pong 1")
blocks = xboard_blocks(part + part2)
check.true("only g1f2 included: its lines alone",
           blocks and all([l[2] for l in b] == ["g1f2"] for b in blocks.values()), part + part2)

x.send("include all")
part, _ = x.wait_for(three_lines(3, 3))
check.equal("all included again: the mate first", xboard_blocks(part)[3][0][2], "a1a8")

# A change of the number of lines while analysing starts the analysis again with it.
x.send("option MultiPV=1")
x.send("ping 2")
part, _ = x.wait_for(r"^pong 2")
blocks = xboard_blocks(part)
check.true("MultiPV 1 while analysing: one line per depth, its own markers",
           blocks and all(len([l for l in b if l[0] == "."]) == 1 for b in blocks.values()), part)
x.send("option MultiPV=2")
part, _ = x.wait_for(three_lines(3, 2))
check.equal("MultiPV 2 while analysing: two lines at depth 3", len(xboard_blocks(part)[3]), 2)

# An exclusion belongs to its position: a move and its take-back forget it.
x.send("exclude a1a8")
x.wait_for(three_lines(3, 2))
x.send("a1a2")
x.wait_for(three_lines(3, 2))
x.send("undo")
part, _ = x.wait_for(three_lines(3, 2))
check.equal("after a move and undo: a1a8 back", xboard_blocks(part)[3][0][2], "a1a8")

x.send("exclude z9z9")
x.send("exit")
x.send("exclude a1a8")
x.send("include all")
x.send("option Foo=1")
x.send("option MultiPV=0")
x.send("quit")
x.rest()
status, err, log = x.finish()
check.equal("xboard status", status, 0)
for text in ["Error (executing command failed): exclude z9z9\n", "Error (command not legal now): exclude\n",
             "Error (command not legal now): include\n", "Error (executing command failed): option Foo=1\n",
             "Error (executing command failed): option MultiPV=0\n"]:
    check.true("xboard error reply " + text.strip(), text in err, err)

# The protocol words are matched whole: the console's abbreviations stay.
run = Run(args.binary, "ex\nop\ninc\nquit\n")
check.true("'ex' is still exit", "Error (command not legal now): exit\n" in run.stderr, run.stderr)
check.true("'op' and 'inc' still unknown",
           "Error (unknown command): op\n" in run.stderr and "Error (unknown command): inc\n" in run.stderr, run.stderr)

# ----------------------------------------------------------------- console

CLINE = re.compile(r"^(?:white:|black:)* ?(\d+)(.) +(-?\d+\.\d\d|-?MAT\d{3}) +\S+ +\d+ +(.*)$")
run = Run(args.binary, "setboard %s\ndepth 3\npost\neasy\ngo\nquit\n" % MATE_IN_ONE, args=["--multipv", "2"])
lines = [CLINE.match(l) for l in run.dialogue().splitlines()]
lines = [m for m in lines if m]
check.equal("console, 2 lines: depths and markers", [(m.group(1), m.group(2)) for m in lines],
            [("1", "."), ("1", "."), ("2", "."), ("2", "."), ("3", "."), ("3", ".")])
check.equal("console: the mate first at depth 3", (lines[4].group(3), lines[4].group(4).split()[0]),
            ("MAT001", "a1a8"))
check.true("console: the move played", "1. ... a1a8" in run.stdout, run.stdout[-800:])
run = Run(args.binary, "quit\n", args=["--multipv", "0"])
check.true("--multipv 0 refused",
           "Ignoring --multipv 0: the number of lines is a whole number from 1 to 32.\n" in run.stderr, run.stderr)

check.finish()
