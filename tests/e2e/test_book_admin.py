"""Every sub-command of "book admin" at the console: its reply for well-formed,
partial, unknown and badly cased words, what it does to the probe that
follows, and the end of input in the middle of its arguments."""

import os

from brim_driver import Checks, Run, arguments

args = arguments()
check = Checks()

GAMES = open(os.path.join(args.fixtures, "book_games.pgn")).read()
USAGE = "usage:  book edit/create/off [filename]\n"
MASK_USAGE = "usage:  book mask accept|reject <chars>\n"


def after_prompt(run):
    text = run.dialogue()
    return text[text.index("white:"):] if "white:" in text else text


# --- the replies: each "book admin" gets a prompt, its sub-command none.
# Words are compared whole and with their case; what follows the arguments on
# the line is dropped with the sub-command.
REPLIES = [
    ("off", "book file disabled.\n"),
    ("on", "book file enabled.\n"),
    ("off trailing words", "book file disabled.\n"),
    ("o", USAGE),
    ("of", USAGE),
    ("offf", USAGE),
    ("OFF", USAGE),
    ("On", USAGE),
    ("status", USAGE),
    ("admin", USAGE),
    ("cr", USAGE),
    ("creat nothing.pgn", USAGE),
    ("creates nothing.pgn", USAGE),
    ("create nothing.pgn", "file nothing.pgn does not exist.\n"),
    ("create nothing.pgn 30", "file nothing.pgn does not exist.\n"),
    ("create nothing.pgn forty", "ply limit forty not understood; using 40.\nfile nothing.pgn does not exist.\n"),
    ("ad", USAGE),
    ("adds games.pgn", USAGE),
    ("add", USAGE),
    ("add nothing.pgn", "file nothing.pgn does not exist.\n"),
    ("add games.pgn 5", USAGE),
    ("add games.pgn five", "ply limit five not understood; using 40.\n" + USAGE),
    ("rand 1", USAGE),
    ("randoms 1", USAGE),
    ("Random 1", USAGE),
    ("random 1 6", "play the most popular book line.\n"),
    ("random\t6", "play random book lines.\n"),
    ("random -1", "valid options are 0-7.\n"),
    ("random 8", "valid options are 0-7.\n"),
    ("random 1x", "valid options are 0-7.\n"),
    ("random 99999999999", "valid options are 0-7.\n"),
    ("random 5", "play from the most popular book lines, but vary more.\n"),
    ("play 50", USAGE),
    ("playeds 50", USAGE),
    ("played -5", "moves must be played at least  -5.00 to be used.\n"),
    ("played 1e1", "moves must be played at least  10.00 to be used.\n"),
    ("played 0.5", "moves must be played at least   0.50 to be used.\n"),
    ("played 12345", "moves must be played at least 12345.00 to be used.\n"),
    ("played inf", USAGE),
    ("played 5%", USAGE),
    ("played", "moves must be played at least   0.50 to be used.\n"),  # its number on the next line
    ("0.5", None),  # (the line above's number)
    ("mas accept ?", USAGE),
    ("masks accept ?", USAGE),
    ("mask accepts ?", MASK_USAGE),
    ("mask Accept ?", MASK_USAGE),
    ("mask accept ?!z", "unknown book mask character -z- ignored.\n"),
    ("mask reject ??", ""),
    ("mask reject", ""),  # its characters on the next line
    ("?", None),
    ("lo 3", USAGE),
    ("lowers 3", USAGE),
    ("lower 3x", USAGE),
    ("lower -3", ""),
    ("lower 1", ""),
    ("edit", USAGE),
    ("help", USAGE),
    ("x" * 100, USAGE),
    ("off" + "f" * 100, USAGE),
]
script = ""
for line, reply in REPLIES:
    script += ("book admin\n" if reply is not None else "") + line + "\n"
# A blank line and blanks before the word: it is read from the first line that has one.
script += "book admin\n\n   \n\trandom 3\nquit\n"
run = Run(args.binary, script, files={"games.pgn": GAMES})
replies = after_prompt(run).split("white:")
expected = [r for _, r in REPLIES if r is not None] + ["play best book lines.\n"]
check.equal("replies: as many as sub-commands", len(replies) - 2, len(expected))
for i, reply in enumerate(expected):
    got = replies[i + 1] if i + 1 < len(replies) else None
    check.equal("book admin reply %d" % i, got, reply)
check.equal("replies: nothing on stderr", run.stderr, "")
check.equal("replies: nothing built", run.listing, ["games.pgn", "velko.log"])

# --- the end of input where a sub-command or its argument was due: the
# sub-command does nothing and says nothing; the engine then ends as at any
# end of input.
for script in ("book admin\n", "book admin\n\n", "book admin\nrandom", "book admin\nrandom\n",
               "book admin\nplayed\n", "book admin\nlower\n", "book admin\nmask\n", "book admin\nmask accept\n",
               "book admin\nmask reject  \n"):
    run = Run(args.binary, script)
    check.equal("end of input: %r stdout" % script, after_prompt(run), "white:white:")
    check.equal("end of input: %r stderr" % script, run.stderr, "EOF encountered while reading input.\n")
    check.equal("end of input: %r status" % script, run.status, 0)

# --- what the settings do to the probe that follows. These games give 1. e4
# twice and 1. d4! once, all without a result.
PROBE_GAMES = ('[Event "a"]\n[Result "*"]\n\n1. e4 e5 *\n\n[Event "b"]\n[Result "*"]\n\n1. e4 c5 *\n\n'
               '[Event "c"]\n[Result "*"]\n\n1. d4! d5 *\n')
BUILD = "book admin\ncreate games.pgn\nbook on\nsd 1\n"
PLAIN = " 66% 0 e2e4     {played 2 times}\n 33% 0 d2d4     {played 1 times}\n"
BOTH = "              book moves {e2e4  d2d4  }\n"


def book_line(move, note=""):
    return "               book   0.0s    100%%   %s  %s\n" % (move, note)


def probe(settings):
    """What the engine prints for "go" after the settings, and its stderr."""
    run = Run(args.binary, BUILD + "".join("book admin\n%s\n" % s for s in settings) + "go\nquit\n",
              files={"games.pgn": PROBE_GAMES})
    out = run.stdout
    return out[out.rindex("white:") + len("white:"):] if "white:" in out else out, run.stderr


GOOD = (" 66% 0 e2e4     {played 2 times}\n 33% 0 d2d4  !  {played 1 times}\n"
        "              book moves {d2d4  }\n" + book_line("d2d4", "!"))
ONLY_E4 = "100% 0 e2e4     {played 2 times}\n              book moves {e2e4  }\n" + book_line("e2e4")
# The settings, what the probe prints first, and the book move (None: there is
# none, the engine searches).
PROBES = [
    # The good move is the only one chosen from while "!" is accepted.
    ([], GOOD, "d2d4"),
    (["mask accept =", "random 1"], PLAIN + BOTH + book_line("e2e4"), "e2e4"),
    (["mask reject !"], ONLY_E4, "e2e4"),
    (["mask accept =", "lower 2", "random 1"],
     " 66% 0 e2e4     {played 2 times}\n 33% 0 d2d4     {played 1 times} (<2)\n" + BOTH + book_line("e2e4"), "e2e4"),
    # The most played move is below 90% of the games: listed, then searched.
    (["played 90", "mask accept =", "random 1"], PLAIN + BOTH, None),
    # Every flag rejected leaves the moves without any; every flag accepted
    # again brings the good move back.
    (["mask reject *"], ONLY_E4, "e2e4"),
    (["mask reject *", "mask accept *"], GOOD, "d2d4"),
    (["off"], "no book.bin file\n", None),
    (["off", "on", "mask accept =", "random 1"], PLAIN + BOTH + book_line("e2e4"), "e2e4"),
]
for settings, head, move in PROBES:
    out, err = probe(settings)
    rest = out[len(head):]
    if move is None:
        ok = out.startswith(head) and "book" not in rest and "\n1. ... " in rest
    else:
        ok = out.startswith(head) and "\n1. ... %s  \n" % move in rest
    check.true("probe after %s" % settings, ok, "\n" + out[:600])
    check.equal("probe after %s: stderr" % settings, err, "")

check.finish()
