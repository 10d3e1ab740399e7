"""Solving a small EPD suite: the per-position lines, the verdicts, the summary
with failure list, time grid and depth averages; and a depth limit beyond the 40
iterations that a position record holds."""

import os
import re

from brim_driver import Checks, Run, arguments

args = arguments()
check = Checks()

STATS = re.compile(
    r"^evals:\d+ \(full:\d+ lazy:\d+\.\d\d%\), time: \d+\.\d\d \[\d+\.\d\d Knps\]\n"
    r"Nodes in search: \d+\.\d million, quies: \d+\.\d million \(\d+\.\d\d%\)\n"
    r"moves in search - generated: \d+ million, looked at: \d+ million \(\d+\.\d\d%\)\n"
    r"pawn hash: hits: \d+ misses: \d+ \(\d+\.\d{3}%\)\n", re.M)
PLY_LINE = re.compile(r"^ply (..): avg\. nodes:(.{8}) \((.{4})\)$", re.M)


def suite_run(name, depth):
    return Run(args.binary, "", ["-t", "solve", "-f", os.path.join(os.path.abspath(args.fixtures), name), "--maxdepth", str(depth)])


TOTALS = re.compile(r"^\d+K total nodes, plies: (\d+) \(avg: \d+\.\d\d \), time: \d+\.\d\ds, \[ \d+\.\d\d Knps\]\n", re.M)


# The head of the result table that follows the failure list, ten positions a row.
TABLE_HEAD = "\n\n       " + "".join(f"{c:4d}" for c in range(10)) + "\n       " + "-" * 40


def summary(text):
    """From the blank line before "Total stats" up to the first depth-average line,
    without the totals line, which only a run of measurable length prints."""
    start = text.find("\nTotal stats:")
    end = text.find("ply  1:")
    part = text[start:end] if start >= 0 and end >= 0 else text[start:]
    return TOTALS.sub("", part)


# Small depth: every search ends on its depth limit, so the result does not
# depend on the speed of the machine.
run = suite_run("search_suite.epd", 4)
out = run.dialogue()
check.equal("suite status", run.status, 0)
check.equal("suite stderr", run.stderr, "")
check.equal("position lines", re.findall(r"^pos: .*$", out, re.M), [
    'pos: "mate in one" \tSolution: Ra8# Avoid: none',
    'pos: "mate in two" \tSolution: Ra7 Rb7 Avoid: none',
    'pos: "avoid" \tSolution: none Avoid: a4',
    'pos: "wrong" \tSolution: a4 Avoid: none',
    'pos: "stalemate" \tSolution: none Avoid: none',
])
check.equal("verdicts", re.findall(r"^(?:Correct|Wrong) \(\d+\)$", out, re.M),
            ["Correct (1)", "Correct (2)", "Correct (3)", "Wrong (4)", "Wrong (5)"])
check.equal("statistics blocks", len(STATS.findall(out)), 5)
check.true("mate in one announced", re.search(r"^ 2\.  MAT001  \S+ +\d+ +a1a8  $", out, re.M) is not None, out)
check.true("mate in two announced", re.search(r"^ 4\.  MAT002  \S+ +\d+ +a2a7  h8g8  ", out, re.M) is not None, out)
check.true("stalemate scored 0", re.search(r"^ 4\.    0\.00  \S+ +0 +$", out, re.M) is not None, out)
check.equal("summary", summary(out),
            "\nTotal stats:Correct 3 of 5 \n"
            "Failure list:\n"
            "4\t5\t" + TABLE_HEAD +
            "\n   0 |    0   0   0   -   -\n")
# Every position completes depth 1 (the stalemate only that one, as it records no move).
check.equal("depth averages", [(int(d), int(c)) for d, _, c in PLY_LINE.findall(out)],
            [(1, 5), (2, 4), (3, 4), (4, 4)])
check.true("strange line for the stalemate", "strange, ply completed w/o nodes\nWrong (5)\n" in out, out)
check.true("total duration", re.search(r"^Total test duration: \d+\.\d\ds$", out, re.M) is not None, out)

# 50 iterations: the record keeps 40, the run goes on and ends normally.
run = suite_run("search_deep.epd", 50)
out = run.dialogue()
check.equal("deep status", run.status, 0)
check.equal("deep stderr", run.stderr, "")
check.true("no fatal ply error", "ply: " not in run.stderr and "ply: " not in (run.log or ""), run.log)
check.true("50th iteration of the bare kings", re.search(r"^50\.    0\.00 ", out, re.M) is not None, out)
check.true("50th iteration of the mated side", re.search(r"^50\. -MAT000 ", out, re.M) is not None, out)
check.equal("deep verdicts", re.findall(r"^(?:Correct|Wrong) \(\d+\)$", out, re.M), ["Correct (1)", "Wrong (2)"])
check.equal("deep summary", summary(out),
            "\nTotal stats:Correct 1 of 2 \n"
            "Failure list:\n"
            "2\t" + TABLE_HEAD +
            "\n   0 |    0   -\n")
plies = TOTALS.search(out)
check.true("deep iterations counted", plies is None or plies.group(1) == "100", out[-600:])
check.equal("deep depth averages", [int(d) for d, _, _ in PLY_LINE.findall(out)], list(range(1, 41)))

check.finish()
