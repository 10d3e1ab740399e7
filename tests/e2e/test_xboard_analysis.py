"""Analysis as the real xboard drives it, through its menu shortcuts typed into
its window under Xvfb: a loaded game analysed move by move (Analyze Game), then
Analysis mode with moves taken back and played again, a game move by the engine
and analysis of the position while it thinks on the opponent's time.

xboard 4.9 sends this engine (no "analyze" or "colors" feature announced, so
the defaults apply) the following; the test checks the sequence and what the
engine answers at every step:

  AnalyzeFile start   new / level 0 1 0 / post / hard / ping 2 / force /
                      e2e4 / analyze / . / .   then each further move of the
                      game as it is played on the board ("e7e5", "g1f3", ...),
                      "." about every two seconds, and at the end exit / force
  Ctrl-A              analyze                   (Analysis mode)
  Alt-Left            undo                      (sent while analysing)
  Alt-Home            exit / undo x N / analyze
  Alt-Right           e2e4                      (the move, while analysing)
  Ctrl-E              exit / force              (Edit Game)
  Ctrl-W              name <user> / black / time / otim / white / go
  Ctrl-A              force / analyze           (while the engine ponders)
  SIGTERM to xboard   exit / force / quit

"." is repeated only after the engine has answered the last one with its
"stat01: time nodes depth moves-left moves-total move" line; xboard may send
one more "." just after "exit", which the engine refuses on standard error."""

import os
import re
import sys
import tempfile

from brim_driver import Checks, arguments
import xboard_gui as xg

args = arguments()
missing = xg.missing_programs(["xboard", "Xvfb"])
if missing:
    print("skipped: not installed: " + ", ".join(missing))
    sys.exit(xg.SKIP)

GUARD = 120  # seconds to wait for one step; a hung engine or GUI, not a speed limit
GAME = """[Event "Analysis"]
[Site "Brimvaldine tests"]
[Date "2024.01.01"]
[Round "1"]
[White "White"]
[Black "Black"]
[Result "*"]

1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bxc6 dxc6 5. O-O f6 *
"""
# Legal moves of the positions the test steps back to.
START_MOVES = {f + "2" + f + r for f in "abcdefgh" for r in "34"} | {"b1a3", "b1c3", "g1f3", "g1h3"}
AFTER_E4_MOVES = {f + "7" + f + r for f in "abcdefgh" for r in "65"} | {"b8a6", "b8c6", "g8f6", "g8h6"}
AFTER_E4_E5_MOVES = ({f + "2" + f + r for f in "abcdfgh" for r in "34"} |
                     {"b1a3", "b1c3", "g1f3", "g1h3", "g1e2", "f1e2", "f1d3", "f1c4", "f1b5", "f1a6",
                      "d1e2", "d1f3", "d1g4", "d1h5", "e1e2"})
assert len(START_MOVES) == 20 and len(AFTER_E4_MOVES) == 20 and len(AFTER_E4_E5_MOVES) == 29

THINKING = re.compile(r"^\s*(\d+)[&.+\-i]? +(-?\d+|MAT\d+) +(\d+) +(\d+) +(.*)$")
STAT = re.compile(r"^stat01: (\d+) (\d+) (\d+) (\d+) (\d+)(?: ([a-h][1-8][a-h][1-8][qrbn]?))?\s*$")
MOVE_LINE = re.compile(r"^\d+\. \.\.\. ([a-h][1-8][a-h][1-8][qrbn]?)")
COORD = re.compile(r"^[a-h][1-8][a-h][1-8][qrbn]?$")

check = Checks()


def first_pv_move(text):
    m = THINKING.match(text)
    if not m:
        return None
    for token in m.group(5).split():
        if COORD.match(token):
            return token
    return None


class Session:
    def __init__(self, tmp, display):
        self.tmp = tmp
        self.engine_dir = os.path.join(tmp, "engine")
        os.makedirs(self.engine_dir)
        os.makedirs(os.path.join(tmp, "home"))
        game = os.path.join(tmp, "game.pgn")
        with open(game, "w") as f:
            f.write(GAME)
        self.debug = os.path.join(tmp, "xboard-debug.txt")
        wrapper = xg.engine_wrapper(self.engine_dir, [args.binary, "-x"])
        self.display = display
        self.proc = xg.start_xboard(["-fcp", wrapper, "-fd", self.engine_dir, "-lgf", game, "-td", "1",
                                     "-initialMode", "AnalyzeFile", "-tc", "1", "-inc", "0", "-ponder"],
                                    os.path.join(tmp, "home"), display.name, os.path.join(tmp, "xboard-output.txt"),
                                    self.debug)
        self.keyboard = None
        self.steps = []

    def log(self):
        return xg.DebugLog(self.debug)

    def entries(self):
        return self.log().entries

    def wait_for(self, what, start, predicate):
        """Waits until predicate(the engine's entries from index start on) holds;
        returns those entries."""
        def mine():
            return [e for e in self.entries()[start:] if e[2] == "first"]
        if not xg.wait_until(lambda: predicate(mine()), GUARD):
            raise AssertionError("no %s within %d s; debug log ends:\n%s" % (what, GUARD, self.log().text[-3000:]))
        return mine()

    def wait_sent(self, what, start, commands):
        """Waits until the commands went to the engine in this order after index
        start; returns the index of the entry after the last of them."""
        def position():
            entries, i = self.entries(), 0
            if not commands:
                return start
            for n in range(start, len(entries)):
                e = entries[n]
                if e[2] == "first" and e[1] == ">" and e[3] == commands[i]:
                    i += 1
                    if i == len(commands):
                        return n + 1
            return None
        if not xg.wait_until(lambda: position() is not None, GUARD):
            raise AssertionError("no %s within %d s; debug log ends:\n%s" % (what, GUARD, self.log().text[-3000:]))
        return position()

    def analysed(self, what, start):
        """Waits for the new search after index start: its first thinking line
        (depth 1) and then a status line. Returns the engine's lines from that
        first line on; what comes before it is the end of the previous search."""
        def fresh(entries):
            got = [e[3] for e in entries if e[1] == "<"]
            for i, t in enumerate(got):
                m = THINKING.match(t)
                if m and m.group(1) == "1":
                    return got[i:]
            return []
        entries = self.wait_for(what + ": a new search and a status line", start,
                                lambda entries: any(t.startswith("stat01:") for t in fresh(entries)))
        return fresh(entries)

    def press(self, *keys):
        if self.keyboard is None:
            # The main window is titled "xboard: <engine>" until a game gives
            # it the players' names; the Engine output, Tags and Comment windows
            # come and go.
            self.keyboard = xg.XKeyboard(self.display.number)
            windows = [w for w, name in self.keyboard.toplevels() if name.startswith("xboard")]
            if not windows:
                raise AssertionError("no xboard main window among %r" % self.keyboard.toplevels())
            self.window = windows[0]
        self.keyboard.focus(self.window)
        self.keyboard.press(*keys)

    def step(self, name, keys, commands, analyse=True):
        start = len(self.entries())
        self.press(*keys)
        after = self.wait_sent(name + " (" + " / ".join(commands) + ")", start, commands)
        lines = self.analysed(name, after) if analyse else []
        self.steps.append((name, after, lines))
        return lines

    def close(self):
        if self.keyboard:
            self.keyboard.close()
        self.answered_sigterm = xg.end_process_group(self.proc, grace=15)


def status_counts(log):
    """The whole dialogue: whether the engine is left analysing, the "."
    requests sent in and outside analysis, the status lines and any move the
    engine played while it analysed."""
    analysing, dots_in, dots_out, stats, moves = False, 0, 0, 0, []
    for ms, direction, who, text in log.entries:
        if who != "first":
            continue
        if direction == ">":
            if text == "analyze":
                analysing = True
            elif text in ("exit", "quit"):
                analysing = False
            elif text == ".":
                if analysing:
                    dots_in += 1
                else:
                    dots_out += 1
        else:
            if text.startswith("stat01:"):
                stats += 1
            if analysing and (MOVE_LINE.match(text) or text.startswith("move ")):
                moves.append(text)
    return analysing, dots_in, dots_out, stats, moves


def check_position(name, lines, legal):
    """Every status and thinking line of a step belongs to the position with
    these legal moves, and the status line counts them all."""
    for text in lines:
        m = STAT.match(text)
        if m:
            check.equal(name + ": moves in the status line " + text, int(m.group(5)), len(legal))
            check.true(name + ": current move of the status line is legal", m.group(6) is None or m.group(6) in legal,
                       text)
            check.true(name + ": moves left within the total", int(m.group(4)) <= int(m.group(5)), text)
        move = first_pv_move(text)
        if move is not None:
            check.true(name + ": the line starts with a legal move", move in legal, text)


with tempfile.TemporaryDirectory(prefix="brim-analysis-") as tmp:
    with xg.VirtualDisplay(tmp) as display:
        s = Session(tmp, display)
        try:
            # Analyze Game: the loaded game is played through, one move a second.
            after = s.wait_sent("the loaded game analysed", 0,
                                ["new", "force", "e2e4", "analyze", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5c6",
                                 "d7c6", "e1g1", "f7f6", "exit", "force"])
            s.steps.append(("Analyze Game", 0, [e[3] for e in s.entries()[:after] if e[1] == "<" and e[2] == "first"]))
            s.step("Edit Game", ("Control_L", "e"), [], analyse=False)
            s.step("Analysis mode", ("Control_L", "a"), ["analyze"])
            s.step("one move back", ("Alt_L", "Left"), ["undo"])
            s.step("another move back", ("Alt_L", "Left"), ["undo"])
            check_position("start position", s.step("to the start", ("Alt_L", "Home"),
                                                      ["exit"] + ["undo"] * 8 + ["analyze"]), START_MOVES)
            check_position("after e2e4", s.step("e2e4 again", ("Alt_L", "Right"), ["e2e4"]), AFTER_E4_MOVES)
            check_position("after e7e5", s.step("e7e5 again", ("Alt_L", "Right"), ["e7e5"]), AFTER_E4_E5_MOVES)
            s.step("Edit Game again", ("Control_L", "e"), ["exit"], analyse=False)
            start = len(s.entries())
            s.press("Control_L", "w")
            after = s.wait_sent("Machine White", start, ["go"])
            lines = s.wait_for("the engine's move as White", after,
                               lambda entries: any(MOVE_LINE.match(e[3]) for e in entries if e[1] == "<"))
            played = [MOVE_LINE.match(e[3]).group(1) for e in lines if e[1] == "<" and MOVE_LINE.match(e[3])]
            check.true("the engine's move is legal after 1. e4 e5", played[0] in AFTER_E4_E5_MOVES, played)
            # Analysis while it thinks on the opponent's time: give the ponder
            # search a moment to start (the GUI game test checks that it does).
            xg.wait_until(lambda: THINKING.match(s.entries()[-1][3]) is not None, 30)
            s.step("Analysis mode while pondering", ("Control_L", "a"), ["force", "analyze"])
            s.step("Edit Game at the end", ("Control_L", "e"), ["exit"], analyse=False)
            # The last status request may be on its way; its answer belongs in the log.
            xg.wait_until(lambda: (lambda c: c[1] <= c[3])(status_counts(s.log())), 30)
        except AssertionError as e:
            check.true("the dialogue stopped: " + str(e), False)
        finally:
            s.close()
    log = s.log()
    trace = xg.EngineTrace(s.engine_dir)

analysing, dots_in, dots_out, stats, moves_in_analysis = status_counts(log)
for text in log.received("first"):
    if text.startswith("stat01:"):
        check.true("status line form", STAT.match(text) is not None, text)
check.equal("moves played while analysing", moves_in_analysis, [])
check.true("several status requests", dots_in >= 8, dots_in)
check.equal("every status request in analysis answered", stats, dots_in)
# xboard quits from its signal handler, which now and then hangs in xboard
# itself under load (the engine sits idle in force mode by then): only an
# xboard that did exit is held to what it sent last.
if getattr(s, "answered_sigterm", True):
    check.true("sent to the engine at the end", log.sent("first")[-1:] == ["quit"], log.sent("first")[-5:])
else:
    print("note: xboard did not exit within 15 s of SIGTERM and was killed; its last commands: %s"
          % log.sent("first")[-3:])
    check.true("the engine was left in force mode", log.sent("first")[-1:] in (["force"], ["quit"]),
               log.sent("first")[-5:])
for name, _, lines in s.steps:
    if name.startswith(("Analysis", "one", "another", "to the", "e2e4", "e7e5", "Analyze")):
        check.true(name + ": thinking lines", any(THINKING.match(t) for t in lines), lines[-5:])

faults = [f for f in xg.debug_faults(log)]
stray = "Error (command not legal now): ."
refusals = [line.strip() for line in trace.stderr.splitlines() if line.strip() == stray]
check.true("status requests refused only when sent outside analysis", len(refusals) <= dots_out,
           "%d refusals, %d requests outside analysis" % (len(refusals), dots_out))
faults += xg.engine_message_faults("\n".join(line for line in trace.stderr.splitlines() if line.strip() != stray))
faults += ["the engine ended with " + xg.describe_status(st) for st in trace.crashes()]
for fault in faults:
    check.true(fault, False)
check.equal("one engine process", trace.starts(), 1)
if check.failures:
    check.failures.append("engine standard error:\n" + trace.stderr[-3000:])
    check.failures.append("xboard's debug log, the engine's part:\n" + "\n".join(
        "%d %s %s" % (ms, d, t) for ms, d, who, t in log.entries if who == "first")[-8000:])
else:
    print("%d status requests in analysis, %d outside; %d steps" % (dots_in, dots_out, len(s.steps)))
check.finish()
