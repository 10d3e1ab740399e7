"""UCI's limits beyond the clock and the depth: "go searchmoves" (the root
chooses among the moves named; illegal ones are told and left out, repeats
count once, none left means every move), "go nodes" (the search stops within
1 % or 2000 nodes of its limit, whichever is larger, and its last info line
gives the nodes counted) and "go mate" (the search ends at the first iteration
that finds a mate in that many moves or fewer); each with the others and with
movetime and depth."""

import os
import re
import sys

from brim_driver import SKIP, Checks, Engine, arguments

args = arguments()
check = Checks()

BESTMOVE = r"^bestmove (\S+)(?: ponder (\S+))?$"
INFO = re.compile(r"^info depth (\d+) seldepth \d+ score (cp -?\d+|mate -?\d+)( lowerbound| upperbound)? "
                  r"nodes (\d+) nps \d+ time \d+(?: pv (.*))?$")
START_MOVES = {f + "2" + f + r for f in "abcdefgh" for r in "34"} | {"b1a3", "b1c3", "g1f3", "g1h3"}
MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"
PROMOTION = "8/4P3/8/8/8/k7/8/K7 w - - 0 1"
MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8"
ENDGAME = "8/5pk1/6p1/3P4/2K5/8/5PP1/8 w - - 0 1"


def uci_engine():
    engine = Engine(args.binary, ["--uci"])
    engine.send("uci")
    engine.wait_for(r"^uciok$")
    return engine


def search(engine, position, go):
    """A fresh search (tables cleared) of go from position: its lines up to
    and with the bestmove, and the bestmove's match."""
    engine.send("ucinewgame")
    engine.send("position " + position)
    engine.send(go)
    out, m = engine.wait_for(BESTMOVE)
    return out.strip().splitlines(), m


def told(lines):
    return [line for line in lines if line.startswith("info string ")]


def infos(lines):
    return [INFO.match(line) for line in lines if INFO.match(line)]


def first_moves(lines):
    return {m.group(5).split()[0] for m in infos(lines) if m.group(5)}


engine = uci_engine()

# --- searchmoves ---------------------------------------------------------------

searchmoves_cases = [
    # position, go, what is told, the moves the search may show and play
    ("startpos", "go depth 4 searchmoves e2e4 e2e4 h2h5 d2d4 d2d4",
     ["info string go: searchmoves: h2h5 is not legal here; left out"], {"e2e4", "d2d4"}),
    # The mate in one is not among them.
    ("fen " + MATE_IN_ONE, "go depth 4 searchmoves g1f1 a1b1", [], {"g1f1", "a1b1"}),
    # The promotion named is the one searched; a pawn reaching the last rank
    # without its piece is no move.
    ("fen " + PROMOTION, "go depth 4 searchmoves e7e8n e7e8",
     ["info string go: searchmoves: e7e8 is not legal here; left out"], {"e7e8n"}),
    ("startpos", "go depth 3 searchmoves a2a5 e7e5",
     ["info string go: searchmoves: a2a5 is not legal here; left out",
      "info string go: searchmoves: e7e5 is not legal here; left out",
      "info string go: searchmoves: no legal move named; the search takes every move"], START_MOVES),
    # Stopped before it has a line, the search still plays one of them.
    ("startpos", "go nodes 1 searchmoves h2h3", [], {"h2h3"}),
    ("fen " + MIDDLEGAME, "go movetime 300 searchmoves a2a3 h2h3", [], {"a2a3", "h2h3"}),
]
for position, go, expected_told, allowed in searchmoves_cases:
    lines, m = search(engine, position, go)
    check.equal(go + ": told", told(lines), expected_told)
    check.true(go + ": the lines start with the moves named", first_moves(lines) <= allowed, lines)
    check.true(go + ": bestmove among them", m.group(1) in allowed, m.group(0))

# Without searchmoves the same searches play what the root likes best.
lines, m = search(engine, "fen " + MATE_IN_ONE, "go depth 4")
check.equal("no searchmoves: the mate", m.group(1), "a1a8")
lines, m = search(engine, "fen " + PROMOTION, "go depth 4")
check.equal("no searchmoves: the queen", m.group(1), "e7e8q")

# --- nodes -----------------------------------------------------------------------

def allowance(limit):
    return max(limit // 100, 2000)


for position in ("startpos", "fen " + MIDDLEGAME, "fen " + ENDGAME, "fen " + MATE_IN_ONE.replace(" w ", " b ")):
    for limit in (1, 700, 5000, 40000, 250000, 600000):
        go = "go nodes %d" % limit
        lines, m = search(engine, position, go)
        what = "%s from %s" % (go, position)
        found = infos(lines)
        check.true(what + ": an info line before the bestmove", found and INFO.match(lines[-2]), lines[-3:])
        if not found:
            continue
        counted = int(found[-1].group(4))
        check.true(what + ": stopped within its bound",
                   limit <= counted <= limit + allowance(limit), "counted %d" % counted)
        check.true(what + ": a move", m.group(1) != "0000", m.group(0))

# Another limit that comes first ends the search.
lines, m = search(engine, "startpos", "go nodes 100000000 depth 3")
check.equal("nodes with depth: the depth ends it", int(infos(lines)[-1].group(1)), 3)
lines, m = search(engine, "startpos", "go depth 30 nodes 3000")
counted = int(infos(lines)[-1].group(4))
check.true("depth with nodes: the nodes end it", 3000 <= counted <= 3000 + allowance(3000), counted)
lines, m = search(engine, "fen " + MIDDLEGAME, "go nodes 2000000000 movetime 200")
check.true("nodes with movetime: the time ends it", m.group(1) != "0000", m.group(0))
lines, m = search(engine, "fen " + MIDDLEGAME, "go movetime 600000 nodes 20000")
counted = int(infos(lines)[-1].group(4))
check.true("movetime with nodes: the nodes end it", 20000 <= counted <= 20000 + allowance(20000), counted)

# "go infinite" with a node limit still waits for "stop" before its bestmove.
engine.send("ucinewgame")
engine.send("position startpos")
engine.send("go infinite nodes 3000")
engine.send("isready")
out, _ = engine.wait_for(r"^readyok$")
check.true("infinite nodes: no bestmove before stop", "bestmove" not in out, out)
engine.send("stop")
out, m = engine.wait_for(BESTMOVE)
counted = int(infos((out).strip().splitlines())[-1].group(4)) if infos(out.strip().splitlines()) else None
check.true("infinite nodes: stopped within its bound",
           counted is not None and 3000 <= counted <= 3000 + allowance(3000), out)

# Bad values are told and leave the rest of the go as it is.
lines, m = search(engine, "startpos", "go depth 2 nodes 0 nodes -5 nodes many mate 0 mate")
check.equal("bad values: told", told(lines),
            ["info string go: nodes below 1 ignored", "info string go: nodes below 1 ignored",
             "info string go: nodes needs a number; ignored", "info string go: unknown word many ignored",
             "info string go: mate below 1 ignored", "info string go: mate needs a number; ignored"])
check.equal("bad values: the depth holds", int(infos(lines)[-1].group(1)), 2)

# --- mate ------------------------------------------------------------------------

def mate_moves(match):
    score = match.group(2)
    return int(score.split()[1]) if score.startswith("mate ") else None


# No mate in reach: another limit ends the search.
lines, m = search(engine, "startpos", "go mate 1 depth 3")
check.equal("mate with depth: the depth ends it", int(infos(lines)[-1].group(1)), 3)
lines, m = search(engine, "startpos", "go mate 2 movetime 200")
check.true("mate with movetime: the time ends it", m.group(1) in START_MOVES, m.group(0))
# Only the moves named may give the mate; the mate is found among them.
lines, m = search(engine, "fen " + MATE_IN_ONE, "go mate 1 depth 5 searchmoves g1f1 a1b1")
check.true("mate with searchmoves: no mate among them", m.group(1) in {"g1f1", "a1b1"}, m.group(0))
check.equal("mate with searchmoves: the depth ends it", int(infos(lines)[-1].group(1)), 5)
lines, m = search(engine, "fen " + MATE_IN_ONE, "go mate 1 searchmoves g1f1 a1a8")
check.equal("mate with searchmoves: the mate", (m.group(1), mate_moves(infos(lines)[-1])), ("a1a8", 1))

mates_path = os.path.join(args.shared, "epd", "mates.epd")
if not os.path.exists(mates_path):
    print("no", mates_path, "- the mate problems are skipped")
    engine.send("quit")
    engine.finish()
    if not check.failures:
        sys.exit(SKIP)
    check.finish()

problems = []
with open(mates_path) as f:
    for line in f:
        dm = re.search(r"\bdm (\d+);", line)
        if line.startswith("#") or not dm:
            continue
        problems.append((" ".join(line.split()[:4]) + " 0 1", int(dm.group(1))))
check.true("mate problems read", len(problems) >= 10, len(problems))

for fen, n in problems:
    what = "go mate %d on %s" % (n, fen)
    lines, m = search(engine, "fen " + fen, "go mate %d" % n)
    last = infos(lines)[-1]
    found = mate_moves(last)
    check.true(what + ": a mate in %d or fewer" % n, found is not None and 1 <= found <= n, lines[-2])
    check.true(what + ": the bestmove heads its line", last.group(5) and last.group(5).split()[0] == m.group(1),
               lines[-2:])
    # It stopped at the first depth that sees the mate: a search of one ply
    # less does not see it, a search of that depth sees the same.
    depth = int(last.group(1))
    lines, m2 = search(engine, "fen " + fen, "go depth %d" % depth)
    check.equal(what + ": as the search of its depth", (m2.group(1), mate_moves(infos(lines)[-1])), (m.group(1), found))
    if depth > 1:
        lines, _ = search(engine, "fen " + fen, "go depth %d" % (depth - 1))
        shallower = mate_moves(infos(lines)[-1])
        check.true(what + ": not seen a ply less deep", shallower is None or shallower > n, lines[-2])

engine.send("quit")
engine.finish()
check.finish()
