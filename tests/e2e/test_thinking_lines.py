"""Whole games of the engine against itself, in UCI and in xboard, with small
clocks and pondering on in some of them. Every line of thinking output (UCI
"info ... pv ...", xboard "ply score time nodes pv") is replayed with the
project's independent referee (tools/chessref.py) from the position it was
searched in, and every move played is checked too; any illegal move fails.

UCI also has to report every move it plays: each "bestmove" after a search
follows an info line with depth, score, nodes and time whose pv starts with
that move.

  test_thinking_lines.py --binary B [--games N] [--seed S] [--report]
--games N plays N games of each protocol (a longer run by hand); --report
prints the figures (lines checked, illegal ones, bestmoves with a full
report and with a ponder move) and does not fail on what it counts; --only
uci|xboard plays one protocol. By hand, LINES_STOP=1 ends a game at its first
illegal line with the dialogue, LINES_SHOW_NO_PONDER=1 lists the bestmoves
without a ponder move."""

import argparse
import collections
import os
import queue
import random
import re
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from chessref import Position  # noqa: E402

WAIT = float(os.environ.get("BRIM_WAIT", "120"))  # a guard against a hung engine, not a measure of speed
MAX_PLIES = 90
# Openings: a few first moves chosen at random, so that the games differ.
OPENING_PLIES = 4
# xboard thinking line: ply and marker, score, centiseconds, nodes, "T<ply>", the moves.
XB_THINKING = re.compile(r"^ *(\d+)([&.+\-i?]) +(-?\d+) +(\d+) +(\d+) T\d+ (.*)$")
XB_CONTINUATION = " " * 31
XB_MOVE = re.compile(r"^\d+\. \.\.\. (\S+)\s*$")
INFO_FIELDS = ("depth", "score", "nodes", "time")


class Fault(Exception):
    pass


class Engine:
    def __init__(self, binary, workdir, options=()):
        self.p = subprocess.Popen([binary, "--book", "off", *options], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, bufsize=1,
                                  cwd=workdir)
        self.lines = queue.Queue()
        self.errors = []
        self.transcript = collections.deque(maxlen=40)
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()

    def _read(self):
        for line in self.p.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def _read_err(self):
        for line in self.p.stderr:
            self.errors.append(line.rstrip("\n"))

    def send(self, text):
        self.transcript.append("> " + text)
        try:
            self.p.stdin.write(text + "\n")
            self.p.stdin.flush()
        except BrokenPipeError:
            raise Fault("engine closed its input after: " + text) from None

    def _taken(self, line):
        if line is None:
            raise Fault("engine ended (exit %s)" % self.p.poll())
        self.transcript.append("< " + line)
        return line

    def get(self, timeout=WAIT):
        try:
            return self._taken(self.lines.get(timeout=timeout))
        except queue.Empty:
            raise Fault("engine silent for %.0f s" % timeout) from None

    def poll(self):
        """A line that is already there, or None."""
        try:
            return self._taken(self.lines.get_nowait())
        except queue.Empty:
            return None

    def close(self):
        try:
            self.send("quit")
            self.p.wait(timeout=20)
        except (Fault, subprocess.TimeoutExpired):
            self.p.kill()
            self.p.wait()
        for e in self.errors:
            if "runtime error:" in e or "AddressSanitizer" in e:
                raise Fault("sanitizer report: " + e)


class Tally:
    def __init__(self, report):
        self.report = report
        self.n = collections.Counter()
        self.illegal = []
        self.unreported = []
        self.lock = threading.Lock()

    def line(self, protocol, pos, moves, text):
        """Replays moves from pos; records the line when a move is not legal."""
        p = pos.copy()
        with self.lock:
            self.n[protocol + " lines"] += 1
        for i, mv in enumerate(moves):
            if mv not in p.legal_moves():
                with self.lock:
                    self.n[protocol + " illegal lines"] += 1
                    self.illegal.append("%s: move %d (%s) not legal in %s: %s" % (protocol, i + 1, mv, pos.fen(), text))
                if os.environ.get("LINES_STOP"):
                    raise Fault("illegal line")
                return
            p.push(mv)

    def add(self, what, k=1):
        with self.lock:
            self.n[what] += k


def game_over(pos, seen):
    if not pos.legal_moves() or pos.halfmove >= 100 or seen[" ".join(pos.fen().split()[:4])] >= 3:
        return True
    return all(c.upper() in "KNB" for c in pos.board.values()) and len(pos.board) <= 3


def opening(rng):
    pos = Position()
    for _ in range(OPENING_PLIES):
        pos.push(rng.choice(sorted(pos.legal_moves())))
    return pos


def push_checked(pos, mv, who):
    if mv not in pos.legal_moves():
        raise Fault("%s played %s, illegal in %s" % (who, mv, pos.fen()))
    pos.push(mv)


class Clock:
    """Both sides' clocks in milliseconds, run down by the time each move took."""

    def __init__(self, base_ms, inc_ms):
        self.left = [base_ms, base_ms]
        self.inc = inc_ms

    def spend(self, white, seconds):
        i = 0 if white else 1
        # Never below a small remainder: the games are for their lines, not their results.
        self.left[i] = max(200, self.left[i] - int(seconds * 1000) + self.inc)


# ---------------------------------------------------------------------- UCI

class UciPlayer:
    def __init__(self, engine, ponder, tally, name):
        self.e, self.ponder, self.t, self.name = engine, ponder, tally, name
        self.pondering = None  # (position searched, expected reply) while a go ponder runs

    def start(self):
        self.e.send("uci")
        while self.e.get() != "uciok":
            pass
        self.e.send("setoption name Ponder value %s" % ("true" if self.ponder else "false"))
        self.e.send("ucinewgame")
        self.sync()

    def sync(self):
        self.e.send("isready")
        while self.e.get() != "readyok":
            pass

    def read_search(self, pos, counted):
        """Lines up to the bestmove of a search of pos: each pv replayed. Returns
        the bestmove line's words; counted: whether the report rule applies."""
        before = None  # the line just before the bestmove, when it is an info line with a pv
        while True:
            line = self.e.get()
            words = line.split()
            if words and words[0] == "bestmove":
                if counted:
                    self.count_report(before, words)
                return words
            before = None
            if words and words[0] == "info" and "pv" in words and words[1] != "string":
                before = words
                self.t.line("uci", pos, words[words.index("pv") + 1:], line)

    def settle(self, pos):
        """isready during a go ponder: the lines up to its readyok, replayed from pos."""
        self.e.send("isready")
        while True:
            line = self.e.get()
            if line == "readyok":
                return
            words = line.split()
            if words and words[0] == "info" and "pv" in words and words[1] != "string":
                self.t.line("uci", pos, words[words.index("pv") + 1:], line)
            elif words and words[0] == "bestmove":
                raise Fault("%s: bestmove during go ponder before ponderhit or stop: %s" % (self.name, line))

    def count_report(self, info, best):
        self.t.add("uci bestmoves")
        full = (info is not None and all(f in info for f in INFO_FIELDS) and "pv" in info
                and info.index("pv") + 1 < len(info) and info[info.index("pv") + 1] == best[1])
        if full:
            self.t.add("uci bestmoves reported")
        else:
            self.t.unreported.append("%s: %s after %s" % (self.name, " ".join(best), " ".join(info or ["nothing"])))
        if "ponder" in best:
            self.t.add("uci bestmoves with ponder")
        elif os.environ.get("LINES_SHOW_NO_PONDER"):
            print("NOPONDER", " ".join(best), "after", " ".join(info or ["nothing"]))

    def go_line(self, clock):
        return "wtime %d btime %d winc %d binc %d" % (clock.left[0], clock.left[1], clock.inc, clock.inc)

    def move(self, pos, moves_text, clock, opp_move):
        """This engine's move in pos (after the opponent's opp_move); returns it."""
        t0 = time.time()
        if self.pondering is not None:
            ponder_pos, expected = self.pondering
            self.pondering = None
            # What the ponder search sent so far is for the GUI the ponder
            # search's; the report of the move must come after the ponderhit.
            self.settle(ponder_pos)
            if opp_move == expected:
                self.t.add("uci ponder hits")
                self.e.send("ponderhit")
                words = self.read_search(ponder_pos, True)
                return self.played(pos, moves_text, words, clock, t0)
            self.t.add("uci ponder misses")
            self.e.send("stop")
            self.read_search(ponder_pos, False)
        self.e.send("position %s" % moves_text)
        self.e.send("go " + self.go_line(clock))
        words = self.read_search(pos, True)
        return self.played(pos, moves_text, words, clock, t0)

    def played(self, pos, moves_text, words, clock, t0):
        mv = words[1]
        white = pos.white
        after = pos.copy()
        push_checked(after, mv, self.name)
        clock.spend(white, time.time() - t0)
        if self.ponder and len(words) >= 4 and words[2] == "ponder":
            reply = words[3]
            if reply not in after.legal_moves():
                raise Fault("%s: ponder move %s illegal in %s" % (self.name, reply, after.fen()))
            ponder_pos = after.copy()
            ponder_pos.push(reply)
            self.e.send("position %s %s %s" % (moves_text, mv, reply))
            self.e.send("go ponder " + self.go_line(clock))
            self.pondering = (ponder_pos, reply)
        return mv

    def end(self):
        if self.pondering is not None:
            self.e.send("stop")
            self.read_search(self.pondering[0], False)
            self.pondering = None


def uci_game(binary, rng, ponder, tally, clock_ms):
    with tempfile.TemporaryDirectory() as work:
        engines = [Engine(binary, work), Engine(binary, work)]
        try:
            players = [UciPlayer(engines[i], ponder, tally, "uci engine %d" % i) for i in range(2)]
            for p in players:
                p.start()
            pos = opening(rng)
            seen = collections.Counter()
            clock = Clock(*clock_ms)
            last = None
            for _ in range(MAX_PLIES):
                if game_over(pos, seen):
                    break
                base = "startpos moves " + " ".join(pos.history)
                player = players[0 if pos.white else 1]
                last = player.move(pos, base, clock, last)
                pos.push(last)
                seen[" ".join(pos.fen().split()[:4])] += 1
            for p in players:
                p.end()
                p.sync()
            tally.add("uci games")
            tally.add("uci plies", len(pos.history))
        except Fault as f:
            raise Fault("%s\n%s" % (f, "\n".join(t for e in engines for t in e.transcript))) from None
        finally:
            for e in engines:
                e.close()


# ------------------------------------------------------------------- xboard

class XbPlayer:
    """One engine under xboard; its lines are replayed from the position the
    engine thinks about: the game's position on its own move, and while it
    ponders the position after the reply it expects (the second move of the
    last line before its move, which is the line it ponders on)."""

    def __init__(self, engine, tally, name, white):
        self.e, self.t, self.name, self.white = engine, tally, name, white
        self.last_line = []      # moves of the last complete thinking line
        self.pending = None      # a thinking line being read (continuation lines may follow)
        self.ponder_pos = None   # what the engine ponders on, when it does
        self.own_pos = None      # the position of its own search
        self.mode = "idle"       # "own", "ponder", or "miss" (ponder ended by another reply)
        self.last_depth = 0
        self.pong = 0

    def start(self, ponder, history):
        # The clock is set by "time" and "otim" before every move.
        self.ponder = ponder
        for c in ("xboard", "protover 2", "new", "post", "hard" if ponder else "easy", "level 0 1 0", "force",
                  *history):
            self.e.send(c)
        self.forced = True
        self.sync()

    def sync(self, may_move=False):
        """ping and everything up to its pong; lines meanwhile are handled."""
        self.pong += 1
        self.e.send("ping %d" % self.pong)
        while True:
            line = self.e.get()
            if line.strip() == "pong %d" % self.pong:
                self.flush()
                return
            if self.take(line) is not None and not may_move:
                raise Fault("%s moved out of turn: %s" % (self.name, line))

    def flush(self):
        if self.pending is None:
            return
        depth, marker, moves, text = self.pending
        self.pending = None
        pos = self.position_for(depth, marker)
        if pos is None:
            raise Fault("%s printed a thinking line with no search to belong to: %s (last line %s)"
                        % (self.name, text, " ".join(self.last_line)))
        self.t.line("xboard", pos, moves, "%s [%s]" % (text, self.mode))
        self.last_line = moves
        self.last_depth = depth
        if marker == "i" and self.mode == "miss":
            self.mode = "own"

    def position_for(self, depth, marker):
        if self.mode == "miss":
            # The ponder search ends with its "i" line or, when it had run to
            # its depth limit, before the new search starts again at depth 1.
            if depth < self.last_depth:
                self.mode = "own"
            else:
                return self.ponder_pos
        if self.mode == "own":
            return self.own_pos
        if self.mode == "ponder":
            return self.ponder_pos
        return None

    def take(self, line):
        """Handles one output line; the engine's move when it is one."""
        if line.startswith(XB_CONTINUATION) and self.pending is not None:
            self.pending[2].extend(w for w in line.split() if w != "<HT>")
            self.pending[3] += "\n" + line
            return None
        self.flush()
        m = XB_THINKING.match(line)
        if m:
            moves = [w for w in m.group(6).split() if w != "<HT>"]
            self.pending = [int(m.group(1)), m.group(2), moves, line]
            return None
        m = XB_MOVE.match(line)
        if m:
            return m.group(1)
        return None

    def think(self, pos, clock):
        """Waits for the engine's move in pos; returns it, checked, and sets up
        what it ponders on."""
        if self.mode == "idle":
            self.own_pos = pos.copy()
            self.mode = "own"
        while True:
            mv = self.take(self.e.get())
            if mv is not None:
                break
        self.flush()
        after = pos.copy()
        push_checked(after, mv, self.name)
        self.mode = "idle"
        self.ponder_pos = None
        if (self.ponder and len(self.last_line) >= 2 and self.last_line[0] == mv
                and self.last_line[1] in after.legal_moves()):
            self.ponder_pos = after.copy()
            self.ponder_pos.push(self.last_line[1])
            self.expected = self.last_line[1]
            self.mode = "ponder"
        self.last_depth = 0
        return mv

    def clock(self, clock):
        i = 0 if self.white else 1
        self.e.send("time %d" % (clock.left[i] // 10))
        self.e.send("otim %d" % (clock.left[1 - i] // 10))

    def go(self, clock):
        """Out of force mode: the engine plays the side to move."""
        self.clock(clock)
        self.e.send("go")
        self.forced = False

    def opponent_moved(self, mv, pos, clock):
        """Tells the engine the opponent's move, after which it is to move in pos."""
        self.own_pos = pos.copy()
        if self.mode == "idle":
            self.mode = "own"
        if self.forced:
            self.e.send(mv)
            self.go(clock)
            return
        self.clock(clock)
        if self.mode == "ponder":
            if mv == self.expected:
                self.t.add("xboard ponder hits")
            else:
                self.t.add("xboard ponder misses")
                self.mode = "miss"
        self.e.send(mv)

    def drain(self):
        while True:
            line = self.e.poll()
            if line is None:
                return
            if self.take(line) is not None:
                raise Fault("%s moved out of turn: %s" % (self.name, line))


def xboard_game(binary, rng, ponder, tally, clock_ms):
    with tempfile.TemporaryDirectory() as work:
        engines = [Engine(binary, work), Engine(binary, work)]
        try:
            pos = opening(rng)
            clock = Clock(*clock_ms)
            players = [XbPlayer(engines[i], tally, "xboard engine %d" % i, i == 0) for i in range(2)]
            for p in players:
                p.start(ponder, pos.history)
            seen = collections.Counter()
            # The engine of the side to move starts with "go"; the other stays in
            # force mode until the first move reaches it.
            players[0 if pos.white else 1].go(clock)
            for ply in range(MAX_PLIES):
                player = players[0 if pos.white else 1]
                opp = players[1] if player is players[0] else players[0]
                t0 = time.time()
                mv = player.think(pos, clock)
                clock.spend(pos.white, time.time() - t0)
                pos.push(mv)
                seen[" ".join(pos.fen().split()[:4])] += 1
                # The last move is not passed on: no engine is then left thinking.
                if game_over(pos, seen) or ply == MAX_PLIES - 1:
                    break
                opp.drain()
                opp.opponent_moved(mv, pos, clock)
            for p in players:
                # Ends the pondering of the engine that moved last.
                p.e.send("force")
                p.sync()
                p.e.send("result * {lines}")
                p.sync()
            tally.add("xboard games")
            tally.add("xboard plies", len(pos.history))
        except Fault as f:
            raise Fault("%s\n%s" % (f, "\n".join(t for e in engines for t in e.transcript))) from None
        finally:
            for e in engines:
                e.close()


# --------------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--fixtures")
    ap.add_argument("--shared")
    ap.add_argument("--games", type=int, default=3, help="games of each protocol")
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--parallel", type=int, default=3)
    ap.add_argument("--report", action="store_true")
    ap.add_argument("--only", choices=("uci", "xboard"))
    a = ap.parse_args()
    binary = os.path.abspath(a.binary)
    tally = Tally(a.report)
    rng = random.Random(a.seed)
    jobs = []
    for g in range(a.games):
        # Pondering in two games of three; clocks of 2 to 4 s with small increments.
        ponder = g % 3 != 2
        clock = (rng.choice([2000, 3000, 4000]), rng.choice([0, 20, 50]))
        for fn in (uci_game, xboard_game):
            r = random.Random(rng.random())
            if a.only is None or fn.__name__.startswith(a.only):
                jobs.append((fn, r, ponder, clock))
    faults = []
    work = queue.Queue()
    for j in jobs:
        work.put(j)

    def worker():
        while True:
            try:
                fn, r, ponder, clock = work.get_nowait()
            except queue.Empty:
                return
            try:
                fn(binary, r, ponder, tally, clock)
            except Fault as f:
                faults.append("%s (ponder %s): %s" % (fn.__name__, ponder, f))

    t0 = time.time()
    threads = [threading.Thread(target=worker) for _ in range(a.parallel)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    n = tally.n
    bm = n["uci bestmoves"]
    print("%.0f s: %s" % (time.time() - t0, ", ".join("%s %d" % kv for kv in sorted(n.items()))))
    if bm:
        print("uci: %.1f %% of bestmoves after a report of the move, %.1f %% with a ponder move"
              % (100.0 * n["uci bestmoves reported"] / bm, 100.0 * n["uci bestmoves with ponder"] / bm))
    for x in tally.illegal[:20]:
        print("ILLEGAL", x)
    for x in tally.unreported[:20]:
        print("UNREPORTED", x)
    for f in faults:
        print("FAULT", f)
    if faults:
        return 1
    if a.report:
        return 0
    return 1 if tally.illegal or tally.unreported else 0


if __name__ == "__main__":
    sys.exit(main())
