"""The first thinking lines of a search belong to the position searched, not to
the previous search: after a search of one position, the first iteration of a
search of another one (a bound line with few nodes) used to print the line of
the previous search. Every line printed, in UCI, xboard and at the console,
is replayed with the project's independent referee (tools/chessref.py)."""

import os
import re
import sys

from brim_driver import Checks, Engine, arguments

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from chessref import Position  # noqa: E402

GAME = ("g1f3 g8f6 b1c3 h8g8 e2e4 d7d5 f1b5 d8d7 b5d7 e8d8 d7c8 d5e4 c8b7 d8d7 f3g1 h7h6 b7a8 e7e6 c3e4 "
        "d7c8 e4f6 g7f6 d1f3 g8h8 f3b7 c8d8 b7b8 d8e7").split()
KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
SECOND = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1"
# Searched again, the root's line is the table's move, a promotion: the table
# keeps only its squares, and the line must still say what the pawn becomes.
PROMOTION = "8/1P6/8/8/8/8/k7/4K3 w - - 0 1"

checks = Checks()


def replay(what, start, moves, line):
    pos = start.copy()
    for i, mv in enumerate(moves):
        if mv not in pos.legal_moves():
            checks.true(what, False, "move %d (%s) of %r is not legal in %s" % (i + 1, mv, line, start.fen()))
            return
        pos.push(mv)


def game_position(moves):
    pos = Position()
    for mv in moves:
        pos.push(mv)
    return pos


def uci_case(binary, name, first, second, second_pos):
    """first and second: the commands of two searches; the lines of the second
    are replayed from second_pos."""
    e = Engine(binary, ["--book", "off"])
    e.send("uci")
    e.wait_for(r"^uciok$")
    for c in first:
        e.send(c)
    e.wait_for(r"^bestmove .*$")
    for c in second:
        e.send(c)
    part, m = e.wait_for(r"^bestmove (\S+).*$")
    lines = [x for x in part.splitlines() if x.startswith("info ") and " pv " in x]
    checks.true(name + ": lines", bool(lines), part)
    for x in lines:
        words = x.split()
        replay(name, second_pos, words[words.index("pv") + 1:], x)
    checks.true(name + ": bestmove", m.group(1) in second_pos.legal_moves(), m.group(0))
    e.send("quit")
    e.finish()


def thinking_moves(line, xboard):
    """The moves of a thinking line: after ply, score, time, nodes (and "T<ply>" in xboard)."""
    words = line.split()
    return [w for w in words[5 if xboard else 4:] if w != "<HT>"]


def text_case(binary, name, xboard, first, second, second_pos):
    """The same in xboard or at the console: the lines of the second search
    (up to its move) replayed from second_pos."""
    e = Engine(binary, ["--book", "off"])
    head = ["xboard", "protover 2"] if xboard else []
    for c in head + ["post", "easy"] + first:
        e.send(c)
    e.wait_for(r"^\d+\. \.\.\. \S+")
    if xboard:
        e.send("ping 1")
        e.wait_for(r"^pong 1$")
    for c in second:
        e.send(c)
    part, m = e.wait_for(r"^\d+\. \.\.\. (\S+)")
    # Long lines go on after a line end and 31 blanks; at the console a prompt
    # may stand before a line.
    text = re.sub(r"^(?:(?:white|black):)+", "", part.replace("\n" + " " * 31, " "), flags=re.M)
    lines = [x for x in text.splitlines() if re.match(r"^ *\d+[&.+\-i] ", x)]
    checks.true(name + ": lines", bool(lines), part)
    for x in lines:
        replay(name, second_pos, thinking_moves(x, xboard), x)
    checks.true(name + ": move", m.group(1) in second_pos.legal_moves(), m.group(0))
    e.send("quit")
    e.finish()


def main():
    a = arguments()
    b = a.binary
    # The cases: a game position searched on the clock, then the
    # position two plies on; a position searched to depth 5, then another one.
    game_pos = game_position(GAME + ["b8c7", "e7e8"])
    uci_case(b, "uci, next move of a game",
             ["position startpos moves " + " ".join(GAME), "go wtime 1102 btime 2201 winc 50 binc 50 movestogo 2"],
             ["position startpos moves " + " ".join(GAME + ["b8c7", "e7e8"]), "go movetime 400"], game_pos)
    uci_case(b, "uci, another position",
             ["position fen " + KIWIPETE, "go depth 5"], ["position fen " + SECOND, "go depth 3"], Position(SECOND))
    uci_case(b, "uci, table move promoting",
             ["position fen " + PROMOTION, "go depth 4"], ["position fen " + PROMOTION, "go depth 4"],
             Position(PROMOTION))
    for xboard in (True, False):
        kind = "xboard" if xboard else "console"
        text_case(b, kind + ", another position", xboard,
                  ["force", "setboard " + KIWIPETE, "depth 5", "go"],
                  ["force", "setboard " + SECOND, "depth 3", "go"], Position(SECOND))
        # A set-up clears the tables; taking the move back keeps them.
        text_case(b, kind + ", table move promoting", xboard,
                  ["force", "setboard " + PROMOTION, "depth 4", "go"], ["force", "undo", "go"], Position(PROMOTION))
    checks.finish()


if __name__ == "__main__":
    main()
