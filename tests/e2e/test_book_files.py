"""Files that are not what the engine expects, and books that must survive:
a FIFO or a directory named book.bin or velko.log, or given as a book, must
not hold the engine; a book that cannot be written, or a build that read no
game, leaves the book (and the game being played) as they were."""

import os
import re
import subprocess
import tempfile

from brim_driver import BANNER, Checks, arguments

args = arguments()
check = Checks()

GAMES = open(os.path.join(args.fixtures, "book_games.pgn")).read()
# A start-up that finds a FIFO where it would block gets well within this; a
# hang would last for ever.
TIMEOUT = 30
FIFO_BOOK = "Unable to open (rb) book file: book.bin: not a regular file\nNo default book file: book.bin\n"
FIFO_LOG = "Could not open log file velko.log: not a regular file; running without a log file\n"


class Outcome:
    pass


def run(stdin_text, setup=None, argv=(), read_back=()):
    """Runs the engine in a fresh directory prepared by setup(dir); a run that
    does not end within TIMEOUT is killed and reported as hung."""
    out = Outcome()
    with tempfile.TemporaryDirectory() as tmp:
        if setup:
            setup(tmp)
        try:
            proc = subprocess.run([args.binary, *argv], input=stdin_text.encode(), cwd=tmp,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
            out.hung = False
            out.status = proc.returncode
            out.stdout = proc.stdout.decode(errors="replace")
            out.stderr = proc.stderr.decode(errors="replace")
        except subprocess.TimeoutExpired as e:
            out.hung = True
            out.status = None
            out.stdout = (e.stdout or b"").decode(errors="replace")
            out.stderr = (e.stderr or b"").decode(errors="replace")
        out.files = {}
        for name in read_back:
            path = os.path.join(tmp, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    out.files[name] = f.read()
        out.log_is_file = os.path.isfile(os.path.join(tmp, "velko.log"))
    if "runtime error:" in out.stderr or "AddressSanitizer" in out.stderr:
        raise AssertionError("sanitizer report:\n" + out.stderr)
    return out


def writer(files=None, fifos=(), dirs=()):
    def setup(tmp):
        for name, content in (files or {}).items():
            with open(os.path.join(tmp, name), "wb" if isinstance(content, bytes) else "w") as f:
                f.write(content)
        for name in fifos:
            os.mkfifo(os.path.join(tmp, name))
        for name in dirs:
            os.mkdir(os.path.join(tmp, name))
    return setup


def after_prompt(text):
    return text[text.index("white:"):] if "white:" in text else text


# A book to protect: the engine builds it from the fixture's games.
built = run("book admin\ncreate games.pgn\nquit\n", writer({"games.pgn": GAMES}), read_back=["book.bin"])
BOOK = built.files.get("book.bin", b"")
check.true("the book to protect was built", len(BOOK) > 131072, built.stdout[-600:])
STATUS = "\tUsing: book.bin, size %d (about %d positions)\n" % (len(BOOK), (len(BOOK) - 131072) // 16)

# --- FIFOs and directories where the engine reads or writes a file
cases = [
    # (what, setup, argv, stdin, expected stderr, expected dialogue after the first prompt)
    ("FIFO book.bin at start-up", writer(fifos=["book.bin"]), (), "book\nquit\n", FIFO_BOOK,
     "white:\tbook is off.\nwhite:"),
    ("directory book.bin at start-up", writer(dirs=["book.bin"]), (), "book\nquit\n", FIFO_BOOK,
     "white:\tbook is off.\nwhite:"),
    ("FIFO given to --book", writer(fifos=["pipe"]), ("--book", "pipe"), "book\nquit\n",
     "Unable to open (rb) book file: pipe: not a regular file\n", "white:\tbook is off.\nwhite:"),
    ("directory given to --book", writer(dirs=["dir"]), ("--book", "dir"), "book\nquit\n",
     "Unable to open (rb) book file: dir: not a regular file\n", "white:\tbook is off.\nwhite:"),
    ("FIFO given to the book command", writer({"book.bin": BOOK}, fifos=["pipe"]), (), "book pipe\nbook\nquit\n",
     "Unable to open (rb) book file: pipe: not a regular file\n", "white:white:\tbook is off.\nwhite:"),
    ("FIFO book.bin for book admin on", writer(fifos=["book.bin"]), ("--book", "on"), "book admin\non\nquit\n",
     FIFO_BOOK + "Unable to open (rb) book file: ./book.bin: not a regular file\n", "white:book file enabled.\nwhite:"),
]
for what, setup, argv, stdin_text, err, dialogue in cases:
    r = run(stdin_text, setup, argv)
    check.true(what + ": the engine does not hang", not r.hung, r.stdout[-300:])
    if r.hung:
        continue
    check.equal(what + ": status", r.status, 0)
    check.equal(what + ": stderr", r.stderr, err)
    check.equal(what + ": dialogue", after_prompt(r.stdout), dialogue)

# velko.log as a FIFO or a directory: said once, then no log at all.
for kind in ("fifo", "dir"):
    setup = writer(fifos=["velko.log"]) if kind == "fifo" else writer(dirs=["velko.log"])
    # Every command is logged: each would retry the opening.
    r = run("book admin\ncreate games.pgn\nbook\nforce\ne2e4\nquit\n", lambda tmp: (setup(tmp), writer(
        {"games.pgn": GAMES})(tmp)))
    what = "velko.log as a " + kind
    check.true(what + ": the engine does not hang", not r.hung, r.stdout[-300:])
    if r.hung:
        continue
    check.equal(what + ": status", r.status, 0)
    check.equal(what + ": said once on stderr", r.stderr,
                FIFO_LOG + "Unable to open (rb) book file: book.bin\nNo default book file: book.bin\n")
    check.true(what + ": the run goes on", r.stdout.startswith(BANNER) and "book contains 15 unique positions" in
               r.stdout and r.stdout.endswith("white:\tbook is off.\nwhite:white:e2e4   \nblack:"), r.stdout[-800:])
    check.true(what + ": it is left alone", not r.log_is_file)

# --- a book that cannot be created: reported, the game and the book go on
r = run("force\ne2e4\ne7e5\nbook admin\ncreate games.pgn\nlist\nbook\nquit\n",
        writer({"book.bin": BOOK, "games.pgn": GAMES}, dirs=["book.bin.tmp"]), read_back=["book.bin"])
check.equal("uncreatable book: status", r.status, 0)
check.equal("uncreatable book: reported, naming the book", r.stderr, "book_up: could not open (wb+) book.bin.\n\n")
out = after_prompt(r.stdout)
check.true("uncreatable book: said on the console, nothing parsed",
           "book not built: the book file could not be created; book.bin left as it was.\n" in out
           and "parsing pgn" not in out, out)
check.true("uncreatable book: the game goes on", re.search(r"^white:1\.e2e4  .*\n2\.e7e5  .*\nwhite:", out, re.M)
           is not None, out)
check.true("uncreatable book: the book is open again", STATUS in out, out)
check.true("uncreatable book: the book is unchanged", r.files.get("book.bin") == BOOK)

# The same without a book at all: nothing is opened, nothing else is said.
r = run("book admin\ncreate games.pgn\nbook\nquit\n", writer({"games.pgn": GAMES}, dirs=["book.bin.tmp"]),
        ("--book", "off"))
check.equal("uncreatable book, none before: status", r.status, 0)
check.equal("uncreatable book, none before: stderr", r.stderr, "book_up: could not open (wb+) book.bin.\n\n")
check.true("uncreatable book, none before: still off", after_prompt(r.stdout).endswith("white:\tbook is off.\nwhite:"),
           r.stdout[-300:])

# --- a build that read no game keeps the book that is there
KEPT = "\nbook not built: no game was read; book.bin left as it was.\n"
for what, stdin_text in (
        ("typed, then the end of input", "book admin\ncreate\n"),
        ("typed, then end", "book admin\ncreate\nend\nbook\nquit\n"),
        ("a games file without games", "book admin\ncreate empty.pgn\nbook\nquit\n"),
        ("a games file of tags only", "book admin\ncreate tags.pgn\nbook\nquit\n")):
    r = run(stdin_text, writer({"book.bin": BOOK, "empty.pgn": "", "tags.pgn": '[Event "x"]\n[Result "*"]\n\n*\n'}),
            read_back=["book.bin"])
    check.true("empty build, " + what + ": book.bin unchanged", r.files.get("book.bin") == BOOK, r.stdout[-600:])
    check.true("empty build, " + what + ": said so", KEPT in r.stdout, r.stdout[-600:])
    if "quit" in stdin_text:
        check.true("empty build, " + what + ": the book is open again", STATUS in r.stdout, r.stdout[-600:])

# --- the ply limit: any number is the limit; what is no number is reported
r = run("book admin\ncreate games.pgn -1\nquit\n", writer({"games.pgn": GAMES}), read_back=["book.bin"])
check.true("ply limit -1: taken as the limit", "not understood" not in r.stdout and
           "discarded 17 moves (maxply=-1).\nbook contains 0 unique positions.\n" in r.stdout, r.stdout[-700:])
check.equal("ply limit -1: the empty index", r.files.get("book.bin"), b"\xff" * 131072)
r = run("book admin\ncreate games.pgn forty\nquit\n", writer({"games.pgn": GAMES}))
check.true("ply limit forty: reported, 40 used", "ply limit forty not understood; using 40.\n" in r.stdout and
           "(maxply=40).\n" in r.stdout, r.stdout[-700:])

# --- after "book admin" "off" the book is on but has no file: no name is given
r = run("book\nbook admin\noff\nbook\nquit\n", writer({"book.bin": BOOK}))
check.equal("off: status names no file", after_prompt(r.stdout),
            "white:" + STATUS + "\nwhite:book file disabled.\nwhite:\tbook is on, but no book file is open.\nwhite:")

check.finish()
