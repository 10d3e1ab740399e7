"""Two games under the real xboard against fairymax, one minute a side, both
programs thinking on the opponent's time, colours alternating (fairymax runs
behind drop_computer.py, which keeps from it the "computer" command it may
crash on): every game must end properly (no illegal move, no loss on time, no
crash, a result), the engine's standard error must hold no refused move or
command and no sanitizer report, and the engine must have thought on the
opponent's time. The engine uses the default book the build made, named on its
command line as the installed plugin names it, so the games open with book
moves."""

import os
import sys
import tempfile

from brim_driver import Checks, arguments
import xboard_gui as xg

args = arguments()
missing = xg.missing_programs(["xboard", "Xvfb", "fairymax"])
if missing:
    print("skipped: not installed: " + ", ".join(missing))
    sys.exit(xg.SKIP)

check = Checks()
book = os.path.join(os.path.dirname(args.binary), "book.bin")
if not os.path.isfile(book):
    print("skipped: the build made no default book")
    sys.exit(xg.SKIP)
with tempfile.TemporaryDirectory(prefix="brim-gui-") as tmp:
    with xg.VirtualDisplay(tmp) as display:
        match = xg.Match(tmp, [args.binary, "-x", "--book", book], xg.fairymax_command(), games=2, tc="1", inc=0,
                         ponder=True).run(display)
    log = match.log()
    xg.check_match(check, match)
    xg.check_opponent_spared(check, log)
    check.true("xboard asked for thinking on the opponent's time", "hard" in log.sent("first"))
    check.true("the engine thought on the opponent's time", xg.ponder_moves(log) > 0)
    book_moves = [line for line in log.received("first") if line.startswith("               book   0.0s")]
    check.true("the engine played from its book", len(book_moves) >= 1, log.received("first")[:40])
    check.true("the engine heard of both results",
               sum(1 for line in log.sent("first") if line.startswith("result ")) == 2, log.sent("first")[-20:])
    xg.report_match(check, match)
check.finish()
