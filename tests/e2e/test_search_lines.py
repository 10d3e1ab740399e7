"""UCI: lines a client can trust, with either search. Every info line's pv
replays legally from the position searched, and a line with an exact mate
score mates where it says (tools/line_referee.py, with the independent
referee); under MultiPV every info line with a pv names its line; bestmove is
the first move of the last line 1 shown; the last line before bestmove is no
bound; and a search of a position searched before, which the table answers
at first, tells what it did (its lines
end with the nodes it counted, and its bestmove has a ponder move).

The node-limited searches are the ones where the limit falls in an unfinished
iteration: a fail high or low (also where the engine falls back on the move a
fail low set out to refute, after a line of another move), or the first pass
of a depth under MultiPV."""

import collections
import os
import sys

from brim_driver import Checks, Engine, arguments

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from chessref import Position  # noqa: E402
from line_referee import LineReferee  # noqa: E402
from stress_uci import parse_info  # noqa: E402

args = arguments()
checks = Checks()

KNIGHT_CHECK = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1"  # Nf6+ gxf6 Bxf7#
MATES_IN_LINES = "1rb5/2k4p/Bqp1p1r1/p2p1ppP/5bP1/P1P1PQP1/K3R3/RN4N1 b - - 8 39"
MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8"
BENONI_LIKE = "rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 0 4"
ROOK_ENDING = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
WAC_001 = "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1"  # Qg6, a mate
# Black promotes on g1: to a queen or a rook, the two close in score.
PROMOTION_GAME = ("b1a3 g8f6 b2b3 b8c6 h2h3 e7e5 a3b1 f8d6 a2a3 e5e4 g2g4 h7h5 d2d3 h5g4 d3d4 g4g3 c1b2 g3f2 "
                  "e1d2 d6h2 f1g2 h2g1 b2c3 e8g8 g2e4 f6e4 d2c1 d8g5 c3d2 e4d2 h1g1")
SICILIAN_ATTACK = "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 12"

# name, search, MultiPV, searches in one process: (fen, moves, go), what else to check
CASES = [
    ("strong: mate lines with their mating move, the next search's own lines", "strong", 1,
     [(KNIGHT_CHECK, "", "go depth 12"), (KNIGHT_CHECK, "d5f6", "go depth 3")], None),
    ("strong: the only mating reply as ponder move in a fresh process", "strong", 1,
     [(KNIGHT_CHECK, "d5f6", "go depth 3")], ("ponder", "c4f7")),
    ("strong, MultiPV 3: no moves of another line in a mate line", "strong", 3,
     [(MATES_IN_LINES, "", "go depth 7")], None),
    ("classic, MultiPV 3", "classic", 3, [(MATES_IN_LINES, "", "go depth 7")], None),
    # The table answers the first ten iterations at once; the clock ends the eleventh.
    ("classic: a search answered by the table, then cut short", "classic", 1,
     [(None, "", "go depth 10"), (None, "", "go movetime 100")], ("searched again", None)),
    ("classic: ends in a fail low", "classic", 1, [(ROOK_ENDING, "", "go nodes 7467")], None),
    ("strong: ends in a fail high of a new move", "strong", 1, [(SICILIAN_ATTACK, "", "go nodes 18838")], None),
    ("strong: ends in a fail low", "strong", 1, [(SICILIAN_ATTACK, "", "go nodes 33336")], None),
    ("strong: ends in a fail high of the queen's promotion after the rook's line", "strong", 1,
     [(None, PROMOTION_GAME, "go nodes 33500")], None),
    # A fail low's re-search shows a line of another move, and the engine plays
    # the move the fail low set out to refute: its last complete line again.
    ("classic: falls back on the refuted mate", "classic", 1, [(WAC_001, "", "go nodes 40974")], ("again", None)),
    ("classic: falls back on the refuted move", "classic", 1, [(ROOK_ENDING, "", "go nodes 10994")],
     ("again", None)),
    ("classic, MultiPV 2: stopped in pass 1 after a new best move", "classic", 2,
     [(BENONI_LIKE, "", "go nodes 8997")], None),
    ("strong, MultiPV 2: stopped in pass 1 after a new best move", "strong", 2,
     [(MIDDLEGAME, "", "go nodes 18992")], None),
]


def one_process(name, search, lines, searches, extra):
    e = Engine(args.binary, ["--uci"])
    e.send("uci")
    e.wait_for(r"^uciok$")
    e.send("setoption name Search value " + search)
    e.send("setoption name MultiPV value %d" % lines)
    stats = collections.Counter()
    ref = LineReferee(stats, search == "strong", tolerate=True)
    results = []
    for fen, moves, go in searches:
        pos = Position(fen) if fen else Position()
        for mv in moves.split():
            pos.push(mv)
        e.send("position %s%s" % ("fen " + fen if fen else "startpos", " moves " + moves if moves else ""))
        e.send(go)
        ref.forget()
        text, m = e.wait_for(r"^bestmove .*$")
        infos = [l for l in text.splitlines() if l.startswith("info ") and not l.startswith("info string")]
        for line in infos:
            number, mate, bound, pv = parse_info(line)
            if not pv:
                continue
            if lines > 1 and number is None:
                ref.fault("no multipv number: " + line, "multipv")
            ref.check([pos], pv, mate, not bound, number in (None, 1), line)
        words = m.group(0).split()
        ref.played(pos, words[1], "bestmove")
        results.append((infos, words))
    e.send("quit")
    e.finish()
    checks.true(name + ": every line and move as a client may trust", not ref.examples,
                "\n".join(ref.examples) + "\n" + "\n".join(results[-1][0][-6:]))
    checks.true(name + ": lines were checked", stats["lines_checked"] > 0)
    if extra and extra[0] == "ponder":
        words = results[-1][1]
        checks.equal(name + ": ponder move", words[2:4], ["ponder", extra[1]])
    if extra and extra[0] == "again":
        infos, words = results[-1]
        final = parse_info(infos[-1])[3]
        depth = infos[-1].split()[2]
        earlier = [parse_info(l)[3] for l in infos[:-1] if l.split()[2] == depth and parse_info(l)[3][:1] == final[:1]]
        checks.true(name + ": the last line is the move's line from earlier", bool(earlier) and final == earlier[-1],
                    "\n".join(infos[-4:]))
    if extra and extra[0] == "searched again":
        infos, words = results[-1]
        checks.true(name + ": the last line tells the nodes searched", parse_nodes(infos[-1]) > 0, "\n".join(infos))
        checks.equal(name + ": with a ponder move", words[2:3], ["ponder"])


def parse_nodes(line):
    words = line.split()
    return int(words[words.index("nodes") + 1])


for case in CASES:
    one_process(*case)
checks.finish()
