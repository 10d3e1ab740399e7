"""A book built here from PGN and written as a Polyglot book with "book admin"
"polyglot": what polyglot itself reads from it (info-book, dump-book) against
the engine's own probe, the replies and failures of the sub-command, and the
game in progress, which it leaves as it was."""

import os
import re
import subprocess
import sys
import tempfile

from brim_driver import SKIP, Checks, arguments, without_book_report

POLYGLOT = "/usr/games/polyglot"
if not os.path.exists(POLYGLOT):
    print("skipped: %s is not installed" % POLYGLOT)
    sys.exit(SKIP)

args = arguments()
check = Checks()
# 350 of Fischer's games, every different opening of four plies among them:
# a book of over 10,000 entries that travels with the repository.
GAMES = open(os.path.join(args.fixtures, "export_games.pgn"), "rb").read()
PROMPT = re.compile(r"(?:white|black):")
USAGE = "usage:  book polyglot <outfile> [<bookfile>]\n"
WROTE = re.compile(r"^wrote (\d+) entries for (\d+) positions to (\S+)\.\n$")


class Session:
    """One run of the engine in a fresh directory holding files and dirs: the
    replies to its input lines (one prompt each), what it left there, and the
    bytes of the files asked for."""

    def __init__(self, lines, files=None, dirs=(), read_back=()):
        with tempfile.TemporaryDirectory() as tmp:
            for name, content in (files or {}).items():
                with open(os.path.join(tmp, name), "wb") as f:
                    f.write(content)
            for name in dirs:
                os.mkdir(os.path.join(tmp, name))
            proc = subprocess.run([args.binary], input=("\n".join(lines) + "\n").encode(), cwd=tmp,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
            self.stdout = proc.stdout.decode(errors="replace")
            self.stderr = without_book_report(proc.stderr.decode(errors="replace"))
            self.listing = sorted(os.listdir(tmp))
            self.dirs = sorted(n for n in self.listing if os.path.isdir(os.path.join(tmp, n)))
            self.files = {}
            for name in read_back:
                path = os.path.join(tmp, name)
                if os.path.isfile(path):
                    with open(path, "rb") as f:
                        self.files[name] = f.read()
        if "runtime error:" in self.stderr or "AddressSanitizer" in self.stderr:
            raise AssertionError("sanitizer report:\n" + self.stderr)
        first = PROMPT.search(self.stdout)
        # replies[i]: what the engine printed for the i-th line read at a prompt.
        self.replies = PROMPT.split(self.stdout[first.start():])[1:] if first else []


def polyglot(*argv):
    """polyglot's standard output for argv, run in a directory of its own."""
    with tempfile.TemporaryDirectory() as tmp:
        proc = subprocess.run([POLYGLOT, *argv], cwd=tmp, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=300)
        return proc.returncode, proc.stdout.decode(errors="replace")


def dump(book, color):
    """polyglot's dump-book of the book for a colour: for each line of moves
    before a move of that colour, the percentages it gives to that colour's
    moves there."""
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "in.bin"), "wb") as f:
            f.write(book)
        subprocess.run([POLYGLOT, "dump-book", "-bin", "in.bin", "-color", color, "-out", "dump.txt"], cwd=tmp,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        text = open(os.path.join(tmp, "dump.txt")).read()
    positions = {}
    for line in text.splitlines():
        m = re.match(r"^\d+: (.*)$", line)
        if not m:
            continue
        prefix = []
        for word in m.group(1).split():
            if re.match(r"^\d+\.$", word):
                continue
            if word.startswith("{trans"):
                break
            mm = re.match(r"^(\S+?)\{(\d+)%\}$", word)
            if mm:
                positions.setdefault(tuple(prefix), {})[mm.group(1)] = int(mm.group(2))
                prefix.append(mm.group(1))
            else:
                prefix.append(word)
    return positions


# --- the book: built from Fischer's games and written as a Polyglot book.
build = Session(["book admin", "create fischer.pgn", "book admin", "polyglot out.bin", "book admin",
                 "polyglot named.bin book.bin", "quit"],
                files={"fischer.pgn": GAMES}, read_back=("book.bin", "out.bin", "named.bin"))
reply = build.replies[1] if len(build.replies) > 1 else ""
m = WROTE.match(reply)
check.true("the reply names what was written", m is not None, repr(reply))
entries, positions = (int(m.group(1)), int(m.group(2))) if m else (0, 0)
out = build.files.get("out.bin", b"")
check.equal("16 bytes an entry", len(out), 16 * entries)
check.true("a book of some size", entries > 10000, str(entries))
check.equal("a named book is written as the open one", build.files.get("named.bin"), out)
check.equal("named book: reply", build.replies[2] if len(build.replies) > 2 else "",
            reply.replace("out.bin", "named.bin"))
check.equal("nothing left beside the books", build.listing,
            ["book.bin", "fischer.pgn", "named.bin", "out.bin", "velko.log"])
check.equal("build: stderr", build.stderr, "")

# --- polyglot's own account of it: every position with moves lies on a line
# from the initial position, and no position is missing.
with tempfile.TemporaryDirectory() as tmp:
    with open(os.path.join(tmp, "out.bin"), "wb") as f:
        f.write(out)
    status, info = polyglot("info-book", "-bin", os.path.join(tmp, "out.bin"))
counts = dict((k.strip(), int(v)) for k, v in re.findall(r"^([A-Za-z ]+?)\s*:\s*(\d+)$", info, re.M))
check.equal("info-book: status", status, 0)
check.equal("info-book: positions on lines", counts.get("Positions on lines for white", 0) +
            counts.get("Positions on lines for black", 0), positions)
check.equal("info-book: isolated positions", counts.get("Isolated positions"), 0)

# --- dump-book against the engine's own probe. The positions after at most
# one move of each side: each is reached by one line only, so the probe there
# sees every game that reached it. For each, the engine is given polyglot's
# moves (its echo says which they are) and then probes its book with "go".
white = dump(out, "white")
black = dump(out, "black")
chosen = [p for p in white if len(p) in (0, 2)] + [p for p in black if len(p) == 1]
check.true("dump-book: the first moves", () in white and len(white[()]) > 5, str(white.get(())))
check.true("dump-book: positions to compare", len(chosen) > 30, str(len(chosen)))

lines = ["easy"]
asked = []  # (position, [(san, index of its line)], index of "go")
for p in chosen:
    lines += ["new", "force", "sd 1", *p]
    moves = []
    for san in white.get(p, black.get(p)) if len(p) % 2 == 0 else black[p]:
        moves.append((san, len(lines)))
        lines += [san, "undo"]
    asked.append((p, moves, len(lines)))
    lines.append("go")
lines.append("quit")
probe = Session(lines, files={"book.bin": build.files.get("book.bin", b"")})
CANDIDATE = re.compile(r"^ *\d+% -?\d+ (\S+).*\{played (\d+) times\}$", re.M)
for p, moves, go in asked:
    given = (white if len(p) % 2 == 0 else black)[p]
    native = dict((mv, int(n)) for mv, n in CANDIDATE.findall(probe.replies[go] if go < len(probe.replies) else ""))
    total = sum(native.values())
    coords = {}
    for san, at in moves:
        coords[san] = probe.replies[at].strip() if at < len(probe.replies) else "?"
    check.equal("after %s: the same moves" % " ".join(p), sorted(coords.values()), sorted(native))
    for san, pct in given.items():
        count = native.get(coords[san], 0)
        # polyglot rounds to the nearest percent.
        ok = total > 0 and abs(pct - count * 100.0 / total) <= 0.5
        check.true("after %s: %s at %d%%" % (" ".join(p), san, pct), ok,
                   "(played %d of %d times)" % (count, total))
check.equal("probe: stderr", probe.stderr, "")

# --- the replies to wrong uses; none leaves a file behind or touches one.
OLD = b"an older file"
wrong = Session(["book admin", "polyglot", "book admin", "polyglot   ", "book admin", "polyglot out.bin nosuch.bin",
                 "book admin", "polyglot out.bin fischer.pgn", "book admin", "polyglot out.bin keep.bin",
                 "book admin", "polyglot no/such/dir/out.bin", "book admin", "polyglot adir", "book admin",
                 "polyglot book.bin", "book admin", "polyglot ./book.bin", "book admin", "polyglot keep.bin",
                 "book admin", "off", "book admin", "polyglot out.bin", "quit"],
                files={"book.bin": build.files.get("book.bin", b""), "fischer.pgn": GAMES, "keep.bin": OLD},
                dirs=("adir",), read_back=("keep.bin", "book.bin"))
NOT_WRITTEN = "polyglot book not written: "
check.equal("wrong uses: replies", wrong.replies[:9], [
    USAGE, USAGE,
    NOT_WRITTEN + "book file nosuch.bin does not open.\n",
    NOT_WRITTEN + "fischer.pgn is not a book of this engine's format.\n",
    NOT_WRITTEN + "keep.bin is not a book of this engine's format.\n",
    NOT_WRITTEN + "no/such/dir/out.bin could not be written; left as it was.\n",
    NOT_WRITTEN + "adir is not a regular file; left as it was.\n",
    NOT_WRITTEN + "book.bin is the book it would be made from.\n",
    NOT_WRITTEN + "./book.bin is the book it would be made from.\n",
])
check.true("wrong uses: another file is written over", len(wrong.replies) > 9 and
           WROTE.match(wrong.replies[9]) is not None, repr(wrong.replies[9:10]))
check.equal("wrong uses: no book open", wrong.replies[10:12],
            ["book file disabled.\n", NOT_WRITTEN + "no book file is open and none is named.\n"])
check.equal("wrong uses: the book as it was", wrong.files.get("book.bin"), build.files.get("book.bin"))
check.equal("wrong uses: the directory as it was", wrong.dirs, ["adir"])
check.equal("wrong uses: only keep.bin written", wrong.listing, ["adir", "book.bin", "fischer.pgn", "keep.bin",
                                                                 "velko.log"])
check.equal("wrong uses: keep.bin written last", wrong.files.get("keep.bin"), out)
check.equal("wrong uses: stderr", wrong.stderr, "")

# --- a game in progress: the board, the game record and the side to move are
# the same after the sub-command, and the game goes on.
GAME = ["force", "e4", "c5", "Nf3", "d6", "d4", "cxd4", "Nxd4", "Nf6", "Nc3"]
game = Session(GAME + ["bd", "list", "book admin", "polyglot g.bin", "bd", "list", "book admin",
                       "polyglot h.bin book.bin", "bd", "list", "a6", "list", "quit"],
               files={"book.bin": build.files.get("book.bin", b"")}, read_back=("g.bin",))
n = len(GAME)
check.true("game: exported", WROTE.match(game.replies[n + 2]) is not None, repr(game.replies[n + 2]))
check.equal("game: board after", game.replies[n + 3], game.replies[n])
check.equal("game: record after", game.replies[n + 4], game.replies[n + 1])
check.equal("game: board after the named book", game.replies[n + 6], game.replies[n])
check.equal("game: record after the named book", game.replies[n + 7], game.replies[n + 1])
check.equal("game: black to move", game.replies[n + 8], "a7a6   \n")
check.true("game: goes on", game.replies[n + 9].startswith(game.replies[n + 1]) and "a7a6" in game.replies[n + 9],
           repr(game.replies[n + 9]))
check.equal("game: the same book", game.files.get("g.bin"), out)
check.equal("game: stderr", game.stderr, "")

check.finish()
