"""Thinking on the opponent's time: the expected reply turns the ponder search into
the engine's own search, another reply is played and answered, commands that need
an idle engine wait for the end of pondering, "ping" is answered at once."""

import re
import sys

from brim_driver import Checks, Engine, arguments, diagram_from_fen, pondered_reply

args = arguments()
check = Checks()


def first_move(engine):
    engine.send("e2e4")
    out, m = engine.wait_for(r"^1\. \.\.\. ([a-h][1-8][a-h][1-8])  $")
    return out, m.group(1)


def other_move(reply):
    return "a2a3" if reply != "a2a3" else "h2h3"


# Ponder hit: the expected reply is not searched again; the running search ends
# on the engine's clock and its move is played.
engine = Engine(args.binary, ["--time", "1"])
out, move = first_move(engine)
reply = pondered_reply(out)
if reply is None or "using saved move instead" in out:
    print("the engine had no reply to ponder on")
    engine.finish()
    sys.exit(77)
engine.send("ping 7")
engine.wait_for(r"^pong 7$")
engine.send(reply)
out, m = engine.wait_for(r"^2\. \.\.\. ([a-h][1-8][a-h][1-8])  $")
check.true("ponder hit budget", "allocated were " in out and "due to ponder this is " in out, out)
check.true("no echo of the expected reply", reply + "   \n" not in out, out)
engine.send("quit")
status, err, log = engine.finish()
check.equal("ponder hit status", status, 0)
check.true("ping answered while pondering", "ping-pong 7\n" in log, log)

# Ponder miss: another legal reply stops the pondering and is played and answered.
engine = Engine(args.binary, ["--time", "1"])
out, move = first_move(engine)
reply = pondered_reply(out)
engine.send(other_move(reply))
out, m = engine.wait_for(r"^2\. \.\.\. ([a-h][1-8][a-h][1-8])  $")
check.true("ponder miss searches anew", "due to ponder" not in out, out)
engine.send("force")
engine.send("list")
listing, _ = engine.wait_for(r"^3\.\S+  \[mat:.*\n")  # the fourth ply
check.true("the other reply is in the game", re.search(r"^2\." + other_move(reply) + "  ", listing, re.M) is not None,
           listing)
engine.send("quit")
status, err, log = engine.finish()
check.equal("ponder miss status", status, 0)

# "new" while pondering waits for the end of the ponder search, then starts afresh;
# an illegal reply while pondering is reported and the engine waits.
engine = Engine(args.binary, ["--time", "1"])
first_move(engine)
engine.send("new")
engine.send("bd")
out, _ = engine.wait_for(re.escape(diagram_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR")))
engine.send("e2e4")
first_move_out, _ = engine.wait_for(r"^1\. \.\.\. [a-h][1-8][a-h][1-8]  $")
engine.send("e1e3")
engine.send("quit")
status, err, log = engine.finish()
check.equal("new while pondering status", status, 0)
check.true("new carried out", "NEW game.\n" in log, log)
check.true("illegal reply while pondering", "Illegal move: e1e3   (while pondering)\n" in err, err)

# At the console a reply in algebraic notation while the engine ponders is the
# opponent's move, as it is while the engine waits; one that is no move here
# is an unknown command, as it would be then.
engine = Engine(args.binary, ["--time", "1"])
engine.send("e4")
engine.wait_for(r"^1\. \.\.\. [a-h][1-8][a-h][1-8]  $")
engine.send("Qh5")  # legal after e4 whatever Black played, short of a check
engine.wait_for(r"^2\. \.\.\. [a-h][1-8][a-h][1-8]  $")
engine.send("Nf6")
engine.send("ping 4")
engine.wait_for(r"pong 4$")
engine.send("list")
listing, _ = engine.wait_for(r"^3\.\S+  \[mat:.*\n")
engine.send("quit")
status, err, log = engine.finish()
check.equal("algebraic reply status", status, 0)
check.true("the algebraic reply is in the game", re.search(r"^2\.d1h5  ", listing, re.M) is not None, listing)
check.true("no unknown command but the one that is no move", err == "Error (unknown command): Nf6\n\n", err)

check.finish()
