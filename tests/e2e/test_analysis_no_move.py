"""Analysis goes on after a move word that reads as no move: "a1a1" has the
form of a coordinate move, but names none. It gets the refusal of any illegal
move and the search keeps running, with thinking lines and a status line that
still change; only a real end of the input ends the analysis (and the program)."""

import re
import time

from brim_driver import Checks, Engine, arguments

args = arguments()
check = Checks()

THINKING = r"^ {0,2}\d+[&.+\-i] "
STAT = re.compile(r"^(?:white:|black:)*stat01: (\d+) (\d+) (\d+) (\d+) (\d+) .*$", re.M)
TRIES = 50  # status requests before the search counts as frozen; each waits a moment


def sync(engine, n):
    engine.send("ping %d" % n)
    out, _ = engine.wait_for(r"^(?:white:|black:)*pong %d$" % n)
    return out


def status(engine, n):
    """The node count of the status line answered before "ping n"."""
    engine.send(".")
    out = sync(engine, n)
    m = STAT.search(out)
    return int(m.group(2)) if m else None


for mode in ["xboard", "console"]:
    engine = Engine(args.binary)
    for line in (["xboard"] if mode == "xboard" else []) + ["post", "analyze"]:
        engine.send(line)
    engine.wait_for(THINKING)
    engine.send("a1a1")
    sync(engine, 1)
    first = status(engine, 2)
    check.true(mode + ": a status line", first is not None)
    n, later = 3, first
    while later == first and n < 3 + TRIES:
        time.sleep(0.1)
        later = status(engine, n)
        n += 1
    check.true(mode + ": the status line is fresh after a1a1", later is not None and later != first,
               "nodes %r then %r" % (first, later))
    if later != first:
        # The search still runs: it prints its next thinking line.
        engine.wait_for(THINKING)
    # The real end of the input ends the analysis and the program as "quit" does.
    status_code, err, log = engine.finish()
    check.equal(mode + ": stderr", err, "Illegal move: \nEOF encountered while reading input.\n")
    check.equal(mode + ": status", status_code, 0)
    check.true(mode + ": the end of input seen while analysing",
               "EOF encountered while reading analysis input?" in log, log[-2000:])
    check.true(mode + ": the log ends normally", log.endswith("Exiting.\n" + log.splitlines(keepends=True)[-1])
               and log.endswith("Closing log.\n"), log[-500:])

check.finish()
