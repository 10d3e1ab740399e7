#!/usr/bin/env python3
"""Protocol stress in UCI mode: many fast games in which this client plays random
legal moves and sends isready, stop, position (also taking moves back), go with
every kind of limit, go ponder with ponderhit or stop, at random moments, also
while the engine searches and ponders. Every bestmove is checked against the
client's own referee (chessref), every isready must get its readyok in order,
every go exactly one bestmove, and the engine must never stop answering. Every
info line's pv must replay legally from the position searched (and an exact
mate score's line mate where it says, see line_referee); under MultiPV every
info line with a pv names its line; bestmove is the first move of the last line
1 shown, and the last line before it is no bound.

  stress_uci.py --binary build/brimvaldine --games 1000 [--seed N] [--threads N]
                [--search strong] [--multipv K] [--tolerate-lines]
Exit 0 and a line of figures when all went well; 1 with the first fault."""

import collections
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chessref import Position  # noqa: E402
from line_referee import LineFault, LineReferee  # noqa: E402
from stress_xboard import SETUPS, Fault, key, run_stress  # noqa: E402

ANSWER_TIMEOUT = 30.0


def parse_info(line):
    """multipv number (None without), mate plies (None for a cp score), bound, pv moves."""
    words = line.split()
    number = mate = None
    bound = False
    moves = []
    i = 1
    while i < len(words):
        w = words[i]
        if w == "multipv":
            number = int(words[i + 1])
            i += 2
        elif w == "score":
            if words[i + 1] == "mate":
                n = int(words[i + 2])
                mate = 2 * n - 1 if n > 0 else 2 * n
            i += 3
        elif w in ("lowerbound", "upperbound"):
            bound = True
            i += 1
        elif w == "pv":
            moves = words[i + 1:]
            break
        else:
            i += 1
    return number, mate, bound, moves


class Stress:
    def __init__(self, engine, rng, stats, opts):
        self.e, self.rng, self.stats = engine, rng, stats
        self.ready_waiting = 0
        self.bestmoves = collections.deque()
        self.ref = LineReferee(stats, opts.search == "strong", opts.tolerate_lines)
        self.max_lines = opts.multipv
        self.lines = 1  # MultiPV of the running game
        self.root = None  # the position the running search searches

    def info(self, line):
        number, mate, bound, moves = parse_info(line)
        if not moves:
            return
        if self.root is None:
            raise Fault("info line with a pv outside a search: " + line)
        if self.lines > 1 and number is None:
            self.ref.fault("info line without its multipv number under MultiPV %d: %s" % (self.lines, line), "multipv")
        self.ref.check([self.root], moves, mate, not bound, number in (None, 1), line)

    def begin_search(self, pos):
        self.root = pos.copy()
        self.ref.forget()

    def pump(self, timeout):
        line = self.e.get(timeout)
        if line == "readyok":
            if self.ready_waiting == 0:
                raise Fault("readyok without isready")
            self.ready_waiting -= 1
            self.stats["readyoks"] += 1
        elif line.startswith("bestmove"):
            self.bestmoves.append(line.split())
        elif line.startswith("info string"):
            self.stats["info_strings"] += 1
        elif line.startswith("info "):
            try:
                self.info(line)
            except LineFault as f:
                raise Fault(str(f))
        return line

    def isready(self):
        self.e.send("isready")
        self.ready_waiting += 1
        self.stats["isreadys"] += 1

    def sync(self):
        """isready and everything up to its readyok; no bestmove may come meanwhile."""
        self.isready()
        deadline = time.time() + ANSWER_TIMEOUT
        while self.ready_waiting:
            if time.time() > deadline:
                raise Fault("no readyok")
            self.pump(0.5)
        if self.bestmoves:
            raise Fault("bestmove without a go: %s" % list(self.bestmoves))

    def wait_bestmove(self, stop_after=None):
        deadline = time.time() + ANSWER_TIMEOUT
        stop_at = time.time() + stop_after if stop_after is not None else None
        while not self.bestmoves:
            if time.time() > deadline:
                raise Fault("no bestmove")
            if stop_at is not None and time.time() >= stop_at:
                self.e.send("stop")
                self.stats["stops"] += 1
                stop_at = None
            r = self.rng.random()
            if r < 0.04:
                self.isready()
            elif r < 0.05 and stop_at is None:
                self.e.send("stop")
                self.stats["stops"] += 1
            self.pump(self.rng.choice([0.0, 0.001, 0.01, 0.03]))
        words = self.bestmoves.popleft()
        self.stats["bestmoves"] += 1
        return words

    def check_move(self, words, pos):
        if len(words) < 2:
            raise Fault("bestmove without a move: %s" % words)
        mv = words[1]
        if mv not in pos.legal_moves():
            raise Fault("illegal bestmove %s in %s" % (mv, pos.fen()))
        try:
            self.ref.played(pos, mv, "bestmove")
        except LineFault as f:
            raise Fault(str(f))
        self.root = None
        ponder = None
        if len(words) >= 4 and words[2] == "ponder":
            after = pos.copy()
            after.push(mv)
            if words[3] not in after.legal_moves():
                raise Fault("illegal ponder move %s after %s in %s" % (words[3], mv, pos.fen()))
            ponder = words[3]
        return mv, ponder


def position_command(start, moves):
    base = "startpos" if start is None else "fen " + start
    return "position " + base + (" moves " + " ".join(moves) if moves else "")


def rebuild(start, moves):
    pos = Position(start) if start else Position()
    for mv in moves:
        pos.push(mv)
    return pos


def go_words(rng, pos):
    kind = rng.random()
    if kind < 0.35:
        return "go depth %d" % rng.randint(1, 4), None
    if kind < 0.55:
        return "go movetime %d" % rng.randint(5, 60), None
    if kind < 0.8:
        t = rng.randint(100, 3000)
        return "go wtime %d btime %d winc %d binc %d" % (t, t + rng.randint(-50, 50), rng.randint(0, 30),
                                                         rng.randint(0, 30)), None
    if kind < 0.9:
        return "go movestogo %d wtime %d btime %d" % (rng.randint(1, 30), rng.randint(100, 2000),
                                                     rng.randint(100, 2000)), None
    return "go infinite", rng.choice([0.0, 0.005, 0.02, 0.06])


def over(pos, seen):
    if not pos.legal_moves():
        return True
    return pos.halfmove >= 100 or seen[key(pos)] >= 3


def play_game(s, max_plies):
    e, rng, stats = s.e, s.rng, s.stats
    start = rng.choice(SETUPS) if rng.random() < 0.25 else None
    e.send("ucinewgame")
    if s.max_lines > 1:
        s.lines = rng.choice([1, 2, 3, s.max_lines])
        e.send("setoption name MultiPV value %d" % s.lines)
    if rng.random() < 0.5:
        s.sync()
    moves = []
    pos = rebuild(start, moves)
    seen = collections.Counter([key(pos)])
    engine_white = rng.random() < 0.5
    for _ in range(max_plies):
        if over(pos, seen):
            break
        if pos.white == engine_white:
            e.send(position_command(start, moves))
            go, stop_after = go_words(rng, pos)
            s.begin_search(pos)
            e.send(go)
            stats["gos"] += 1
            mv, ponder = s.check_move(s.wait_bestmove(stop_after), pos)
            moves.append(mv)
            pos.push(mv)
            seen[key(pos)] += 1
            stats["engine_moves"] += 1
            if ponder and not over(pos, seen) and rng.random() < 0.5:
                # Ponder on the expected reply; then ponderhit or stop.
                ponder_pos = pos.copy()
                ponder_pos.push(ponder)
                if not ponder_pos.legal_moves():
                    continue
                e.send(position_command(start, moves + [ponder]))
                s.begin_search(ponder_pos)
                e.send("go ponder wtime %d btime %d" % (rng.randint(100, 2000), rng.randint(100, 2000)))
                stats["gos"] += 1
                stats["ponders"] += 1
                time.sleep(rng.choice([0.0, 0.002, 0.02]))
                if rng.random() < 0.5:
                    e.send("ponderhit")
                    stats["ponderhits"] += 1
                    pmv, _ = s.check_move(s.wait_bestmove(), ponder_pos)
                    moves += [ponder, pmv]
                    pos.push(ponder)
                    pos.push(pmv)
                    seen[key(pos)] += 1
                    stats["engine_moves"] += 1
                else:
                    e.send("stop")
                    stats["stops"] += 1
                    s.check_move(s.wait_bestmove(), ponder_pos)
            continue
        r = rng.random()
        if r < 0.05 and len(moves) >= 2:
            # Take two plies back: the next position simply lists fewer moves.
            moves = moves[:-2]
            pos = rebuild(start, moves)
            e.send(position_command(start, moves))
            stats["takebacks"] += 1
            s.sync()
            continue
        if r < 0.07:
            s.isready()
        if r < 0.08:
            e.send("stop")  # no search runs: nothing to answer
            stats["idle_stops"] += 1
        mv = rng.choice(pos.legal_moves())
        moves.append(mv)
        pos.push(mv)
        seen[key(pos)] += 1
        stats["client_moves"] += 1
    s.sync()
    stats["games"] += 1


def greet(e, rng, stats, opts):
    s = Stress(e, rng, stats, opts)
    e.send("uci")
    deadline = time.time() + ANSWER_TIMEOUT
    while s.pump(0.5) != "uciok":
        if time.time() > deadline:
            raise Fault("no uciok")
    s.sync()
    return s


def check_errors(e, stats):
    if e.errors:
        raise Fault("standard error: %s" % e.errors[:5])


def main():
    return run_stress("stress_uci", greet, play_game, check_errors)


if __name__ == "__main__":
    sys.exit(main())
