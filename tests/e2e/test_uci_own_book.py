"""The engine's own book in UCI mode, with book.bin in the working directory:
OwnBook is announced as off and is off until the GUI sets it; "Book File"
chooses the file without switching the book on; and a go that asks for
analysis (depth, infinite, nodes, mate, searchmoves) is searched, never
answered from the book."""

import os
import re

from brim_driver import Checks, Engine, arguments

args = arguments()
check = Checks()

BOOK = os.path.join(os.path.dirname(args.binary), "book.bin")
if not os.path.isfile(BOOK):
    check.true("the build made the default book " + BOOK, False)
    check.finish()
BOOK_BYTES = open(BOOK, "rb").read()

BESTMOVE = r"^bestmove (\S+)(?: ponder (\S+))?$"
BOOK_MOVE = re.compile(r"^info string book move (\S+)$", re.M)
SEARCH_LINE = re.compile(r"^info depth \d+ .* pv ", re.M)


def start(options=()):
    engine = Engine(args.binary, list(options), files={"book.bin": BOOK_BYTES})
    engine.send("uci")
    out, _ = engine.wait_for(r"^uciok$")
    return engine, out


def go(engine, line, stop=False):
    """The engine's answer to go from the start position: whether the book
    gave it, whether it was searched, and the move."""
    engine.send("position startpos")
    engine.send(line)
    if stop:
        engine.wait_for(r"^info depth 2 ")
        engine.send("stop")
    out, m = engine.wait_for(BESTMOVE)
    return BOOK_MOVE.search(out) is not None, SEARCH_LINE.search(out) is not None, m.group(1)


def close(engine, what):
    engine.send("quit")
    status, err, _ = engine.finish()
    check.equal(what + ": status", status, 0)
    check.equal(what + ": stderr", err, "")


for options in ([], ["--uci"]):
    what = "with %s" % (options or "uci as the first line")
    engine, out = start(options)
    check.true(what + ": OwnBook announced off",
               "\noption name OwnBook type check default false\n" in out, out[-400:])
    # Off as announced: a timed go is searched.
    from_book, searched, _ = go(engine, "go movetime 200")
    check.true(what + ": OwnBook off by default: no book move", not from_book and searched, engine.text[-400:])
    # The file alone does not switch the book on.
    engine.send("setoption name Book File value book.bin")
    from_book, searched, _ = go(engine, "go movetime 200")
    check.true(what + ": Book File alone: no book move", not from_book and searched, engine.text[-400:])
    # Switched on: a timed go is answered from the book.
    engine.send("setoption name OwnBook value true")
    for line in ["go movetime 200", "go wtime 60000 btime 60000"]:
        from_book, searched, _ = go(engine, line)
        check.true(what + ": OwnBook on: the book answers " + line, from_book and not searched, engine.text[-400:])
    # Analysis is searched whatever the book says.
    for line, stop in [("go depth 3", False), ("go infinite", True), ("go depth 3 wtime 60000 btime 60000", False),
                       ("go nodes 5000 movetime 200", False), ("go mate 2 movetime 200", False),
                       ("go searchmoves e2e4 d2d4 movetime 200", False)]:
        from_book, searched, _ = go(engine, line, stop)
        check.true(what + ": analysis is searched: " + line, searched and not from_book, engine.text[-400:])
    # The announced default stays what the engine starts with.
    engine.send("uci")
    out, _ = engine.wait_for(r"^uciok$")
    check.true(what + ": OwnBook still announced off by default",
               "option name OwnBook type check default false\n" in out, out)
    engine.send("setoption name OwnBook value false")
    from_book, searched, _ = go(engine, "go movetime 200")
    check.true(what + ": OwnBook set off again: no book move", not from_book and searched, engine.text[-400:])
    close(engine, what)

check.finish()
