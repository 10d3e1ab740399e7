"""How the GUI match tests tell whose fault ended a game: the saved game's
result and reason, with the engine as White or Black. A flag that falls against
a bare king is a draw, and it is the fault of the side that ran out of time,
not of the engine by default; xboard's own note of that end, shorter than the
saved reason, is not a second fault."""

import os
import tempfile

from brim_driver import Checks, arguments
import xboard_gui as xg

arguments()
check = Checks()


def game(white, black, result, reason):
    return xg.Game({"White": white, "Black": black, "Result": result}, "1. e4 e5 {%s} %s" % (reason, result))


US, THEM = "Brimvaldine 2", "Fairy-Max 5.0b"
# (what, white, black, result, reason, the sides blamed)
CASES = [
    ("a proper win", US, THEM, "1-0", "White mates", []),
    ("a proper draw", THEM, US, "1/2-1/2", "Draw by repetition", []),
    ("we lose on time", US, THEM, "0-1", "Black wins on time", ["engine"]),
    ("they lose on time", THEM, US, "0-1", "Black wins on time", ["opponent"]),
    ("their flag falls against our bare king", US, THEM, "1/2-1/2", "White wins on time but bare king",
     ["opponent"]),
    ("our flag falls against their bare king", US, THEM, "1/2-1/2", "Black wins on time but bare king",
     ["engine"]),
    ("an illegal move by us", THEM, US, "1-0", "Black makes illegal move", ["engine"]),
    ("an unfinished game", US, THEM, "*", "", ["game"]),
]
for what, white, black, result, reason, sides in CASES:
    got = [side for side, _ in xg.game_faults(game(white, black, result, reason), "Brimvaldine")]
    check.equal(what, got, sides)

# xboard's debug note ends the game with the short reason; the saved game has the long one.
with tempfile.TemporaryDirectory(prefix="brim-faults-") as tmp:
    path = os.path.join(tmp, "debug.txt")
    with open(path, "w") as f:
        f.write("GameEnds(1, White wins on time, 4)\nGameEnds(2, Black wins on time, 4)\n")
    faults = xg.debug_faults(xg.DebugLog(path), saved_reasons=["White wins on time but bare king"])
    check.equal("a note told at length in the saved game is not told again",
                faults, ["xboard ended a game: Black wins on time"])
check.finish()
