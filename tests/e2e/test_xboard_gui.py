"""Two games under the real xboard against fairymax, one minute a side, both
programs thinking on the opponent's time, colours alternating: every game must
end properly (no illegal move, no loss on time, no crash, a result), the
engine's standard error must hold no refused move or command and no sanitizer
report, and the engine must have thought on the opponent's time. The engine
uses the default book the build made, named on its command line as the
installed plugin names it, so the games open with book moves."""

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
        match = xg.Match(tmp, [args.binary, "-x", "--book", book], xg.find_program("fairymax"), games=2, tc="1", inc=0,
                         ponder=True).run(display)
    games = match.games()
    log = match.log()
    trace = match.trace()
    report = ["xboard command: " + xg.shell_quote(match.command)]
    for g in games:
        report.append("  %s {%s} %d plies" % (g.header(), g.reason, g.plies()))

    for fault in match.faults():
        check.true(fault, False)
    check.equal("games saved", len(games), 2)
    check.equal("colours alternate", [g.colour_of("Brimvaldine") for g in games], ["white", "black"])
    # Short games would mean the engine stopped answering early and something
    # else ended them.
    check.true("every game has moves of both sides", all(g.plies() >= 2 for g in games),
               [g.plies() for g in games])
    check.equal("one engine process for the match", trace.starts(), 1)
    check.true("xboard asked for thinking on the opponent's time", "hard" in log.sent("first"))
    check.true("the engine thought on the opponent's time", xg.ponder_moves(log) > 0)
    book_moves = [line for line in log.received("first") if line.startswith("               book   0.0s")]
    check.true("the engine played from its book", len(book_moves) >= 1, log.received("first")[:40])
    check.true("the engine heard of both results",
               sum(1 for line in log.sent("first") if line.startswith("result ")) == 2, log.sent("first")[-20:])
    if check.failures:
        check.failures.append("\n".join(report))
        check.failures.append("engine standard error:\n" + trace.stderr[-3000:])
        check.failures.append("end of xboard's debug log:\n" + log.text[-4000:])
        check.failures.append("saved games:\n" + (open(match.pgn).read() if os.path.exists(match.pgn) else "none"))
    else:
        print("\n".join(report))
check.finish()
