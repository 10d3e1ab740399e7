"""Several search threads: the options in UCI, xboard and on the command line
with their refusals; one thread searches as before; with four threads every
move is legal in both searches, searchmoves and MultiPV hold, node limits stay
exact and repeatable, and quit in the middle of a search ends the engine at
once; xboard analysis keeps to its exclusions."""

import os
import random
import re
import sys
import time

from brim_driver import Checks, Engine, Run, arguments

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from chessref import random_game  # noqa: E402

args = arguments()
check = Checks()
MOST = min(256, os.cpu_count() or 1)
THREADS = min(4, MOST)


def uci_run(lines, options=()):
    return Run(args.binary, "uci\n" + "".join(line + "\n" for line in lines) + "quit\n", args=["--uci", *options])


def masked(text):
    """The search's report without the figures that depend on the clock."""
    return re.sub(r" (time|nps) \d+", "", text)


# ----------------------------------------------------------------- options

run = uci_run(["setoption name Threads value %d" % THREADS, "uci"])
check.true("UCI announces Threads from 1 to the machine's processors",
           "option name Threads type spin default 1 min 1 max %d\n" % MOST in run.stdout, run.stdout)
check.true("UCI announces Threads as set",
           "option name Threads type spin default %d min 1 max %d\n" % (THREADS, MOST) in run.stdout, run.stdout)
for value in ["0", str(MOST + 1), "many"]:
    run = uci_run(["setoption name Threads value " + value, "isready"])
    check.true("UCI refuses Threads " + value,
               "info string Threads: %s is no number of threads from 1 to %d\nreadyok\n" % (value, MOST) in run.stdout,
               run.stdout[-300:])

run = Run(args.binary, "xboard\nprotover 2\ncores %d\ncores 0\ncores x\ncores 100000\nquit\n" % THREADS)
check.true("xboard announces smp", "\nfeature smp=1\n" in run.stdout, run.stdout)
check.equal("xboard refuses cores 0 and cores x", run.stderr.count("Error (executing command failed): cores"), 2)
check.true("xboard takes more cores than there are as all of them",
           "Threads set to: %d" % MOST in run.log, run.log[-500:])

run = Run(args.binary, "quit\n", args=["--threads", "0"])
check.true("--threads 0: said and ignored",
           "Ignoring --threads 0: the number of threads is a whole number from 1 to %d." % MOST in run.stderr,
           run.stderr)

# ---------------------------------------------------- one thread as before

SEARCH = ["position startpos moves e2e4 e7e5 g1f3", "go depth 6", "isready"]
fresh = uci_run(SEARCH)
again = uci_run(["setoption name Threads value %d" % THREADS, "position startpos", "go depth 5", "isready",
                 "setoption name Threads value 1", "ucinewgame", *SEARCH])
check.equal("back to one thread, a search is as a fresh engine's",
            masked(again.stdout.split("readyok\n")[1]), masked(fresh.stdout.split("readyok\n")[0].split("uciok\n")[1]))

# Node limits are counted on one thread, so they stay exact and repeatable.
node_search = ["position startpos moves d2d4 d7d5", "go nodes 20000", "isready"]
one = uci_run(node_search)
four = uci_run(node_search, options=["--threads", str(THREADS)])
check.equal("go nodes with threads searches as one thread", masked(four.stdout.split("uciok\n")[1]),
            masked(one.stdout.split("uciok\n")[1]))

# ------------------------------------------------------- four threads play


rng = random.Random(23)
positions = []
while len(positions) < 24:
    p = random_game(rng, 2, 60)
    if p.legal_moves():
        positions.append(p)

for search in ["classic", "strong"]:
    e = Engine(args.binary, options=["--uci", "--threads", str(THREADS)])
    e.send("uci")
    e.wait_for("^uciok$")
    e.send("setoption name Search value " + search)
    bad = []
    for k, p in enumerate(positions):
        e.send("position fen " + p.fen())
        e.send("go depth 7" if k % 2 == 0 else "go movetime 150")
        part, m = e.wait_for(r"^bestmove (\S+)")
        legal = {mv for mv in p.legal_moves()}
        if m.group(1) not in legal:
            bad.append((p.fen(), m.group(1)))
        nodes = [int(n) for n in re.findall(r" nodes (\d+)", part)]
        if nodes != sorted(nodes):
            bad.append((p.fen(), "node counts fall: %s" % nodes))
    # searchmoves: only the moves named, whichever thread finds the line.
    for p in positions[:8]:
        allowed = sorted(p.legal_moves())[:2]
        e.send("position fen " + p.fen())
        e.send("go depth 7 searchmoves " + " ".join(allowed))
        _, m = e.wait_for(r"^bestmove (\S+)")
        if m.group(1) not in allowed:
            bad.append((p.fen(), "searchmoves %s gave %s" % (allowed, m.group(1))))
    # MultiPV: the main thread's lines, distinct at every depth.
    e.send("setoption name MultiPV value 3")
    e.send("position startpos moves e2e4")
    e.send("go depth 6")
    part, _ = e.wait_for(r"^bestmove \S+")
    for depth in range(1, 7):
        firsts = re.findall(r"^info depth %d .*multipv \d .* pv (\S+)" % depth, part, re.M)
        if len(firsts) != 3 or len(set(firsts)) != 3:
            bad.append(("multipv", "depth %d lines %s" % (depth, firsts)))
    e.send("quit")
    status, err, _ = e.finish()
    check.equal("%s search with %d threads: legal moves, rising counts, searchmoves, MultiPV" % (search, THREADS),
                bad, [])
    check.equal("%s search with %d threads: exit status" % (search, THREADS), status, 0)

# xboard analysis with threads: an excluded move is gone from the lines that
# follow, whichever thread they come from.
LINE = re.compile(r"^\s*(\d+)([&.+\-i])\s+-?\d+\s+\d+\s+\d+\s+(?:T\d+\s+)?(\S+)", re.M)
e = Engine(args.binary)
for line in ["xboard", "protover 2", "cores %d" % THREADS, "new", "force", "e2e4", "post", "analyze"]:
    e.send(line)
part, _ = e.wait_for(r"^\s*6\. .*$")
best = LINE.findall(part)[-1][2]
e.send("exclude " + best)
e.wait_for(r"^\s*1[&.] ")  # the analysis starts again
part, _ = e.wait_for(r"^\s*7\. .*$")
e.send("exit")
e.send("quit")
status, err, _ = e.finish()
firsts = [m[2] for m in LINE.findall(part)]
check.true("xboard analysis with cores %d: %s excluded from the lines after it" % (THREADS, best),
           firsts and best not in firsts, firsts)
check.equal("xboard analysis with threads: exit status", status, 0)

# quit while every thread searches ends the engine at once and cleanly.
e = Engine(args.binary, options=["--uci", "--threads", str(THREADS)])
e.send("uci")
e.send("position startpos")
e.send("go infinite")
e.wait_for(r"^info depth 8 ")
began = time.monotonic()
e.send("quit")
status, err, _ = e.finish()
check.equal("quit during a search with threads: exit status", status, 0)
check.true("quit during a search with threads: at once", time.monotonic() - began < 5.0)

check.finish()
