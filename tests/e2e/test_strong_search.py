"""The strong search, selected three ways (--search, UCI's Search option,
xboard's option Search=strong): each shows in the search (the same node count
at a fixed depth, another than the classic search's) and plays a legal move;
wrong values are refused; and with it pondering and ponderhit, analysis with
its status line, MultiPV 3, go nodes, go mate and searchmoves work."""

import re

from brim_driver import Checks, Engine, Run, arguments

args = arguments()
check = Checks()

BESTMOVE = r"^bestmove (\S+)(?: ponder (\S+))?$"
INFO = re.compile(r"^info depth (\d+) seldepth \d+(?: multipv (\d+))? score (cp -?\d+|mate -?\d+)"
                  r"( lowerbound| upperbound)? nodes (\d+) nps \d+ time \d+(?: pv (.*))?$")
START_MOVES = {f + "2" + f + r for f in "abcdefgh" for r in "34"} | {"b1a3", "b1c3", "g1f3", "g1h3"}
MIDDLEGAME = "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8"
MATE_IN_TWO = "fen 7k/8/8/8/8/8/R7/1R4K1 w - - 0 1"
XB_LINE = re.compile(r"^\s*(\d+)\.\s+(-?\d+)\s+(\d+)\s+(\d+)\s", re.M)


def infos(text):
    return [m for m in (INFO.match(line) for line in text.splitlines()) if m]


def uci(options=(), setup=()):
    e = Engine(args.binary, ["--uci", *options])
    e.send("uci")
    e.wait_for(r"^uciok$")
    for line in setup:
        e.send(line)
    return e


def uci_search(e, position, go):
    e.send("position " + position)
    e.send(go)
    return e.wait_for(BESTMOVE)


def fixed_depth_nodes(e):
    out, m = uci_search(e, "startpos", "go depth 7")
    lines = infos(out)
    return (int(lines[-1].group(5)) if lines else -1), m.group(1)


def legal_in(e, position, move):
    """The engine takes the move: it answers a search after it with a move."""
    e.send("position %s %s %s" % (position, "" if " moves " in position else "moves", move))
    e.send("go depth 1")
    out, m = e.wait_for(BESTMOVE)
    return "info string" not in out and m.group(1) != "0000", out[-300:]


def finish(e):
    e.send("quit")
    e.finish()

#-- - three ways of selecting it, and the classic search for comparison -- -- -- -- -- -- -- --
counts = {}
for name, options, setup in [("classic", [], []), ("command line", ["--search", "strong"], []),
                             ("setoption", [], ["setoption name Search value strong"]),
                             ("classic again", ["--search", "strong"], ["setoption name Search value classic"]),
                             # A combo's value is taken in any case of its letters.
                             ("command line, any case", ["--search", "Strong"], []),
                             ("setoption, any case", [], ["setoption name Search value STRONG"]),
                             ("classic again, any case", ["--search", "strong"], ["setoption name Search value Classic"])]:
    e = uci(options, setup)
    nodes, move = fixed_depth_nodes(e)
    counts[name] = nodes
    check.true(name + ": bestmove legal", move in START_MOVES, move)
    finish(e)
check.true("strong counts other nodes than classic", counts["command line"] != counts["classic"], counts)
check.equal("setoption selects the same search as --search", counts["setoption"], counts["command line"])
check.equal("setoption classic selects the classic search again", counts["classic again"], counts["classic"])
for way, same_as in (("command line", "command line"), ("setoption", "command line"), ("classic again", "classic")):
    check.equal(way + ", any case: the same search", counts[way + ", any case"], counts[same_as])

e = uci(["--search", "strong"])
e.send("uci")
out, _ = e.wait_for(r"^uciok$")
check.true("uci shows the strong search selected",
           "option name Search type combo default strong var classic var strong\n" in out, out)
finish(e)
e = uci([], ["setoption name Search value sTrOnG"])
e.send("uci")
out, _ = e.wait_for(r"^uciok$")
check.true("uci shows a value given in any case in its own spelling",
           "option name Search type combo default strong var classic var strong\n" in out and "info string" not in out,
           out)
finish(e)


def xboard_nodes(options, setup):
    lines = ["xboard", "protover 2", *setup, "new", "force", "sd 6", "post", "easy", "setboard "
             "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8", "go", "ping 9"]
    x = Engine(args.binary, options)
    for line in lines:
        x.send(line)
    out, m = x.wait_for(r"^\d+\. \.\.\. ([a-h][1-8][a-h][1-8][qrbn]?)\s*$")
    x.send("quit")
    x.finish()
    done = [int(n) for d, _, _, n in XB_LINE.findall(out) if d == "6"]
    return (done[-1] if done else -1), m.group(1)


xb_classic, mv1 = xboard_nodes([], [])
xb_option, mv2 = xboard_nodes([], ["option Search=strong"])
xb_command, mv3 = xboard_nodes(["--search", "strong"], [])
xb_case, _ = xboard_nodes([], ["option Search=Strong"])
check.true("xboard option: another count than classic", xb_option != xb_classic, (xb_option, xb_classic))
check.equal("xboard option selects what --search does", xb_option, xb_command)
check.equal("xboard option in any case selects the same", xb_case, xb_option)
for mv in (mv1, mv2, mv3):
    e = uci()
    check.true("xboard move %s legal" % mv, *legal_in(e, MIDDLEGAME, mv))
    finish(e)

#-- - refused values -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -
run = Run(args.binary, "quit\n", args=["--search", "fast"])
check.true("--search fast refused", "Ignoring --search fast: the search is classic or strong." in run.stderr,
           run.stderr[-500:])
e = uci([], ["setoption name Search value fast"])
e.send("uci")
out, _ = e.wait_for(r"^uciok$")
check.true("setoption fast refused", "info string Search: fast is neither classic nor strong\n" in out, out)
check.true("setoption fast left classic", "option name Search type combo default classic" in out, out)
finish(e)
x = Engine(args.binary, [])
for line in ["xboard", "protover 2", "option Search=fast", "ping 1"]:
    x.send(line)
x.wait_for(r"^pong 1$")
x.send("quit")
_, err, _ = x.finish()
check.true("xboard Search=fast refused", "Error (executing command failed): option Search=fast" in err, err)

#-- - everything else with the strong search -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -
e = uci(["--search", "strong"])
out, m = uci_search(e, "startpos", "go nodes 30000")
lines = infos(out)
check.true("go nodes: stops near its limit", lines and int(lines[-1].group(5)) <= 32000, out[-800:])
check.true("go nodes: legal", m.group(1) in START_MOVES, m.group(1))

out, m = uci_search(e, MATE_IN_TWO, "go mate 2")
lines = infos(out)
check.true("go mate 2: mate 2 found", lines and lines[-1].group(3) == "mate 2", out[-800:])
check.true("go mate 2: a mating rook move", m.group(1) in ("a2a7", "b1b7"), m.group(1))

out, m = uci_search(e, "startpos", "go depth 6 searchmoves a2a3 h2h4")
check.true("searchmoves: one of them", m.group(1) in ("a2a3", "h2h4"), m.group(1))
check.true("searchmoves: lines start with them",
           all(i.group(6).split()[0] in ("a2a3", "h2h4") for i in infos(out) if i.group(6)), out[-800:])

e.send("setoption name MultiPV value 3")
out, m = uci_search(e, MIDDLEGAME, "go depth 5")
five = [i for i in infos(out) if i.group(1) == "5" and i.group(2)]
check.equal("MultiPV 3: three lines at depth 5", [i.group(2) for i in five], ["1", "2", "3"])
check.equal("MultiPV 3: three first moves", len({i.group(6).split()[0] for i in five if i.group(6)}), 3)
check.true("MultiPV 3: plays the first line", five and five[0].group(6).split()[0] == m.group(1), out[-800:])
e.send("setoption name MultiPV value 1")

#Pondering : the ponder search turned into our own by ponderhit, then a move.
e.send("position startpos moves e2e4 e7e5")
e.send("go ponder wtime 4000 btime 4000")
e.wait_for(r"^info depth 3 ")
e.send("ponderhit")
out, m = e.wait_for(BESTMOVE)
check.true("ponderhit: a legal move " + m.group(1), *legal_in(e, "startpos moves e2e4 e7e5", m.group(1)))
finish(e)

#Analysis under xboard with the strong search : lines, and"." answers with the status line.
x = Engine(args.binary, ["--search", "strong"])
for line in ["xboard", "protover 2", "new", "post", "analyze"]:
    x.send(line)
x.wait_for(XB_LINE.pattern.replace("(\\d+)\\.", "(6)\\.", 1))
x.send(".")
out, _ = x.wait_for(r"^stat01: \d+ \d+ \d+ \d+ \d+ [a-h][1-8][a-h][1-8][qrbn ]$")
x.send("e2e4")
x.wait_for(r"^\s*5\.\s")
x.send("exit")
x.send("ping 2")
x.wait_for(r"^pong 2$")
x.send("quit")
code, err, _ = x.finish()
check.equal("analysis: ends cleanly", code, 0)

check.finish()
