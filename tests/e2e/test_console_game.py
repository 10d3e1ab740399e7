"""A console game: moves in both notations, the replies to bad moves, take-backs,
set-up commands that fail, and the draw announcements."""

import re

from brim_driver import Checks, Run, arguments, diagram_from_fen

args = arguments()
check = Checks()


def echo(move):
    return move + "   \n"


# Moves for both sides in force mode, then take-backs.
lines = ["force", "d4", "d5", "Nf3", "Nf6", "Nd2", "g1g3", "Nbd2", "bd", "undo", "remove", "bd",
         "list", "undo", "undo", "undo", "quit"]
run = Run(args.binary, "\n".join(lines) + "\n")
out = run.dialogue()
expected_start = ("white:white:" + echo("d2d4") + "black:" + echo("d7d5") + "white:" + echo("g1f3") +
                  "black:" + echo("g8f6") + "white:Ambiguous move\nwhite:white:" + echo("b1d2") + "black:" +
                  diagram_from_fen("rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPPNPPPP/R1BQKB1R") +
                  "black:white:white:" + diagram_from_fen("rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR") +
                  "white:")
check.equal("game up to the listing", out[:len(expected_start)], expected_start)
listing = out[len(expected_start):]
check.true("listing of two plies",
           re.fullmatch(r"1\.d2d4  \[mat: [^\n]*\] rev: 0\n2\.d7d5  \[mat: [^\n]*\] rev: 0\n"
                        r"white:black:white:white:", listing) is not None, repr(listing))
check.true("listing shows the e.p. square of d4", "ep:23" in listing, listing)
check.equal("game stderr", run.stderr,
            "Error (unknown command): Nd2\n\nIllegal move: g1g3  \ncan't go back further!\n")
check.equal("game status", run.status, 0)
check.log_ends_with("game log", run, ["Error (unknown command): Nd2\n", "\n",
                                      "input: do_command() failed for command 0.\n",
                                      "Undoing two plies.\n", "can't go back further!\n",
                                      "Exiting.\n", "Closing log.\n"])

# Coordinate moves of every kind are checked for legality.
run = Run(args.binary, "force\ne2e4\ne7e5\ng1f3\ng8f6\nf1c4\nf8c5\nO-O\ne8g8\nquit\n")
out = run.dialogue()
check.true("castling in both notations", out.endswith(echo("e1g1") + "black:" + echo("e8g8") + "white:"), out)
check.equal("coordinate game stderr", run.stderr, "")

# A position text that cannot be set up leaves the position as it was.
good = "4k3/8/8/8/8/8/8/R3K3 w Q -"
run = Run(args.binary, f"setboard {good}\nsetboard 8/8/8/8/8/8/8/8 w - -\n"
          "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq -\nsetboard\nbd\nquit\n")
out = run.dialogue()
check.true("good set-up shows the board", out.startswith("white:" + diagram_from_fen(good)), out[:200])
check.true("old position kept", out.endswith(diagram_from_fen(good) + "white:"), out[-400:])
check.true("failed set-ups answered with reason 64",
           "Error (executing command failed): setboard 8/8/8/8/8/8/8/8 w - -\n\n" in run.stderr and
           "Error (executing command failed): setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq -\n\n"
           in run.stderr and run.stderr.endswith("Error (executing command failed): setboard\n\n"), run.stderr)
check.equal("set-up status", run.status, 0)

# After a set-up the old game's moves cannot be taken back.
run = Run(args.binary, f"force\ne4\nsetboard {good}\nundo\nbd\nquit\n")
check.true("undo after setboard", run.dialogue().endswith(diagram_from_fen(good) + "white:"))
check.equal("undo after setboard stderr", run.stderr, "can't go back further!\n")

# The editor: bad input keeps the position; a finished edit sets it up.
run = Run(args.binary, "edit\nKe1\nZz\nbd\nedit\nKe1\nRh1\nblack\nKe8\n.\nbd\nquit\n")
out = run.dialogue()
check.true("edit refused", "Error (executing command failed): edit\n\n" in run.stderr, run.stderr)
start = diagram_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR")
check.true("position kept after a bad edit", start in out, out)
check.true("edited position", out.endswith(diagram_from_fen("4k3/8/8/8/8/8/8/4K2R") + "white:"), out[-300:])
check.true("edit logged", "do_command: entered edit mode.\n" in run.log_messages())

# "new" restores the start, the engine's side and the depth limit.
run = Run(args.binary, f"setboard {good}\ndepth 3\nwhite\nforce\nnew\nbd\nquit\n")
check.true("new", run.dialogue().endswith(start + "white:"))
check.log_ends_with("new log", run, ["DEPTH set to: 3\n", "Brimvaldine is now playing WHITE.\n", "NEW game.\n",
                                     "Exiting.\n", "Closing log.\n"])

# Threefold repetition: the start position for the third time.
shuffle = ["Nf3", "Nf6", "Ng1", "Ng8"] * 2
run = Run(args.binary, "force\n" + "\n".join(shuffle) + "\nquit\n")
out = run.dialogue()
check.true("repetition announced once", out.count("Draw (0.5-0.5)\n") == 1 and
           out.endswith(echo("f6g8") + "Draw (0.5-0.5)\nwhite:"), out[-200:])

# The fifty-move rule: a white rook snaking over ranks 2 to 7, then the king
# steps aside and the rook turns back, so that no position comes twice; the
# black rook swings between d8 and e8.
path = []
for rank in range(2, 8):
    files = "bcdefgh" if rank % 2 == 0 else "hgfedcb"
    path += [f"{f}{rank}" for f in files]
white_moves = [path[i] + path[i + 1] for i in range(len(path) - 1)]
white_moves.append("a1b1")
white_moves += [path[-1 - i] + path[-2 - i] for i in range(50 - len(white_moves))]
black_moves = ["d8e8" if i % 2 == 0 else "e8d8" for i in range(50)]
moves = [m for pair in zip(white_moves, black_moves) for m in pair]
run = Run(args.binary, "setboard k2r4/8/8/8/8/8/1R6/K7 w - -\nforce\n" + "\n".join(moves) + "\nquit\n")
out = run.dialogue()
check.equal("fifty moves announced once", out.count("50 move rule\n"), 1)
check.true("after the hundredth ply", out.endswith(echo(moves[-1]) + "50 move rule\nDraw (0.5-0.5)\nwhite:"),
           out[-200:])
check.equal("fifty moves stderr", run.stderr, "")

check.finish()
