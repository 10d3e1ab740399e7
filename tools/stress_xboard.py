#!/usr/bin/env python3
"""Protocol stress under xboard: many fast games in which this client plays
random legal moves and sends "?", ping, time/otim, undo, remove, new, setboard
and force/go at random moments, also while the engine thinks and ponders.
Every engine move is checked against the client's own referee (chessref), every
ping must get its pong in order, every engine turn exactly one move, and the
engine must never stop answering. Every thinking line must replay legally from
the position searched (and an exact mate score's line mate where it says, see
line_referee); the move played is the first move of the last line 1 shown, and
the last line before it is no bound. Games with several lines (--multipv) do
not ponder, so that each search's lines can be counted off into their groups.

  stress_xboard.py --binary build/brimvaldine --games 1000 [--seed N] [--threads N]
                   [--search strong] [--multipv K] [--tolerate-lines]
Exit 0 and a line of figures when all went well; 1 with the first fault."""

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chessref import Position  # noqa: E402
from line_referee import LineFault, LineReferee  # noqa: E402

MOVE_LINE = re.compile(r"^\d+\. \.\.\. (\S+)\s*$")
PONG_LINE = re.compile(r"^pong (\d+)\s*$")
# depth and kind (& new best, . iteration, + fail high, - fail low, i cut short), score, time, nodes, moves
THINKING_LINE = re.compile(r"^\s*(\d+)([&.+\-i])\s+(-?\d+)\s+\d+\s+\d+\s+T\d+\s(.*)$")
# A long line goes on under its first move.
MORE_MOVES = re.compile(r"^ {20,}\S")
MOVE_WORD = re.compile(r"^[a-h][1-8][a-h][1-8][qrbn]?$")
MATE_SCORE, MATE_BOUND = 30000, 29800
SETUPS = [
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
    "8/8/4k3/8/2p5/8/B2P4/5K2 w - - 0 1",
]
ANSWER_TIMEOUT = 30.0


class Fault(Exception):
    pass


class Engine:
    def __init__(self, binary, workdir, threads=1, search="classic"):
        args = [binary, "--book", "off"] + (["--threads", str(threads)] if threads > 1 else [])
        args += ["--search", search] if search != "classic" else []
        self.p = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, bufsize=1, cwd=workdir)
        self.lines = queue.Queue()
        self.errors = []
        self.transcript = collections.deque(maxlen=60)
        threading.Thread(target=self._read, args=(self.p.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()

    def _read(self, stream, q):
        for line in stream:
            q.put(line.rstrip("\n"))
        q.put(None)

    def _read_err(self):
        for line in self.p.stderr:
            if line.strip():
                self.errors.append(line.rstrip("\n"))

    def send(self, text):
        self.transcript.append("> " + text)
        try:
            self.p.stdin.write(text + "\n")
            self.p.stdin.flush()
        except BrokenPipeError:
            raise Fault("engine closed its input after: " + text)

    def get(self, timeout):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            return ""
        if line is None:
            raise Fault("engine ended (exit %s)" % self.p.poll())
        self.transcript.append("< " + line)
        return line

    def close(self):
        try:
            self.send("quit")
            self.p.wait(timeout=10)
        except (Fault, subprocess.TimeoutExpired):
            self.p.kill()


class Stress:
    def __init__(self, engine, rng, stats, opts):
        self.e, self.rng, self.stats = engine, rng, stats
        self.next_ping = 1
        self.pings = collections.deque()
        self.moves = collections.deque()  # engine moves read, not yet taken
        self.ref = LineReferee(stats, opts.search == "strong", opts.tolerate_lines)
        self.max_lines = opts.multipv
        self.lines = 1  # MultiPV of the running game
        self.hard = False  # the engine ponders
        self.pending = None  # a thinking line that may go on in the next
        self.turn_root = None  # the position of the engine's turn, while it thinks
        self.bases = []  # positions with the client to move: a ponder search is of one move on
        self.predicted = None  # the reply the engine likely ponders on, after its move
        self.counted = 0  # lines of the running turn's search
        self.last_line = []  # the last line 1 of the turn's position

    def engine_turn(self, pos):
        """The engine thinks about pos now (a ponder search may go on into it)."""
        self.turn_root = pos.copy()
        self.counted = 0

    def client_turn(self, pos):
        """pos waits for the client's move; the engine may ponder on one of its moves."""
        self.turn_root = None
        self.bases = [pos.copy()] + self.bases[:1]

    def candidates(self):
        if self.turn_root is not None:
            yield self.turn_root
        for base in self.bases:
            if self.predicted and self.predicted in base.legal_moves():
                p = base.copy()
                p.push(self.predicted)
                yield p
        for base in self.bases:
            for mv in base.legal_moves():
                p = base.copy()
                p.push(mv)
                yield p

    def thinking(self, line):
        m = THINKING_LINE.match(line)
        kind, score = m.group(2), int(m.group(3))
        moves = [w.lower() for w in line[m.start(4):].split() if w != "<HT>"]
        if any(not MOVE_WORD.match(w) for w in moves):
            raise Fault("thinking line with other words than moves: " + line)
        if not moves:
            # A fail low of the first iteration has no line yet.
            self.stats["lines_without_moves"] += 1
            return
        if self.turn_root is None and not self.hard:
            raise Fault("thinking line while the engine has nothing to think about: " + line)
        mate = None
        if score > MATE_BOUND:
            mate = MATE_SCORE - score
        elif score < -MATE_BOUND:
            mate = -(MATE_SCORE + score)
        number = 1
        if self.lines > 1 and self.turn_root is not None:
            # Several lines come in groups of as many as there are to show, line 1 first.
            passes = min(self.lines, len(self.turn_root.legal_moves()))
            number = self.counted % passes + 1
            self.counted += 1
        # "i": the line of an iteration cut short, its score perhaps of a bound.
        root = self.ref.check(self.candidates(), moves, mate, kind in "&.", number == 1, line)
        if number == 1 and root is not None and self.turn_root is not None and key(root) == key(self.turn_root):
            self.last_line = moves

    def flush(self):
        if self.pending is not None:
            line, self.pending = self.pending, None
            try:
                self.thinking(line)
            except LineFault as f:
                raise Fault(str(f))

    def pump(self, timeout):
        """Reads what the engine says for up to timeout seconds; returns at the first line."""
        line = self.e.get(timeout)
        if self.pending is not None and line and MORE_MOVES.match(line):
            self.pending += " " + line.strip()
            return line
        if line:
            self.flush()
        if THINKING_LINE.match(line):
            self.pending = line
            return line
        m = PONG_LINE.match(line)
        if m:
            n = int(m.group(1))
            if not self.pings or self.pings[0] != n:
                raise Fault("pong %d out of order (waiting for %s)" % (n, list(self.pings)))
            self.pings.popleft()
            self.stats["pongs"] += 1
        m = MOVE_LINE.match(line)
        if m:
            self.moves.append(m.group(1))
        if "Illegal move" in line:
            raise Fault("engine calls a move illegal: " + line)
        return line

    def ping(self):
        self.e.send("ping %d" % self.next_ping)
        self.pings.append(self.next_ping)
        self.next_ping += 1
        self.stats["pings"] += 1

    def sync(self):
        """A ping, and everything up to its pong; no engine move may come meanwhile."""
        self.ping()
        deadline = time.time() + ANSWER_TIMEOUT
        while self.pings:
            if time.time() > deadline:
                raise Fault("no pong for ping %d" % self.pings[0])
            self.pump(0.5)
        if self.moves:
            raise Fault("engine moved when it was not its turn: %s" % list(self.moves))

    def engine_move(self, pos):
        """Waits for the engine's one move, with disruptions while it thinks."""
        self.engine_turn(pos)
        deadline = time.time() + ANSWER_TIMEOUT
        while not self.moves:
            if time.time() > deadline:
                raise Fault("engine gave no move")
            r = self.rng.random()
            if r < 0.03:
                self.e.send("?")
                self.stats["move_now"] += 1
            elif r < 0.06:
                self.ping()
            elif r < 0.08:
                self.e.send("time %d" % self.rng.randint(50, 3000))
                self.e.send("otim %d" % self.rng.randint(50, 3000))
                self.stats["clock"] += 1
            self.pump(self.rng.choice([0.0, 0.001, 0.01, 0.05]))
        self.flush()
        mv = normalise(self.moves.popleft())
        legal = pos.legal_moves()
        if mv not in legal:
            raise Fault("illegal engine move %s in %s" % (mv, pos.fen()))
        try:
            self.ref.played(pos, mv, "move")
        except LineFault as f:
            raise Fault(str(f))
        # It ponders on the second move of its line.
        self.predicted = self.last_line[1] if len(self.last_line) > 1 and self.last_line[0] == mv else None
        self.last_line = []
        self.ref.forget()
        pos.push(mv)
        self.client_turn(pos)
        self.stats["engine_moves"] += 1
        # A second move for the same turn would show up before this pong.
        self.sync()
        return mv


def normalise(mv):
    mv = mv.replace("=", "").replace("+", "").replace("#", "").lower()
    return mv


def key(pos):
    return " ".join(pos.fen().split()[:4])


def over(pos, seen):
    if not pos.legal_moves():
        return True
    if pos.halfmove >= 100 or seen[key(pos)] >= 3:
        return True
    men = [c for c in pos.board.values() if c.upper() != "K"]
    return not men


def rebuild(start, history):
    pos = Position(start)
    for mv in history:
        pos.push(mv)
    return pos


def play_game(s, max_plies):
    e, rng, stats = s.e, s.rng, s.stats
    start = rng.choice(SETUPS) if rng.random() < 0.25 else None
    e.send("new")
    e.send("depth %d" % rng.choice([1, 2, 3, 3, 4, 5]))
    s.hard = rng.random() < 0.5
    e.send("hard" if s.hard else "easy")
    if s.max_lines > 1:
        # Several lines only without pondering: see the head of the file.
        s.lines = 1 if s.hard else rng.choice([1, 2, 3, s.max_lines])
        e.send("option MultiPV=%d" % s.lines)
    if start:
        e.send("force")
        e.send("setboard " + start)
        stats["setboards"] += 1
    pos = Position(start) if start else Position()
    s.client_turn(pos)
    begin = pos.fen()
    seen = collections.Counter([key(pos)])
    # Who the engine plays: after "new" Black; "go" makes it the side to move.
    engine_side = None if start else False
    force = bool(start)
    if start or rng.random() < 0.3:
        e.send("go")
        force = False
        engine_side = pos.white
        stats["go"] += 1
    if engine_side != pos.white:
        s.sync()
    for _ in range(max_plies):
        if over(pos, seen):
            break
        if not force and pos.white == engine_side:
            s.engine_move(pos)
            seen[key(pos)] += 1
            continue
        r = rng.random()
        if r < 0.06 and len(pos.history) >= 2 and not force:
            e.send("remove")
            stats["removes"] += 1
            pos = rebuild(begin, pos.history[:-2])
            s.client_turn(pos)
            s.sync()
        elif r < 0.10 and not force:
            e.send("force")
            force = True
            stats["force"] += 1
            s.sync()
        elif r < 0.16 and force and pos.history:
            e.send("undo")
            stats["undos"] += 1
            pos = rebuild(begin, pos.history[:-1])
            s.client_turn(pos)
            s.sync()
        elif r < 0.22 and force:
            e.send("go")
            force = False
            engine_side = pos.white
            stats["go"] += 1
            s.engine_move(pos)
            seen[key(pos)] += 1
        elif r < 0.24:
            e.send("time %d" % rng.randint(50, 3000))
            e.send("otim %d" % rng.randint(50, 3000))
            stats["clock"] += 1
        elif r < 0.26:
            # A ping while the engine ponders on our time.
            s.ping()
        else:
            mv = rng.choice(pos.legal_moves())
            e.send(mv)
            pos.push(mv)
            if force or pos.white != engine_side:
                s.client_turn(pos)
            seen[key(pos)] += 1
            stats["client_moves"] += 1
            if force or pos.white != engine_side:
                s.sync()
    # The engine answers a move that ends the game by a draw rule as any other
    # (it announces the draw as well): its turn is only over once it has moved.
    if not force and pos.white == engine_side and pos.legal_moves():
        s.engine_move(pos)
    s.sync()
    e.send("result * {stress}")
    stats["games"] += 1


def run_stress(name, greet, play, check_errors):
    """The command line, the engine's life and the report shared by the stress
    clients: greet(e, rng, stats) opens the dialogue and returns the client, play(s, plies) plays one game and
    check_errors(e, stats) raises Fault for what the engine said on stderr."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--games", type=int, default=10)
    ap.add_argument("--plies", type=int, default=120)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--threads", type=int, default=1, help="search threads of the engine (--threads)")
    ap.add_argument("--search", choices=["classic", "strong"], default="classic", help="the engine's --search")
    ap.add_argument("--multipv", type=int, default=1, help="games show up to this many lines (1, 2, 3 or this)")
    ap.add_argument("--tolerate-lines", action="store_true",
                    help="count the faults of lines and moves against them instead of stopping at the first")
    a = ap.parse_args()
    seed = a.seed if a.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    stats = collections.Counter()
    t0 = time.time()
    with tempfile.TemporaryDirectory() as work:
        e = Engine(os.path.abspath(a.binary), work, a.threads, a.search)
        s = None
        try:
            s = greet(e, rng, stats, a)
            for _ in range(a.games):
                play(s, a.plies)
            check_errors(e, stats)
        except Fault as f:
            print("FAULT (seed %d): %s" % (seed, f))
            print("\n".join(e.transcript))
            print("stderr:", "\n".join(e.errors[-10:]))
            e.p.kill()
            return 1
        e.close()
    print("%s: seed %d, %d threads, %s search, MultiPV up to %d, %.0f s: %s"
          % (name, seed, a.threads, a.search, a.multipv, time.time() - t0,
             ", ".join("%s %d" % kv for kv in sorted(stats.items()))))
    for text in s.ref.examples:
        print("line fault:", text)
    return 1 if stats["line_faults"] else 0


def greet(e, rng, stats, opts):
    s = Stress(e, rng, stats, opts)
    e.send("xboard")
    e.send("protover 2")
    s.sync()
    return s


def check_errors(e, stats):
    # "?" may arrive just after the move it asked for: the engine then says it is not legal now.
    stats["move_now_late"] = sum(1 for x in e.errors if x == "Error (command not legal now): ?")
    bad = [x for x in e.errors if ("Illegal" in x or "Error" in x) and not x.endswith("): ?")]
    if bad:
        raise Fault("error replies: %s" % bad[:5])


def main():
    return run_stress("stress_xboard", greet, play_game, check_errors)


if __name__ == "__main__":
    sys.exit(main())
