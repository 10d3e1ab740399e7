#!/usr/bin/env python3
"""Soak: the engine plays fast games against itself under the xboard protocol,
in one pair of processes that are never restarted, relayed as an interface
would relay them ("new", clocks, the opponent's moves, "go"). Every move is
checked by the client's referee; the resident size of both processes is read
after every game and must not grow once the first games are played.

  soak_xboard.py --binary build/brimvaldine --games 200 [--warmup 10]"""

import argparse
import collections
import os
import random
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chessref import Position  # noqa: E402
from stress_xboard import MOVE_LINE, Engine, Fault, key, normalise  # noqa: E402

# Pages a process may gain after the warm-up (allocator noise, stdio buffers).
RSS_SLACK_KB = 256


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def wait_move(e, timeout=30.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        m = MOVE_LINE.match(e.get(0.5))
        if m:
            return normalise(m.group(1))
    raise Fault("no move")


def play(engines, rng, plies):
    pos = Position()
    seen = collections.Counter([key(pos)])
    for e in engines:
        e.send("new")
        e.send("depth %d" % rng.randint(2, 4))
        e.send("hard" if rng.random() < 0.5 else "easy")
        e.send("time 500")
        e.send("otim 500")
    white, black = engines
    white.send("go")  # after "new" it would play Black
    side = white
    for _ in range(plies):
        mv = wait_move(side)
        if mv not in pos.legal_moves():
            raise Fault("illegal move %s in %s" % (mv, pos.fen()))
        pos.push(mv)
        seen[key(pos)] += 1
        if not pos.legal_moves() or pos.halfmove >= 100 or seen[key(pos)] >= 3:
            break
        side = black if side is white else white
        side.send("time 500")
        side.send("otim 500")
        side.send(mv)
    for e in engines:
        e.send("force")
        e.send("result * {soak}")
        e.send("ping 1")
        deadline = time.time() + 30
        while e.get(0.5) != "pong 1":
            if time.time() > deadline:
                raise Fault("no pong after a game")
    return len(pos.history)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--games", type=int, default=200)
    ap.add_argument("--warmup", type=int, default=10)
    ap.add_argument("--plies", type=int, default=160)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    t0 = time.time()
    with tempfile.TemporaryDirectory() as work:
        engines = [Engine(os.path.abspath(a.binary), work), Engine(os.path.abspath(a.binary), work)]
        try:
            for e in engines:
                e.send("xboard")
                e.send("protover 2")
            samples = []
            plies = 0
            for g in range(a.games):
                plies += play(engines, rng, a.plies)
                samples.append([rss_kb(e.p.pid) for e in engines])
            base = [max(s[i] for s in samples[:a.warmup]) for i in range(2)]
            final = samples[-1]
            peak = [max(s[i] for s in samples[a.warmup:]) for i in range(2)] if a.games > a.warmup else base
            print("soak_xboard: %d games, %d plies, %.0f s; resident kB after game 1 %s, after the warm-up "
                  "(max of games 1-%d) %s, peak after it %s, after game %d %s"
                  % (a.games, plies, time.time() - t0, samples[0], a.warmup, base, peak, a.games, final))
            grown = [i for i in range(2) if peak[i] > base[i] + RSS_SLACK_KB]
            if grown:
                raise Fault("resident size grew: %s -> %s" % (base, peak))
        except Fault as f:
            print("FAULT: %s" % f)
            for e in engines:
                print("\n".join(e.transcript))
                e.p.kill()
            return 1
        for e in engines:
            e.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
