"""A Polyglot book given with --book (or "book FILE", or UCI's "Book File")
plays its moves at the console, under xboard and in UCI; its listing shows
the weights; "bk" in analysis lists them; a file that is neither kind of book
(text, or a file of zeros or of 0xFF bytes) is refused and the earlier book
kept.

The fixture polyglot_fischer.bin was made by the real polyglot tool:
`polyglot make-book -pgn F -bin polyglot_fischer.bin -min-game 1 -max-ply 16`
with F the first 60 games of ../shared/data/pgn/fischer.pgn. The keys below
are the format's published keys of the initial position and of 1. e4."""

import os
import re
import struct

from brim_driver import Checks, Engine, Run, arguments

args = arguments()
check = Checks()

BOOK = open(os.path.join(args.fixtures, "polyglot_fischer.bin"), "rb").read()
START_KEY = 0x463B96181691FC9C
AFTER_E4_KEY = 0x823C9B50FD114196


def entries(key):
    """(move text, weight) of key in the fixture, in file order; read here
    from the format's description, independently of the engine."""
    found = []
    for at in range(0, len(BOOK), 16):
        k, move, weight, _ = struct.unpack(">QHHI", BOOK[at:at + 16])
        if k == key:
            sq = lambda s: "abcdefgh"[s & 7] + str((s >> 3) + 1)
            found.append((sq((move >> 6) & 63) + sq(move & 63), weight))
    return found


START = entries(START_KEY)
AFTER_E4 = entries(AFTER_E4_KEY)
check.true("the fixture holds both positions", len(START) >= 3 and len(AFTER_E4) >= 2, (START, AFTER_E4))
START_MOVES = {m for m, _ in START}
TOTAL = sum(w for _, w in START)
# Files that are no book: text, and an index of no position (zeros, 0xFF bytes).
NOT_BOOKS = {"notes.txt": "no book at all\n" * 20000, "zeros.bin": b"\0" * 300000, "ones.bin": b"\xff" * 300000}
FILES = dict(NOT_BOOKS, **{"fischer.bin": BOOK})


def listing(found, total):
    """The probe's listing of book moves, heaviest first (equal weights in the
    order of the engine's move generation, which the test does not know: the
    fixture has no equal weights at these two positions)."""
    lines = ""
    for move, weight in sorted(found, key=lambda e: -e[1]):
        lines += "%3d%% 0 %-8s {weight %d}\n" % (weight * 100 // total, move, weight)
    return lines


# --- console: the book's move, chosen by weight, with the weights listed
run = Run(args.binary, "book admin\nrandom 1\ngo\nbk\nquit\n", ["--book", "fischer.bin"], files=FILES)
best = max(START, key=lambda e: e[1])[0]
check.equal("console: nothing on stderr", run.stderr, "")
check.true("console: the listing with weights", listing(START, TOTAL) in run.stdout, run.stdout[-1500:])
check.true("console: plays the heaviest move", "1. ... %s" % best in run.stdout, run.stdout[-800:])
check.true("console: bk names the Polyglot book",
           "\tUsing: fischer.bin, size %d (%d Polyglot entries)\n" % (len(BOOK), len(BOOK) // 16) in run.stdout,
           run.stdout[-400:])

# The default strategy draws among the moves; every draw is a book move.
for seed in range(3):
    run = Run(args.binary, "go\nquit\n", ["--book", "fischer.bin"], files=FILES)
    m = re.search(r"1\. \.\.\. (\S+)", run.stdout)
    check.true("console: a drawn book move", m is not None and m.group(1) in START_MOVES, run.stdout[-600:])

# --- a file that is neither kind of book: refused, the earlier book kept
for name in NOT_BOOKS:
    refusal = "Not an opening book: %s (neither this engine's book nor a Polyglot book)\n" % name
    run = Run(args.binary, "book %s\nbook\nquit\n" % name, ["--book", "fischer.bin"], files=FILES)
    check.equal("refused %s: the reason" % name, run.stderr, refusal)
    check.true("refused %s: the earlier book still in use" % name,
               "\tUsing: fischer.bin, size %d " % len(BOOK) in run.stdout, run.stdout[-400:])
    run = Run(args.binary, "book\nquit\n", ["--book", name], files=FILES)
    check.true("refused %s at start: said so" % name, run.stderr.startswith(refusal), run.stderr)
    check.true("refused %s at start: no book" % name, "\tbook is off.\n" in run.stdout, run.stdout[-300:])

# --- xboard: the first move from the book, then the reply to 1. e4
engine = Engine(args.binary, ["--book", "fischer.bin"], files=FILES)
engine.send("xboard")
engine.send("protover 2")
engine.wait_for(r"^feature .*done=1")
engine.send("new")
engine.send("go")
out, m = engine.wait_for(r"^\d+\. \.\.\. (\S+)")
check.true("xboard: the first move is a book move", m.group(1) in START_MOVES, out[-600:])
engine.send("new")
engine.send("e2e4")
out, m = engine.wait_for(r"^\d+\. \.\.\. (\S+)")
check.true("xboard: the reply to 1. e4 is a book move", m.group(1) in {mv for mv, _ in AFTER_E4}, out[-600:])
# Analysis: "bk" shows the listing of the position.
engine.send("new")
engine.send("analyze")
engine.send("bk")
engine.send("exit")
engine.send("quit")
out = engine.rest()
engine.finish()
lines = "".join("\t%s   %3d%%\n" % (mv, w * 100 // TOTAL) for mv, w in sorted(START, key=lambda e: -e[1]))
check.true("xboard: bk in analysis lists the weights",
           ("\tweight %d, %d different moves.\n" % (TOTAL, len(START))) + lines in out, out[-1200:])

# --- UCI: OwnBook with the Book File, the book move said as such
engine = Engine(args.binary, files=FILES)
engine.send("uci")
engine.wait_for(r"^uciok$")
engine.send("setoption name Book File value notes.txt")
out, _ = engine.wait_for(r"^info string Book File: .*$")
check.true("uci: a file that is no book is refused",
           "info string Book File: notes.txt is no opening book; the book stays as it was" in out, out)
engine.send("setoption name Book File value fischer.bin")
for name in NOT_BOOKS:
    engine.send("setoption name Book File value " + name)
    engine.send("isready")
    out, _ = engine.wait_for(r"^readyok$")
    check.true("uci: %s is refused after a good book" % name,
               "info string Book File: %s is no opening book; the book stays as it was" % name in out, out)
engine.send("setoption name OwnBook value true")
engine.send("position startpos moves e2e4")
engine.send("go wtime 60000 btime 60000")
out, m = engine.wait_for(r"^bestmove (\S+)")
said = re.search(r"^info string book move (\S+)$", out, re.M)
check.true("uci: book move said and played", said is not None and said.group(1) == m.group(1)
           and m.group(1) in {mv for mv, _ in AFTER_E4}, out[-800:])
engine.send("quit")
engine.finish()

# The book named on the command line is UCI's Book File; OwnBook switches it on.
engine = Engine(args.binary, ["--uci", "--book", "fischer.bin"], files=FILES)
engine.send("uci")
out, _ = engine.wait_for(r"^uciok$")
check.true("uci --book: the Book File", "option name Book File type string default fischer.bin\n" in out, out)
engine.send("setoption name OwnBook value true")
engine.send("position startpos")
engine.send("go wtime 60000 btime 60000")
out, m = engine.wait_for(r"^bestmove (\S+)")
said = re.search(r"^info string book move (\S+)$", out, re.M)
check.true("uci --book: the first move from the book", said is not None and said.group(1) == m.group(1)
           and m.group(1) in START_MOVES, out[-800:])
engine.send("quit")
engine.finish()

check.finish()
