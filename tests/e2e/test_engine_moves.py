"""The engine's own moves at the console: announcements, mate and stalemate,
"?" and the commands that arrive while it thinks."""

import re

from brim_driver import BOARD_RULE, Checks, Run, arguments, diagram_from_fen

args = arguments()
check = Checks()
START = diagram_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR")
DIAGRAM = "(?:" + re.escape(BOARD_RULE) + r"(?: \| (?:  | [kqrbnp]|\*[kqrbnp])){8} \|\n){8}" + re.escape(BOARD_RULE)
REPLY = r"1\. \.\.\. ([a-h][1-8][a-h][1-8])  \n"


def matches(what, pattern, text):
    check.true(what, re.fullmatch(pattern, text, re.S) is not None, "\n" + text)


# The engine answers e2e4 with its board and "1. ... " move; "quit" typed while
# it thinks ends the program once the move has been played.
run = Run(args.binary, "nopost\ne2e4\nquit\n", ["-p"])
matches("answer to e2e4", "white:white:" + re.escape("e2e4   \n") + DIAGRAM + REPLY, run.dialogue())
check.equal("answer status", run.status, 0)
check.equal("answer stderr", run.stderr, "")
msgs = run.log_messages()
check.true("quit saved during the search", "Will exit after finishing search...\n" in msgs, "".join(msgs))
check.equal("log ends after the move", msgs[-2:], ["Exiting.\n", "Closing log.\n"])

# A command that needs an idle engine stops the search and is carried out once,
# after the move, before anything else is read.
run = Run(args.binary, "nopost\ne2e4\nbd\nquit\n", ["-p"])
matches("bd after the move", "white:white:" + re.escape("e2e4   \n") + DIAGRAM + REPLY + DIAGRAM + "white:",
        run.dialogue())
out = run.dialogue()
check.equal("bd shows the position after the reply", out.count(BOARD_RULE * 1), 18)

# "new" saved during the search: carried out, and no pondering on the old game.
run = Run(args.binary, "nopost\ne2e4\nnew\nbd\nquit\n")
matches("new after the move", "white:white:" + re.escape("e2e4   \n") + DIAGRAM + REPLY + "white:" +
        re.escape(START) + "white:", run.dialogue())
check.true("new logged", "NEW game.\n" in run.log_messages())

# "force" saved during the search: the next move is only recorded.
run = Run(args.binary, "nopost\ne2e4\nforce\nd2d4\nquit\n")
matches("force after the move", "white:white:" + re.escape("e2e4   \n") + DIAGRAM + REPLY + "white:" +
        re.escape("d2d4   \n") + "black:", run.dialogue())

# "?" makes the engine move at once; "go" in force mode makes it play the side to move.
run = Run(args.binary, "nopost\nforce\ne2e4\ngo\n?\nquit\n", ["-p"])
matches("go and ?", "white:white:white:" + re.escape("e2e4   \n") + "black:" + DIAGRAM + REPLY + "white:",
        run.dialogue())
msgs = run.log_messages()
check.true("move now logged", "move NOW - Stopping search.\n" in msgs and "Leaving force mode.\n" in msgs and
           "setting computer_color to BLACK.\n" not in msgs, "".join(msgs))

# A move for the side the engine plays is recorded and not answered.
run = Run(args.binary, "white\ne2e4\nquit\n", ["-p"])
check.equal("colour mismatch", run.dialogue(), "white:white:" + "e2e4   \n" + "black:")
check.true("mismatch logged", "computer_color = 0, but turn = 32?\n" in run.log_messages())

# End of input while the engine thinks: it still moves, then ends.
for options in (["-p"], []):
    run = Run(args.binary, "nopost\ne2e4\n", options)
    matches(f"EOF while thinking {options}", "white:white:" + re.escape("e2e4   \n") + DIAGRAM + REPLY + "white:",
            run.dialogue())
    check.equal(f"EOF while thinking status {options}", run.status, 0)
    check.equal(f"EOF while thinking stderr {options}", run.stderr, "EOF encountered while reading input.\n")
    check.true(f"EOF seen by the search {options}",
               "EOF encountered while reading search input?\n" in run.log_messages(), run.log)

# Mate given, mate suffered, stalemate.
cases = [
    ("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", r"1\. \.\.\. a1a8  \nWhite mates\n"),
    ("R5k1/5ppp/8/8/8/8/5PPP/6K1 b - -", r"White mates \(1-0\)\n"),
    ("6k1/8/8/8/8/8/r4PPP/r5K1 w - -", r"Black mates \(0-1\)\n"),
    ("7k/5Q2/6K1/8/8/8/8/8 b - -", r"Draw \(Stalemate\)\n"),
]
for fen, announcement in cases:
    run = Run(args.binary, f"nopost\ndepth 4\nsetboard {fen}\ngo\nquit\n", ["-p"])
    out = run.dialogue()
    board = re.escape(diagram_from_fen(fen))
    matches(f"end of game {fen}", "white:white:" + "(?:white|black):" + board + "(?:white|black):" +
            "(?:" + DIAGRAM + ")?" + announcement + "(?:white|black):", out)
    check.equal(f"end of game status {fen}", run.status, 0)

check.finish()
