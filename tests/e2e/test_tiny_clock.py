"""A long sudden-death game on a tiny clock, as an interface runs it: before each
move the engine gets "time" and "otim" with what is left on the clocks, which
count down by the wall-clock time each reply really took, plus what the
interface itself takes of each move (xboard animates the move before it reads
the reply). Every reply must come within the budget the engine was given (a
share of what is left), also once the clock has run down to almost nothing or
below it."""

import re
import sys
import time

from brim_driver import Checks, Engine, arguments

args = arguments()
check = Checks()

START = 200       # 1/100 s on each clock: two seconds for all the games
PLIES = 160
# Pipe, scheduling and the first iteration, which always completes.
SLACK_MS = 40
# The interface's own share of every move, charged to the engine's clock.
INTERFACE_MS = 30

engine = Engine(args.binary, ["-x"])
for line in ["xboard", "protover 2", "new", "easy", "nopost", "level 0 0:05 0", "ping 1"]:
    engine.send(line)
engine.wait_for(r"^pong 1$")  # start-up is over: the clocks start now
clocks = [START, START]  # the side to move first
replies = []
games = 1
for ply in range(PLIES):
    left = clocks[0]
    budget_ms = max(left, 0) // 32 * 10
    engine.send(f"time {left}")
    engine.send(f"otim {clocks[1]}")
    sent = time.monotonic()
    engine.send("go")
    # A repetition is announced after the move and the game goes on; a side
    # that is mated or stalemated has no move.
    out, m = engine.wait_for(r"^(?:\d+\. \.\.\. ([a-h][1-8][a-h][1-8][qrbn]?) +|(.* mates \(.*|Draw \(Stalemate\)))$")
    took_ms = (time.monotonic() - sent) * 1000.0
    if m.group(1) is None:
        # Game over: the next one goes on with the clocks as they are.
        games += 1
        for line in ["new", "level 0 0:05 0"]:
            engine.send(line)
        continue
    replies.append((ply, left, budget_ms, took_ms))
    check.true(f"ply {ply}: reply within the budget", took_ms <= budget_ms + SLACK_MS,
               f"took {took_ms:.0f} ms with {left}/100 s left, budget {budget_ms} ms")
    clocks[0] -= int((took_ms + INTERFACE_MS) / 10.0 + 0.999)
    clocks.reverse()

# A clock already run out (as an interface reports it after a late reply) gives
# a budget of nothing, not an endless one.
for line in ["new", "level 0 0:05 0", "time -1000", "otim 100"]:
    engine.send(line)
sent = time.monotonic()
engine.send("go")
engine.wait_for(r"^1\. \.\.\. [a-h][1-8][a-h][1-8] +$")
took_ms = (time.monotonic() - sent) * 1000.0
check.true("reply on a negative clock", took_ms <= SLACK_MS, f"took {took_ms:.0f} ms")

engine.send("quit")
status, err, log = engine.finish()
check.equal("status", status, 0)
check.true("no error replies", err == "", err)
check.true("clocks run down to almost nothing", min(c[1] for c in replies) < 32, str(clocks))
worst = max(took - budget for _, _, budget, took in replies)
for r in sorted(replies, key=lambda r: r[2] - r[3])[:5]:
    print("ply %d: %d/100 s left, budget %d ms, took %.0f ms" % r, file=sys.stderr)
print(f"{len(replies)} replies, clocks left {clocks}, worst overrun {worst:.0f} ms, games: {games}", file=sys.stderr)
check.finish()
