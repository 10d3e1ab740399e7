"""Lines longer than the input buffer: refused whole with an error reply that
names the line, in every state of the engine; nothing of them is carried out,
least of all their tail as a command of its own. A line of exactly the buffer's
127 characters is still an ordinary line. The UCI reader has its own, larger
bound and refuses in the same way."""

import re

from brim_driver import Checks, Engine, Run, arguments

args = arguments()
check = Checks()

LIMIT = 127
UCI_LIMIT = 8191


def padded(head, tail, length):
    """head and tail with blanks between them, length characters in all."""
    return head + " " * (length - len(head) - len(tail)) + tail


def refusal(line):
    return "Error (line longer than %d characters): %s...\n" % (LIMIT, line[:LIMIT])


# ------------------------------------------------------------ idle, console

# (what, input, the dialogue after the start-up texts, stderr)
LONG_QUIT = padded("ping 1", "quit", 131)
LONG_Y = "y" * 200
LONG_AT_END = padded("ping 5", "quit", 140)
CASES = [
    ("tail quit not carried out", LONG_QUIT + "\nping 2\nquit\n",
     "white:white:pong 2\nwhite:", refusal(LONG_QUIT)),
    ("a line of 128 characters", padded("ping 4", "", 128) + "\nping 2\nquit\n",
     "white:white:pong 2\nwhite:", refusal(padded("ping 4", "", 128))),
    ("an unknown word too long", LONG_Y + "\nquit\n", "white:white:", refusal(LONG_Y)),
    ("too long at the end of the input", LONG_AT_END,
     "white:white:", refusal(LONG_AT_END) + "EOF encountered while reading input.\n"),
    # At the limit: the line is taken as it is, and nothing of it is left over
    # for another read (no second prompt).
    ("exactly 127 characters", padded("ping 3", "", LIMIT) + "\nquit\n", "white:pong 3\nwhite:", ""),
    ("127 characters and CR LF", padded("ping 3", "", LIMIT) + "\r\nquit\n", "white:pong 3\nwhite:", ""),
    ("126 characters and CR LF", padded("ping 3", "", LIMIT - 1) + "\r\nquit\n", "white:pong 3\nwhite:", ""),
    ("127 characters, unknown", "z" * LIMIT + "\nquit\n", "white:white:",
     "Error (unknown command): " + "z" * LIMIT + "\n"),
]
for what, text, dialogue, err in CASES:
    run = Run(args.binary, text)
    check.equal(what + ": stdout", run.dialogue(), dialogue)
    check.equal(what + ": stderr", run.stderr, err)
    check.equal(what + ": status", run.status, 0)
run = Run(args.binary, LONG_QUIT + "\nquit\n")
check.true("the refusal is logged", refusal(LONG_QUIT) in run.log_messages(), run.log)

# Board editing reads its own lines: a queen's line too long there, with a
# second queen in its tail, places neither.
LONG_QUEENS = padded("Qd1", "Qd8", 130)
run = Run(args.binary, "edit\nKe1\n" + LONG_QUEENS + "\nc\nKe8\n.\nquit\n")
check.true("edit: neither queen placed", "tmp: 4k3/8/8/8/8/8/8/4K3 w - - 0 0 \n" in run.stdout, run.stdout)
check.equal("edit: stderr", run.stderr, refusal(LONG_QUEENS))

# ------------------------------------------------------------ idle, xboard

# A 130-character "name" line whose tail reads "new": the game goes on.
LONG_NEW = "name " + "x" * 122 + "new"
assert len(LONG_NEW) == 130
run = Run(args.binary, "xboard\nforce\ne2e4\n" + LONG_NEW + "\nlist\nquit\n")
check.true("xboard: the game is kept", re.search(r"^1\.e2e4  \[mat", run.stdout, re.M) is not None, run.stdout)
check.equal("xboard: the name is not taken", "NEW game.\n" in run.log_messages(), False)
check.equal("xboard: stderr", run.stderr, refusal(LONG_NEW))

# ---------------------------------------------------- while thinking, xboard

THINKING = r"^ {0,2}\d+[&.+\-i] "
MOVE = r"^1\. \.\.\. [a-h][1-8][a-h][1-8]  $"


def sync(engine, n):
    """Output up to the engine's answer to "ping n"."""
    engine.send("ping %d" % n)
    out, _ = engine.wait_for(r"^pong %d$" % n)
    return out


# Analysing: a tail "exit" would end the analysis and "." would be refused.
engine = Engine(args.binary)
for line in ["xboard", "post", "analyze"]:
    engine.send(line)
engine.wait_for(THINKING)
LONG_EXIT = padded("ping 1", "exit", 131)
engine.send(LONG_EXIT)
out = sync(engine, 2)
engine.send(".")
out += sync(engine, 3)
engine.send("exit")
engine.send("quit")
status, err, log = engine.finish()
check.true("analysing: still analysing", re.search(r"^stat01: ", out, re.M) is not None, out)
check.true("analysing: nothing of the line carried out", "pong 1" not in out, out)
check.equal("analysing: stderr", err, refusal(LONG_EXIT))
check.equal("analysing: status", status, 0)

# Pondering and searching the engine's own move: a tail "quit" would be carried
# out once the search has ended, and the later ping would find no engine.
def thinking_on_own_move(state):
    engine = Engine(args.binary)
    try:
        for line in ["xboard", "new", "hard", "st 2", "e2e4"]:
            engine.send(line)
        if state == "pondering":
            engine.wait_for(MOVE)
            engine.wait_for(THINKING)  # the ponder search's thinking
        engine.send(LONG_QUIT)
        out = sync(engine, 2)
        if state == "searching":
            out += engine.wait_for(MOVE)[0]
        out += sync(engine, 3)
    except AssertionError as e:
        engine.proc.kill()
        check.true(state + ": the dialogue goes on", False, str(e)[-600:])
        return
    engine.send("quit")
    status, err, log = engine.finish()
    check.true(state + ": nothing of the line carried out", "pong 1" not in out, out)
    check.equal(state + ": stderr", err, refusal(LONG_QUIT))
    check.equal(state + ": status", status, 0)


for state in ["pondering", "searching"]:
    thinking_on_own_move(state)

# ------------------------------------------------------------------- UCI


def uci_engine():
    engine = Engine(args.binary)
    engine.send("uci")
    engine.wait_for(r"^uciok$")
    return engine


def ready(engine):
    engine.send("isready")
    return engine.wait_for(r"^readyok$")[0]


def lines(text):
    return [line for line in text.splitlines() if line]


UCI_REFUSAL = "info string line longer than %d characters ignored" % UCI_LIMIT
engine = uci_engine()
engine.send(padded("isready", "quit", UCI_LIMIT + 9))
out = ready(engine)
check.equal("uci idle: refused, the tail not carried out", lines(out), [UCI_REFUSAL, "readyok"])
engine.send(padded("isready", "", UCI_LIMIT))
out, _ = engine.wait_for(r"^readyok$")
check.equal("uci idle: a line at the limit", lines(out), ["readyok"])
# While searching: a tail "stop" would end the search with its bestmove.
engine.send("go infinite")
engine.wait_for(r"^info depth 1 ")
engine.send(padded("isready", "stop", UCI_LIMIT + 9))
out = ready(engine)
check.true("uci searching: refused", UCI_REFUSAL in out, out)
check.true("uci searching: still searching", "bestmove" not in out, out)
engine.send("stop")
engine.wait_for(r"^bestmove ")
engine.send("quit")
status, err, log = engine.finish()
check.equal("uci: status", status, 0)

check.finish()
