"""The depth limit of the command line (--maxdepth) holds for every game of
the run: "new" sets it again after "sd" or "depth" changed it, in xboard mode
and at the console; without the option "new" sets the default again."""

import re

from brim_driver import Checks, Run, arguments

args = arguments()
check = Checks()

XBOARD_LINE = re.compile(r"^ *(\d+)\. +-?\d+ ", re.M)
CONSOLE_LINE = re.compile(r"^ *(\d+)\. +-?\d+\.\d\d ", re.M)

# (what, command line, commands before the search, the line pattern, the depth
# of the last iteration: a number, or a test of it)
CASES = [
    ("xboard, --maxdepth 3, after new", ["--maxdepth", "3"], ["xboard", "protover 2", "new", "post"],
     XBOARD_LINE, 3),
    ("xboard, --maxdepth 3, sd 5, then new", ["--maxdepth", "3"], ["xboard", "protover 2", "new", "sd 5", "new", "post"],
     XBOARD_LINE, 3),
    ("xboard, --maxdepth 4, sd 2 in the game", ["--maxdepth", "4"], ["xboard", "protover 2", "new", "post", "sd 2"],
     XBOARD_LINE, 2),
    ("xboard, --maxdepth 4, sd 2, then new", ["--maxdepth", "4"], ["xboard", "protover 2", "new", "post", "sd 2", "new",
                                                                    "post"], XBOARD_LINE, 4),
    ("xboard, no --maxdepth, sd 2, then new", [], ["xboard", "protover 2", "new", "sd 2", "new", "post", "st 1"],
     XBOARD_LINE, lambda d: d > 2),
    ("console, --maxdepth 3, depth 6, then new", ["--maxdepth", "3"], ["depth 6", "new", "post"], CONSOLE_LINE, 3),
]

for what, options, commands, line, depth in CASES:
    run = Run(args.binary, "\n".join(commands + ["white", "go"]) + "\n", options)
    depths = [int(d) for d in line.findall(run.stdout)]
    last = depths[-1] if depths else None
    if callable(depth):
        check.true(f"{what}: depth of the last iteration", last is not None and depth(last), last)
    else:
        check.equal(f"{what}: depth of the last iteration", last, depth)

check.finish()
