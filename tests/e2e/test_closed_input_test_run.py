"""A test run reads nothing from standard input, so a closed input must not cut
its searches short: with the time per move far away, the search of a position
that needs more evaluations than one clock-and-input check point still ends on
its depth limit, never with an interrupted iteration."""

import re

from brim_driver import Checks, Run, arguments

args = arguments()
check = Checks()

# Depth 8 of this position needs a few hundred thousand evaluations, well past the
# first check point at 166666.
EPD = "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - bm f5; id BK.03;\n"

run = Run(args.binary, "", ["-t", "solve", "-f", "suite.epd", "--maxdepth", "8", "--time", "1000"],
          files={"suite.epd": EPD})
out = run.dialogue()
check.equal("status", run.status, 0)
evals = [int(n) for n in re.findall(r"^evals:(\d+) ", out, re.M)]
check.true("one position searched", len(evals) == 1, out)
check.true("searched past the first check point", evals and evals[0] > 166666, out)
check.true("no interrupted iteration", re.search(r"^ ?\d+i ", out, re.M) is None, out)
check.true("depth limit reached", re.search(r"^ 8\. ", out, re.M) is not None, out)
check.true("end of input not reported", "EOF encountered" not in (run.log or ""), run.log)
check.finish()
