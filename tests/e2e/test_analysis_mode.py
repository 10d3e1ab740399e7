"""Analysis mode: the engine searches the position without end, shows its
thinking and the status line, follows moves, take-backs and set-ups for either
side, and never plays a move of its own."""

import re

from brim_driver import Checks, Engine, LOG_PREFIX, Run, arguments

args = arguments()
check = Checks()

STAT = re.compile(r"^stat01: (\d+) (\d+) (\d+) (\d+) (\d+) ([a-h][1-8][a-h][1-8][qrbn ])$", re.M)
MOVE_LINE = re.compile(r"^\d+\. \.\.\. ", re.M)
XBOARD_POST = r"^ {1,2}(\d+)[&.+\-i] +-?\d+ +\d+ +\d+ T\d+ "


def stat_lines(text):
    """The status lines with the process time left out: it is not fixed."""
    return ["stat01: T " + line.split(" ", 2)[2] for line in re.findall(r"stat01: .*$", text, re.M)]


def messages(log):
    return [LOG_PREFIX.sub("", line) for line in log.splitlines(keepends=True)]


# Everything in one write, at the console, with a depth limit: each analysis
# ends by itself and the rest is read while it waits. The status lines show the
# last iteration: 20 moves in the initial position and after e2e4, and after
# the take-back (with one iteration more than the table already holds).
run = Run(args.binary, "depth 3\nanalyze\n.\ne2e4\n.\ndepth 4\nundo\n.\nsetboard xyz\nexit\nquit\n")
out = run.dialogue()
check.equal("status lines", stat_lines(out),
            ["stat01: T 629 3 0 20 h2h4 ", "stat01: T 691 3 0 20 h7h5 ", "stat01: T 1365 4 0 20 h2h4 "])
check.true("thinking lines of the first analysis",
           re.search(r"^ 3\.    0\.07  \d+\.\d\d    555       b1c3  b8c6  g1f3  $", out, re.M) is not None, out)
check.true("the move is echoed and then analysed for Black", "white:e2e4   \n 1&    0.03  " in out, out)
check.true("the engine never moves", MOVE_LINE.search(out) is None, out)
check.equal("refused set-up", run.stderr, "Error (executing command failed): setboard xyz\n\n")
check.equal("status", run.status, 0)
msgs = messages(run.log)
first = msgs.index("Analysis mode.\n")
check.equal("mode log", [m for m in msgs[first:] if m.startswith(("Analysis", "analysis", "Leaving", "do_analyse"))],
            ["Analysis mode.\n"] + ["analysis idle.\n"] * 3 + ["do_analyse: saved command 35 failed.\n",
                                                              "analysis idle.\n", "Leaving analysis mode.\n"])
check.equal("log end", msgs[-2:], ["Exiting.\n", "Closing log.\n"])

# A mated position: logged, searched all the same, and the status shows no moves.
run = Run(args.binary, "xboard\nsetboard rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3\n"
                       "depth 3\nanalyze\n.\nexit\nquit\n")
out = run.dialogue()
# The time column is left out: a slow machine may take a centisecond.
check.true("mated score in the thinking lines",
           re.search(r"^  3\. -30000 +\d+ +0 T3 $", out, re.M) is not None, out)
check.equal("status when mated", stat_lines(out), ["stat01: T 76 0 0 0 a1a1 "])
check.true("no legal moves logged",
           "init_analysis found no legal moves in current position.\n" in messages(run.log), run.log)

# Under an interface, without a depth limit: "." while the search runs, a move
# for White and then one for Black, an illegal move, a take-back, set-ups, a
# castling word, and "exit" in the middle of a search.
engine = Engine(args.binary, ["-x"])
engine.send("xboard")
engine.send("analyze")
engine.wait_for(XBOARD_POST.replace(r"(\d+)", "([5-9]|1\\d)"))
engine.send(".")
part, m = engine.wait_for(STAT.pattern)
check.true("status while searching", int(m.group(3)) >= 5 and m.group(5) == "20" and 0 <= int(m.group(4)) < 20,
           m.group(0))


def analysed_after(line, total, mover_ranks):
    """Sends line, waits for the new analysis and asks for its status."""
    engine.send(line)
    engine.wait_for(XBOARD_POST.replace(r"(\d+)", "1") + ".*\n(?:.*\n)*?" + XBOARD_POST.replace(r"(\d+)", "[4-9]"))
    engine.send(".")
    _, st = engine.wait_for(STAT.pattern)
    check.equal(f"legal moves after {line}", st.group(5), total)
    check.true(f"a move of the side to move after {line}", st.group(6)[1] in mover_ranks, st.group(0))


analysed_after("e2e4", "20", "78")
# White's pieces stand on ranks 1 and 2 and on e4 (e4d5 and e4e5 are moves).
analysed_after("d7d5", "31", "124")
analysed_after("e2e4", "31", "124")  # illegal now: the same position again
analysed_after("undo", "20", "78")
analysed_after("setboard 8/8/8/8/8/8/R7/K6k w - -", "15", "12")
# A castling word is read at whichever node polled; it is White's castling here.
analysed_after("setboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "26", "1")
analysed_after("o-o", "23", "8")
engine.send("exit")
engine.send("ping 9")
out, _ = engine.wait_for(r"^pong 9$")
engine.send("quit")
status, err, log = engine.finish()
check.true("no move played in analysis", MOVE_LINE.search(engine.text) is None, engine.text)
check.equal("interface status", status, 0)
check.equal("illegal move reply", err, "Illegal move: e2e4  \n")
msgs = messages(log)
check.true("illegal move logged", "analyse: user move failed\n" in msgs, log)
check.true("left the mode", "Leaving analysis mode.\n" in msgs, log)
check.true("never idle without a depth limit", "analysis idle.\n" not in msgs, log)

# The input ends while the analysis searches: the program ends as at the end of
# input anywhere, instead of starting one search after another.
run = Run(args.binary, "analyze\n", timeout=60)
check.equal("end of input in analysis: status", run.status, 0)
check.equal("end of input in analysis: reply", run.stderr, "EOF encountered while reading input.\n")
check.equal("end of input in analysis: log end", messages(run.log)[-2:], ["Exiting.\n", "Closing log.\n"])

# "quit" from inside the mode, while the search runs.
engine = Engine(args.binary, ["-x"])
engine.send("analyze")
engine.wait_for(XBOARD_POST.replace(r"(\d+)", "[4-9]"))
engine.send("quit")
status, err, log = engine.finish()
check.equal("quit status", status, 0)
msgs = messages(log)
check.true("quit waits for the search", "Will exit after finishing search...\n" in msgs, log)
check.equal("quit from the mode", msgs[-2:], ["Exiting.\n", "Closing log.\n"])

check.finish()
