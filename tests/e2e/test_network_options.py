"""The network's settings as a user meets them: a network file given by UCI's
EvalFile, xboard's option and --net is the one the strong search evaluates
with (a flat network, whose every position is worth +120 for the side to move,
shows it at depth 1); the built-in network's name selects it again; Evaluation
and --eval switch the strong search to the classic evaluation; the classic
search never uses the network. And "brimvaldine bench": one line "N nodes M
nps", the same N on every run, bad arguments refused."""

import os
import re
import struct

from brim_driver import Checks, Run, arguments, builtin_net_name

args = arguments()
check = Checks()
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
BUILTIN = builtin_net_name()
with open(os.path.join(ROOT, "nets", BUILTIN), "rb") as f:
    NET = f.read()

# Output weights zero and the output bias 4896 = 120 * 255 * 64 / 400: every
# position is +120 for the side to move.
hidden = struct.unpack_from("<I", NET, 16)[0]
out_weights = len(NET) - 4 - 4 * hidden
FLAT = NET[:out_weights] + bytes(4 * hidden) + struct.pack("<i", 4896)
FILES = {"flat.nnue": FLAT}
DEPTH1 = re.compile(r"^info depth 1 .*score cp (-?\d+) nodes", re.M)
NODES = re.compile(r"^info depth (\d+) .*nodes (\d+) ", re.M)


def uci(lines, options=()):
    run = Run(args.binary, "uci\n" + "".join(l + "\n" for l in lines) + "quit\n", args=["--uci", *options],
              files=FILES)
    check.equal("exit status of " + " / ".join(lines), run.status, 0)
    return run


def depth1_scores(run):
    return [int(s) for s in DEPTH1.findall(run.stdout)]


def last_nodes(run, depth):
    found = [int(n) for d, n in NODES.findall(run.stdout) if int(d) == depth]
    return found[-1] if found else None


GO1 = ["position startpos", "go depth 1"]
GO6 = ["ucinewgame", "position startpos", "go depth 6"]

# UCI: the flat network scores every reply -120 for the mover at depth 1.
run = uci(["setoption name Search value strong", "setoption name EvalFile value flat.nnue"] + GO1)
check.equal("EvalFile: the strong search evaluates with that file", set(depth1_scores(run)), {-120})
check.true("EvalFile: no refusal", "info string" not in run.stdout, run.stdout)

# Back to the built-in network by its name, and to the classic evaluation.
builtin = uci(["setoption name Search value strong"] + GO6)
again = uci(["setoption name Search value strong", "setoption name EvalFile value flat.nnue",
             "setoption name EvalFile value " + BUILTIN] + GO6)
check.true("the built-in network searched", last_nodes(builtin, 6) is not None, builtin.stdout)
check.equal("EvalFile: the built-in name selects it again", last_nodes(again, 6), last_nodes(builtin, 6))
classic_cmdline = Run(args.binary, "uci\n" + "\n".join(GO6) + "\nquit\n",
                      args=["--uci", "--search", "strong", "--eval", "classic"])
classic_uci = uci(["setoption name Search value strong", "setoption name EvalFile value flat.nnue",
                   "setoption name Evaluation value classic"] + GO6)
check.equal("Evaluation classic: the strong search leaves the network alone", last_nodes(classic_uci, 6),
            last_nodes(classic_cmdline, 6))
check.true("the classic evaluation is not the network's",
           last_nodes(classic_uci, 6) != last_nodes(builtin, 6), (last_nodes(classic_uci, 6), last_nodes(builtin, 6)))

# The command line's --net, and the classic search, which the network does not touch.
run = uci(GO1, options=["--search", "strong", "--net", "flat.nnue"])
check.equal("--net: the strong search evaluates with that file", set(depth1_scores(run)), {-120})
plain = uci(GO6)
flat = uci(GO6, options=["--net", "flat.nnue"])
check.true("classic search searched", last_nodes(plain, 6) is not None, plain.stdout)
check.equal("the classic search never uses the network", last_nodes(flat, 6), last_nodes(plain, 6))

# xboard: "option EvalFile=FILE" (a name with its line end) and the strong search's depth-1 line.
run = Run(args.binary, "xboard\nprotover 2\noption Search=strong\noption EvalFile=flat.nnue\npost\nsd 1\n"
          "force\ngo\nquit\n", files=FILES)
scores = re.findall(r"^\s*1[&.]?\s+(-?\d+)\s", run.stdout, re.M)
check.true("xboard: the strong search evaluates with that file", bool(scores) and set(scores) == {"-120"},
           run.stdout)
check.true("xboard: no refusal", "telluser" not in run.stdout, run.stdout)

# bench: the same count on every run; refusals.
BENCH = re.compile(r"^(\d+) nodes (\d+) nps\n$")
first = Run(args.binary, "", args=["bench", "4"])
second = Run(args.binary, "", args=["bench", "4"])
m1, m2 = BENCH.match(first.stdout), BENCH.match(second.stdout)
check.true("bench: one line of nodes and speed", m1 is not None and first.status == 0, first.stdout + first.stderr)
check.true("bench: the same nodes on every run", m1 is not None and m2 is not None and m1.group(1) == m2.group(1),
           first.stdout + second.stdout)
deeper = Run(args.binary, "", args=["bench", "5"])
m3 = BENCH.match(deeper.stdout)
check.true("bench: a deeper search counts more", m1 is not None and m3 is not None and
           int(m3.group(1)) > int(m1.group(1)), first.stdout + deeper.stdout)
classic = Run(args.binary, "", args=["bench", "4", "--eval", "classic"])
m4 = BENCH.match(classic.stdout)
check.true("bench --eval classic: the strong search with the classic evaluation",
           m4 is not None and m1 is not None and m4.group(1) != m1.group(1), classic.stdout + classic.stderr)
for bad in (["0"], ["x"], ["41"], ["4", "5"], ["--eval", "quick"], ["--eval"]):
    run = Run(args.binary, "", args=["bench", *bad])
    check.true("bench %s: refused" % " ".join(bad), run.status == 1 and run.stdout == "" and run.stderr != "",
               run.stdout + run.stderr)

check.finish()
