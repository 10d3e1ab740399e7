"""A new game (UCI "ucinewgame", xboard "new") searches as a fresh process
does: a node-limited or fixed-depth search after it prints the lines of the
same search in a new process, whatever the games before it taught the
search's tables, with one thread or after several."""

import re

from brim_driver import Checks, Engine, arguments

args = arguments()
check = Checks()

POSITION = "position startpos moves e2e4 c7c5 g1f3"
OTHER = "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
SEARCH = "go nodes 50000"


def masked(text):
    """The search's lines with what the clock decides left out."""
    lines = [re.sub(r" nps \d+ time \d+", "", line) for line in text.splitlines()]
    return [line for line in lines if line.startswith(("info depth", "bestmove"))]


def uci_engine(kind):
    e = Engine(args.binary, ["--uci"])
    e.send("uci")
    e.wait_for(r"^uciok")
    e.send(f"setoption name Search value {kind}")
    return e


def uci_search(e, position, go):
    e.send(position)
    e.send(go)
    return masked(e.wait_for(r"^bestmove .*\n")[0])


def uci_new_game(e):
    e.send("ucinewgame")
    e.send("isready")
    e.wait_for(r"^readyok")


# What goes before the new game, in UCI: (what, steps) with steps a list of
# ("search", position, go) or ("send", line).
BEFORE = [
    ("the same search", [("search", POSITION, SEARCH)]),
    ("another game", [("search", OTHER, SEARCH), ("search", OTHER + " moves e1g1 f8c5", "go nodes 80000")]),
    ("four threads, then one", [("send", "setoption name Threads value 4"), ("search", OTHER, "go movetime 300"),
                                ("search", POSITION, "go depth 9"), ("send", "setoption name Threads value 1")]),
]

for kind in ("strong", "classic"):
    fresh_engine = uci_engine(kind)
    uci_new_game(fresh_engine)
    fresh = uci_search(fresh_engine, POSITION, SEARCH)
    fresh_engine.finish()
    check.true(f"{kind}: the fresh search has lines", len(fresh) > 3, fresh)
    for what, steps in BEFORE:
        e = uci_engine(kind)
        uci_new_game(e)
        for step in steps:
            if step[0] == "send":
                e.send(step[1])
            else:
                uci_search(e, step[1], step[2])
        for game in (1, 2):
            uci_new_game(e)
            check.equal(f"UCI, {kind}, after {what}: search of new game {game}", uci_search(e, POSITION, SEARCH), fresh)
        status, err, _ = e.finish()
        check.equal(f"UCI, {kind}, after {what}: exit", (status, err), (0, ""))

# xboard: the same at a fixed depth, after a game with four cores and one.
XBOARD_SETUP = ["force", "e2e4", "c7c5", "g1f3"]


def xboard_engine(kind):
    e = Engine(args.binary)
    for line in ("xboard", "protover 2"):
        e.send(line)
    e.wait_for(r"done=1")
    for line in ("new", "post", "easy", f"option Search={kind}"):
        e.send(line)
    return e


def xboard_search(e, n):
    """The thinking lines and the move of a depth-9 search of the game's
    position, n the ping that ends the set-up."""
    for line in XBOARD_SETUP + ["sd 9", f"ping {n}"]:
        e.send(line)
    e.wait_for(rf"^pong {n}\n")
    e.send("go")
    text = e.wait_for(r"^\d+\. \.\.\. \S+ *\n")[0]
    # The time and its padding: a time of 99 and one of 100 centiseconds are
    # the same search.
    lines = [re.sub(r"^( *\d+\S* +-?\d+) +\d+", r"\1 <t>", line) for line in text.splitlines()]
    return [line for line in lines if re.match(r"^ *\d+\S* +-?\d+ |^\d+\. \.\.\. ", line)]


for kind in ("strong", "classic"):
    e = xboard_engine(kind)
    fresh = xboard_search(e, 1)
    e.finish()
    e = xboard_engine(kind)
    e.send("cores 4")
    xboard_search(e, 1)
    e.send("cores 1")
    for game in (1, 2):
        e.send("new")
        e.send("easy")
        check.equal(f"xboard, {kind}: search of new game {game}", xboard_search(e, game + 1), fresh)
    e.send("quit")
    status, err, _ = e.finish()
    check.equal(f"xboard, {kind}: exit", (status, err), (0, ""))

check.finish()
