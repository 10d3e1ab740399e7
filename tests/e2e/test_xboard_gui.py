"""Two games under the real xboard against fairymax, one minute a side, both
programs thinking on the opponent's time, colours alternating: every game must
end properly (no illegal move, no loss on time, no crash, a result), the
engine's standard error must hold no refused move or command and no sanitizer
report, and the engine must have thought on the opponent's time."""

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
with tempfile.TemporaryDirectory(prefix="brim-gui-") as tmp:
    with xg.VirtualDisplay(tmp) as display:
        match = xg.Match(tmp, [args.binary, "-x"], xg.find_program("fairymax"), games=2, tc="1", inc=0,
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
