"""UCI mode under a real client: xboard runs Brimvaldine through PolyGlot, the
adapter that drives a UCI engine for any xboard interface, for two games
against fairymax (behind drop_computer.py, as in test_xboard_gui.py), one
minute a side, both programs thinking on the opponent's time. The engine is
started without options, so PolyGlot also reads its start-up lines before
"uci". Every game must end properly (no illegal move, no loss on time, no
crash, a result), the engine must have refused nothing that PolyGlot sent it,
and it must have been asked to think on the opponent's time."""

import os
import re
import sys
import tempfile

from brim_driver import Checks, arguments
import xboard_gui as xg

args = arguments()
missing = xg.missing_programs(["xboard", "Xvfb", "fairymax", "polyglot"])
if missing:
    print("skipped: not installed: " + ", ".join(missing))
    sys.exit(xg.SKIP)

check = Checks()
with tempfile.TemporaryDirectory(prefix="brim-uci-gui-") as tmp:
    adapter_log = os.path.join(tmp, "polyglot.log")
    # xboard's own way of running a UCI engine (-fUCI), through the adapter it
    # names, here with the adapter's log of both sides of the dialogue.
    adapter = '%s -noini -log true -lf "%s" -ec "%%fcp" -ed "%%fd"' % (xg.find_program("polyglot"), adapter_log)
    with xg.VirtualDisplay(tmp) as display:
        match = xg.Match(tmp, [args.binary], xg.fairymax_command(), games=2, tc="1", inc=0, ponder=True,
                         extra=["-fUCI", "-adapterCommand", adapter]).run(display)
    log = match.log()
    trace = match.trace()
    adapter_text = open(adapter_log, errors="replace").read() if os.path.exists(adapter_log) else ""
    to_engine = re.findall(r"Adapter->Engine: (.*)", adapter_text)
    from_engine = re.findall(r"Engine->Adapter: (.*)", adapter_text)

    xg.check_match(check, match)
    xg.check_opponent_spared(check, log)
    check.true("the adapter spoke UCI", "uci" in to_engine and "uciok" in from_engine, to_engine[:10])
    check.true("the engine identified itself", "id name Brimvaldine 2.16.pl1 KW" in from_engine, from_engine[:40])
    refused = [line for line in from_engine if line.startswith("info string")]
    check.equal("nothing the adapter sent was refused", refused, [])
    check.true("the engine searched in UCI mode", any(line.startswith("bestmove ") for line in from_engine))
    check.true("xboard asked for thinking on the opponent's time", "hard" in log.sent("first"))
    check.true("the engine was asked to ponder",
               any(line.startswith("go ") and "ponder" in line.split() for line in to_engine),
               [line for line in to_engine if line.startswith("go ")][-10:])
    check.true("the engine's log shows UCI mode", "UCI mode.\n" in trace.log, trace.log[-2000:])
    xg.report_match(check, match, [("end of the adapter's log", adapter_text[-4000:])])
check.finish()
