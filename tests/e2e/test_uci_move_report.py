"""UCI: every bestmove after a search comes right after an info line that
reports the move played (depth, score, nodes, time and a pv starting with the
move), also when the search ends by a ponderhit, a stop or its clock; the
lines a ponder search sent before the ponderhit do not count, since for the
GUI they belong to the ponder search. When the line holds only the move, the
table's move for the position after it serves as the ponder move."""

import os
import re
import sys

from brim_driver import Checks, Engine, arguments

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from chessref import Position  # noqa: E402

MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8"
REPORT = re.compile(r"^info depth \d+ seldepth \d+ score (cp -?\d+|mate -?\d+)( lowerbound| upperbound)? "
                    r"nodes \d+ nps \d+ time \d+ pv (.+)$")

checks = Checks()


def settle(e):
    """isready: its readyok comes after every line sent before it."""
    e.send("isready")
    e.wait_for(r"^readyok$")


def check_end(name, e, fen, want_ponder):
    """Reads to the bestmove; checks the line just before it and the moves."""
    _, m = e.wait_for(r"^bestmove (\S+)(?: ponder (\S+))?$")
    lines = e.text[:m.start()].splitlines()
    before = lines[-1] if lines else "(nothing)"
    r = REPORT.match(before)
    checks.true(name + ": an info line reports the move right before the bestmove", r is not None,
                "%r before %r" % (before, m.group(0)))
    pos = Position(fen)
    best, reply = m.group(1), m.group(2)
    checks.true(name + ": bestmove legal", best in pos.legal_moves(), m.group(0))
    if r is not None:
        pv = r.group(3).split()
        checks.equal(name + ": the reported line starts with the move", pv[0], best)
        p = pos.copy()
        for mv in pv:
            if mv not in p.legal_moves():
                checks.true(name + ": reported line legal", False, before)
                break
            p.push(mv)
    if best in pos.legal_moves():
        pos.push(best)
        if reply is not None:
            checks.true(name + ": ponder move legal", reply in pos.legal_moves(), m.group(0))
    if want_ponder:
        checks.true(name + ": a ponder move", reply is not None, m.group(0))


def new_engine():
    e = Engine(BINARY, ["--book", "off"])
    e.send("uci")
    e.wait_for(r"^uciok$")
    return e


def ponder_hit_after_its_depth():
    # The ponder search has run to its depth and waits: the ponderhit ends it at once.
    e = new_engine()
    e.send("position fen " + MIDDLEGAME)
    e.send("go ponder depth 3")
    settle(e)
    e.send("ponderhit")
    check_end("ponderhit after the depth", e, MIDDLEGAME, False)
    e.send("quit")
    e.finish()


def ponder_hit_on_the_clock():
    e = new_engine()
    e.send("position fen " + MIDDLEGAME)
    e.send("go ponder wtime 2000 btime 2000")
    e.wait_for(r"^info depth 4 ")
    settle(e)
    e.send("ponderhit")
    check_end("ponderhit on the clock", e, MIDDLEGAME, False)
    e.send("quit")
    e.finish()


def stopped(go, after):
    e = new_engine()
    e.send("position fen " + MIDDLEGAME)
    e.send(go)
    e.wait_for(after)
    e.send("stop")
    check_end("stop during " + go, e, MIDDLEGAME, False)
    e.send("quit")
    e.finish()


def clock_ends_it():
    e = new_engine()
    e.send("position fen " + MIDDLEGAME)
    e.send("go wtime 300 btime 300")
    check_end("the clock ends it", e, MIDDLEGAME, False)
    e.send("quit")
    e.finish()


def table_ponder_move():
    # Searched again, the root's line is the table's move alone: the table's
    # move for the position after it is the ponder move.
    e = new_engine()
    e.send("position fen " + MIDDLEGAME)
    e.send("go depth 4")
    check_end("first search", e, MIDDLEGAME, True)
    e.send("go depth 4")
    part, _ = e.wait_for(r"^info depth 4 .*$")
    checks.true("second search: the line holds only the move", re.search(r" pv \S+$", part.rstrip("\n")) is not None,
                part)
    check_end("second search", e, MIDDLEGAME, True)
    e.send("quit")
    e.finish()


def main():
    global BINARY
    BINARY = arguments().binary
    ponder_hit_after_its_depth()
    ponder_hit_on_the_clock()
    stopped("go infinite", r"^info depth 5 ")
    stopped("go wtime 100000 btime 100000", r"^info depth 4 ")
    clock_ends_it()
    table_ponder_move()
    checks.finish()


if __name__ == "__main__":
    main()
