"""The opening book at the console and under xboard: the default book at
start-up and the --book option, building a book with "book admin" and
"create" (from a file and typed in), the administration replies, and the
engine playing a book move at once, then pondering on the book's reply."""

import os
import re

from brim_driver import BOARD_RULE, NO_BOOK_STDERR, Checks, Engine, Run, arguments

args = arguments()
check = Checks()

BUILD = os.path.dirname(args.binary)
GAMES = open(os.path.join(args.fixtures, "book_games.pgn")).read()
DEFAULT_BOOK = os.path.join(BUILD, "book.bin")


def after_prompt(run):
    """Standard output from the first prompt on."""
    text = run.dialogue()
    return text[text.index("white:"):] if "white:" in text else text


def stats(parsed, errors, positions, deepest, cluster):
    return ("\n\nparsed %d moves.\nfound %d errors during parsing.\ndiscarded 0 moves (maxply=40).\n"
            "book contains %d unique positions.\ndeepest book line was %d plies.\n"
            "longest cluster of moves was %d.\n0 positions were played less than 1 times.\n"
            % (parsed, errors, positions, deepest, cluster))


TIME_USED = r"time used:  [ \d]{5}\d\.\d{3} s\n"
BOOK_LINE = "               book   0.0s    %s   %s  \n"
# A line of search output, at the console or under xboard.
SEARCH_LINE = r"^ *\d+[.&i+\-] +-?\d"

# --- start-up: the default book, and --book
run = Run(args.binary, "quit\n")
check.equal("no default book: stderr", run.full_stderr, NO_BOOK_STDERR)
check.true("no default book: logged", "No default book file: book.bin\n" in run.log_messages(), run.log)

if os.path.isfile(DEFAULT_BOOK):
    book_bytes = open(DEFAULT_BOOK, "rb").read()
    run = Run(args.binary, "book\nquit\n", files={"book.bin": book_bytes})
    check.equal("default book: stderr", run.full_stderr, "")
    check.true("default book: logged", "Using default opening book book.bin.\n" in run.log_messages(), run.log)
    check.equal("default book: status", after_prompt(run),
                "white:\tUsing: book.bin, size %d (about %d positions)\n\nwhite:"
                % (len(book_bytes), (len(book_bytes) - 131072) // 16))
else:
    check.true("the build made the default book " + DEFAULT_BOOK, False)
    book_bytes = b""

run = Run(args.binary, "book\nbook on\nquit\n", ["--book", "off"])
check.equal("--book off: nothing reported", run.full_stderr, "")
check.true("--book off: logged", "book off\n" in run.log_messages())
check.equal("--book off: status, then on without a file", after_prompt(run),
            "white:\tbook is off.\nwhite:No book loaded.\nwhite:")

run = Run(args.binary, "quit\n", ["--book", "missing.bin"])
check.equal("--book with a missing file: its reason only", run.full_stderr,
            "Unable to open (rb) book file: missing.bin\n")

if book_bytes:
    run = Run(args.binary, "book\nquit\n", ["--book", "mine.bin"], files={"mine.bin": book_bytes})
    check.equal("--book FILE: stderr", run.full_stderr, "")
    check.true("--book FILE: logged", "Book: using mine.bin.\n" in run.log_messages(), run.log)
    check.true("--book FILE: status", "\tUsing: mine.bin, size %d " % len(book_bytes) in run.stdout)

# --- building from a file, then playing from it
LISTING = (" 75% 0 e2e4     {played 3 times}\n 25% 0 d2d4     {played 1 times}\n"
           "              book moves {e2e4  d2d4  }\n")
ILLEGAL = "ERROR!  move 2: Qh9 is illegal\n"
BUILD_HEAD = "parsing pgn move file (1000 moves/dot)\n" + ILLEGAL
BUILD_SORT = "\nsorting 17 moves (200K/dot) .<done>\nmerging sorted files (1) (10K/dot)\n"

run = Run(args.binary, "book admin\ncreate games.pgn\nbook on\nbook admin\nrandom 1\ngo\nbk\nquit\n",
          files={"games.pgn": GAMES}, read_back=["book.bin"])
out = after_prompt(run)
check.equal("build: stderr", run.stderr, "")
check.true("build: header and the illegal word", out.startswith("white:" + BUILD_HEAD), out[:300])
board_at = out.find(BOARD_RULE)
board_end = out.find(BOARD_RULE + "\n", board_at)
check.true("build: the board at the illegal word", board_at > 0 and board_end > board_at, out[:1200])
rest = out[board_end + len(BOARD_RULE):]
# The longest cluster depends on where the signatures fall: any number.
head, tail = (BUILD_SORT + stats(17, 1, 15, 6, 0)).split("was 0.")
m = re.match(re.escape(head) + r"was \d+\." + re.escape(tail) + TIME_USED, rest)
check.true("build: sorting, merging and the statistics", m is not None, rest[:800])
after = rest[m.end():] if m else rest
check.true("build: book on, then the random strategy's reply", after.startswith(
    "white:white:play the most popular book line.\nwhite:" + LISTING + BOOK_LINE % ("100%", "e2e4")),
    after[:600])
before_move = after.split("1. ... e2e4  \n")[0]
check.true("build: the book move is played without a search", "1. ... e2e4  \n" in after and
           not re.search(SEARCH_LINE, before_move, re.M), after[:1500])
check.true("build: bk shows the book", "\tUsing: book.bin, size %d " % len(run.files.get("book.bin", b""))
           in after, after[-300:])
check.equal("build: only the book and the log are left", run.listing, ["book.bin", "games.pgn", "velko.log"])

# The same games give the same bytes.
again = Run(args.binary, "book admin\ncreate games.pgn\nquit\n", files={"games.pgn": GAMES}, read_back=["book.bin"])
check.true("build: the same book twice", "book.bin" in run.files and run.files == again.files)

# A ply limit of 2 keeps the first move pair of each game.
run = Run(args.binary, "book admin\ncreate games.pgn 2\nquit\n", files={"games.pgn": GAMES})
check.true("ply limit 2", "discarded 9 moves (maxply=2).\nbook contains 6 unique positions.\n" in run.stdout,
           run.stdout[-600:])

# --- typed in at the console, with its prompts
run = Run(args.binary, 'book admin\ncreate\n[Event "typed"]\n1. e4 e5 2. Nf3 end\nbook on\ngo\nquit\n')
out = after_prompt(run)
check.true("typed: prompts", out.startswith(
    "white:parsing pgn move file (1000 moves/dot)\nenter book text, first line must be [title information],\n"
    "type \"end\" to exit.\ntitle(1): WhitePieces(1): BlackPieces(1): WhitePieces(2): BlackPieces(2): "
    "\nsorting 3 moves (200K/dot) .<done>\n"), out[:500])
check.true("typed: the book plays 1. e4",
           "100% 0 e2e4     {played 1 times}\n              book moves {e2e4  }\n" + BOOK_LINE % ("100%", "e2e4")
           in out, out[-2500:])

# --- the administration replies
ADMIN = [
    ("random 0", "play best book line after search.\n"),
    ("random 2", "play the book move that produces the best static value.\n"),
    ("random 3", "play best book lines.\n"),
    ("random 4", "play from the most popular book lines.\n"),
    ("random 5", "play from the most popular book lines, but vary more.\n"),
    ("random 6", "play random book lines.\n"),
    ("random 7", "play only lines which have the famous player flag.\n"),
    ("random 9", "valid options are 0-7.\n"),
    ("played 50", "moves must be played at least  50.00 to be used.\n"),
    ("mask accept ?", ""),
    ("mask reject ??", ""),
    ("mask sideways !", "usage:  book mask accept|reject <chars>\n"),
    ("mask accept x", "unknown book mask character -x- ignored.\n"),
    ("lower 3", ""),
    ("off", "book file disabled.\n"),
    ("on", "book file enabled.\n"),
    ("create nothing.pgn", "file nothing.pgn does not exist.\n"),
    ("add nothing.pgn", "file nothing.pgn does not exist.\n"),
    ("add games.pgn", "usage:  book edit/create/off [filename]\n"),
    ("edit", "usage:  book edit/create/off [filename]\n"),
]
script = "".join("book admin\n%s\n" % line for line, _ in ADMIN) + "quit\n"
run = Run(args.binary, script, files={"games.pgn": GAMES})
# Each "book admin" line gets a prompt; its sub-command is read without one.
replies = after_prompt(run).split("white:")
for i, (line, reply) in enumerate(ADMIN):
    got = replies[i + 1] if i + 1 < len(replies) else None
    check.equal("book admin " + line, got, reply)
check.equal("admin: nothing on stderr", run.stderr, "")
check.true("admin: add builds nothing", "book.bin" not in run.listing, run.listing)

# With the book file closed by "off" but the book still on, the engine says so and searches.
run = Run(args.binary, "book admin\ncreate games.pgn\nbook on\nbook admin\noff\ngo\nquit\n", files={"games.pgn": GAMES})
check.true("no book file: reported, then a search", re.search(r"no book\.bin file\n *1[.&]", run.stdout) is not None,
           run.stdout[-1500:])

# --- analysis: the book lists its moves for "bk" and plays none
run = Run(args.binary, "book admin\ncreate games.pgn\nbook on\nanalyze\nbk\nexit\nquit\n", files={"games.pgn": GAMES})
check.true("analysis: bk lists the book moves", re.search(
    r"\tUsing: book\.bin, size \d+ \(about \d+ positions\)\n\t4 games, 2 different moves\.\n"
    r"\te2e4 +75%\n\td2d4 +25%\n\n", run.stdout) is not None, run.stdout[-1500:])
check.true("analysis: no book move played", "book   0.0s" not in run.stdout and "1. ... " not in run.stdout)

# --- under xboard: the move at once, then pondering on the book's reply
if book_bytes:
    engine = Engine(args.binary, ["--book", DEFAULT_BOOK])
    engine.send("xboard")
    engine.send("protover 2")
    engine.wait_for(r"done=1\n")
    for line in ("hard", "post", "new", "book admin", "random 1", "go"):
        engine.send(line)
    part, _ = engine.wait_for(r"^1\. \.\.\. (\S+) *\n")
    check.true("xboard: the book's listing and line", BOOK_LINE % ("100%", "e2e4") in part, part)
    check.true("xboard: no search before the book move", not re.search(SEARCH_LINE, part, re.M), part)
    check.true("xboard: the book move", part.endswith("1. ... e2e4  \n"), part[-200:])
    # It ponders on the book's most played reply: search lines come unasked.
    ponder, _ = engine.wait_for(SEARCH_LINE)
    engine.send("e7e5")
    engine.wait_for(r"^2\. \.\.\. (\S+) *\n")
    engine.send("quit")
    status, err, log = engine.finish()
    check.equal("xboard: quit status", status, 0)
    check.equal("xboard: stderr", err, "")

# --- in UCI mode: the book move at once, as bestmove
if book_bytes:
    run = Run(args.binary, "uci\nsetoption name Book File value %s\nsetoption name OwnBook value true\n"
              "isready\nposition startpos\n"
              "go wtime 60000 btime 60000\nisready\nquit\n" % DEFAULT_BOOK)
    m = re.search(r"^readyok\ninfo string book move (\S+)\nbestmove (\S+) ponder (\S+)\nreadyok\n", run.stdout, re.M)
    check.true("uci: the book move without a search, with the book's reply to ponder on",
               m is not None and m.group(1) == m.group(2), run.stdout[-600:])
    check.true("uci: a first move of the book",
               m is not None and m.group(1) in ("e2e4", "d2d4", "c2c4", "g1f3", "b2b3", "f2f4"), run.stdout[-300:])

check.finish()
