"""How the GUI match tests tell whose fault ended a game: the saved game's
result and reason, with the engine as White or Black. A flag that falls against
a bare king is a draw, and it is the fault of the side that ran out of time,
not of the engine by default; xboard's own note of that end, shorter than the
saved reason, is not a second fault. A match that hangs is the engine's fault,
unless polyglot told xboard that the opponent's engine died."""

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

# A match that hung: the engine's fault, unless polyglot said its engine died.
with tempfile.TemporaryDirectory(prefix="brim-faults-") as tmp:
    path = os.path.join(tmp, "debug.txt")
    with open(path, "w") as f:
        f.write("77828 >second: usermove g2f1\n86766 >first : result 1-0 {White wins on time}\n")
    quiet = xg.DebugLog(path)
    with open(path, "a") as f:
        f.write("77900 <second: tellusererror POLYGLOT: pipex_exit(): /usr/games/gnuchess -u: "
                "child terminated with signal 6.\n")
    died = xg.DebugLog(path)
    check.equal("a hung match is the engine's fault", xg.unfinished_match_faults(True, 540, 1, 2, quiet),
                (["xboard did not finish the match within 540 s", "1 of 2 games saved"], []))
    ours, theirs = xg.unfinished_match_faults(True, 540, 1, 2, died)
    check.equal("a match hung by the opponent's death is the opponent's fault", (ours, len(theirs)), ([], 2))
    check.true("the death is told", all("signal 6" in t for t in theirs), theirs)
    check.equal("a finished match has no such fault", xg.unfinished_match_faults(False, 540, 2, 2, died), ([], []))
check.finish()
