"""Clock answers as an interface counts them: the last move before a time
control comes within the clock (UCI "movestogo 1", xboard "level 1 ..."), a
clock of almost nothing still gets a legal move, xboard's "st" takes decimal
seconds and its "sd" limits the depth."""

import itertools
import re
import time

from brim_driver import Checks, Engine, arguments

args = arguments()
check = Checks()

# The last move of a control on a clock of this many milliseconds. The bound is
# the clock itself, from sending go to reading the move: the engine keeps a
# reserve for the interface's lag and its own overshoot, and the reserve of a
# few seconds' clock is what leaves room for a loaded machine.
CLOCK_MS = 4000
START_MOVES = {f + "2" + f + r for f in "abcdefgh" for r in "34"} | {"b1a3", "b1c3", "g1f3", "g1h3"}
BESTMOVE = r"^bestmove (\S+)(?: ponder (\S+))?$"
XBOARD_MOVE = r"^1\. \.\.\. ([a-h][1-8][a-h][1-8][qrbn]?) +$"


def uci_engine():
    engine = Engine(args.binary, ["--uci"])
    engine.send("uci")
    engine.wait_for(r"^uciok$")
    return engine


def uci_answer(engine, go):
    """The move of go from the start position and the wall-clock seconds it took."""
    engine.send("position startpos")
    engine.send("isready")
    engine.wait_for(r"^readyok$")
    sent = time.monotonic()
    engine.send(go)
    _, m = engine.wait_for(BESTMOVE)
    return m.group(1), time.monotonic() - sent


def xboard_engine():
    engine = Engine(args.binary, ["-x"])
    for line in ["xboard", "protover 2"]:
        engine.send(line)
    return engine


PINGS = itertools.count(1)


def xboard_answer(engine, setup):
    """The engine's move with White after new and setup, and the seconds it took."""
    ping = next(PINGS)
    for line in ["new", "easy", *setup, "ping %d" % ping]:
        engine.send(line)
    engine.wait_for(r"^pong %d$" % ping)
    sent = time.monotonic()
    engine.send("go")
    out, m = engine.wait_for(XBOARD_MOVE)
    return out, m.group(1), time.monotonic() - sent


def close(engine, what):
    engine.send("quit")
    status, err, _ = engine.finish()
    check.equal(what + ": status", status, 0)
    check.equal(what + ": stderr", err, "")


# --- the last move before the control: within the clock
engine = uci_engine()
move, took = uci_answer(engine, "go wtime %d btime %d movestogo 1" % (CLOCK_MS, CLOCK_MS))
check.true("uci, last move of the control: a legal move", move in START_MOVES, move)
check.true("uci, last move of the control: within the clock", took < CLOCK_MS / 1000.0,
           "took %.3f s of a clock of %.3f s" % (took, CLOCK_MS / 1000.0))
# A clock of almost nothing, or nothing, still gets a legal move.
for ms in [300, 50, 10, 0]:
    move, took = uci_answer(engine, "go wtime %d btime %d movestogo 1" % (ms, ms))
    check.true("uci, %d ms left: a legal move" % ms, move in START_MOVES, move)
move, took = uci_answer(engine, "go wtime 50 btime 50 winc 2000 binc 2000")
check.true("uci, an increment beyond the clock: a legal move", move in START_MOVES, move)
close(engine, "uci")

engine = xboard_engine()
hundredths = CLOCK_MS // 10
out, move, took = xboard_answer(engine, ["level 1 0:%02d 0" % (CLOCK_MS // 1000), "time %d" % hundredths,
                                         "otim %d" % hundredths])
check.true("xboard, last move of the control: a legal move", move in START_MOVES, move)
check.true("xboard, last move of the control: within the clock", took < CLOCK_MS / 1000.0,
           "took %.3f s of a clock of %.3f s" % (took, CLOCK_MS / 1000.0))
for left in [30, 5, 1, 0]:
    out, move, took = xboard_answer(engine, ["level 1 0:01 0", "time %d" % left, "otim 100"])
    check.true("xboard, %d/100 s left: a legal move" % left, move in START_MOVES, move)

# --- st with a fraction: thinks that long, not nothing. A lower bound only,
# which the engine's own clock guarantees: the budget is spent in wall-clock
# time and processor time alike.
out, move, took = xboard_answer(engine, ["nopost", "st 0.3"])
check.true("st 0.3: a legal move", move in START_MOVES, move)
check.true("st 0.3: about three tenths of a second", took >= 0.2, "took %.3f s" % took)

# --- sd: the depth limit. The search stops at that depth, long before the
# time per move it would otherwise think.
out, move, took = xboard_answer(engine, ["post", "st 20", "sd 3"])
depths = [int(d) for d in re.findall(r"^ *(\d+)[&.+\-i] ", out, re.M)]
check.true("sd 3: searched", depths != [], out)
check.equal("sd 3: the deepest iteration", max(depths, default=0), 3)
check.true("sd 3: a legal move", move in START_MOVES, move)
close(engine, "xboard")

check.finish()
