"""Pondering as the search sees it: a castling word typed while the engine ponders
is read for the side the board shows to move and must be turned into the
opponent's castling before it is played; "go" while pondering makes the engine
move at once in the position after its own move."""

import re

from brim_driver import Checks, Engine, arguments, pondered_reply

args = arguments()
check = Checks()
ANNOUNCE = r"^(\d+)\. \.\.\. ([a-h][1-8][a-h][1-8][qrbn ]) $"


# Black keeps its king-side castling whatever White plays first.
CASTLE_FEN = "4k2r/5ppp/8/8/8/8/5PPP/6K1 w k - 0 1"

for word in ("O-O", "o-o", "0-0"):
    engine = Engine(args.binary, ["--time", "1"])
    engine.send("setboard " + CASTLE_FEN)
    engine.send("go")
    out, first = engine.wait_for(ANNOUNCE)
    check.equal(word + ": first announcement number", first.group(1), "1")
    if pondered_reply(out) is None:
        check.true(word + ": a reply to ponder on", False, out)
    engine.send(word)
    out, second = engine.wait_for(ANNOUNCE)
    check.equal(word + ": answer after the castling", second.group(1), "2")
    engine.send("force")
    engine.send("list")
    engine.send("quit")
    listing = engine.rest()
    check.true(word + ": black castled", re.search(r"1\.[a-h][1-8][a-h][1-8][qrbn ] \[mat:.*\n2\.e8g8  \[mat:", listing) is not None, listing)
    status, err, log = engine.finish()
    check.equal(word + ": status", status, 0)
    check.true(word + ": no correction failure", "0-0 correction failed" not in err, err)
    check.true(word + ": no illegal move", "Illegal move" not in err, err)

# "go" while pondering: the pondered reply is taken back and the engine, now
# playing the side to move, moves again at once.
engine = Engine(args.binary, ["--time", "1"])
engine.send("e2e4")
out, first = engine.wait_for(ANNOUNCE)
engine.send("go")
out, second = engine.wait_for(ANNOUNCE)
check.equal("go while pondering: the engine moves for White", second.group(1), "2")
engine.send("force")
engine.send("list")
engine.send("quit")
listing = engine.rest()
moves = re.findall(r"\d+\.([a-h][1-8][a-h][1-8])[qrbn ] \[mat:", listing)
check.equal("go while pondering: the game", moves, ["e2e4", first.group(2)[:4], second.group(2)[:4]])
status, err, log = engine.finish()
check.equal("go while pondering status", status, 0)
check.true("go while pondering: no warning", "both move and go" not in err, err)

check.finish()
