"""The real xboard as the engine's client: a virtual X display, a wrapper that
keeps the engine's standard error and exit status, fairymax behind the filter
that keeps "computer" from it, the xboard command line, a few keystrokes sent
through the XTEST extension, readers for the debug log and the saved games,
and the checks and report every match test makes.
Standard library only; tools/match.py uses it too."""

import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

SKIP = 77


def find_program(name):
    """A program on PATH or in /usr/games, where Debian installs xboard and the
    engines; None when it is missing."""
    path = shutil.which(name)
    if path:
        return path
    path = os.path.join("/usr/games", name)
    return path if os.access(path, os.X_OK) else None


def missing_programs(names):
    return [n for n in names if find_program(n) is None]


class VirtualDisplay:
    """An Xvfb server on a display number it picks itself (-displayfd), so that
    parallel test runs do not collide."""

    def __init__(self, log_dir):
        read_fd, write_fd = os.pipe()
        self.log = open(os.path.join(log_dir, "xvfb.log"), "w")
        self.proc = subprocess.Popen([find_program("Xvfb"), "-displayfd", str(write_fd), "-nolisten", "tcp",
                                      "-screen", "0", "1280x1024x24"],
                                     pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 60
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_fd, 16) if ready else b""
            if not chunk:
                os.close(read_fd)
                self.close()
                raise RuntimeError("Xvfb did not start: " + open(self.log.name).read())
            number += chunk
        os.close(read_fd)
        self.number = int(number)
        self.name = f":{self.number}"

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# The engine runs under this wrapper so that what xboard throws away is kept:
# standard error (sanitizer reports, "Illegal move" and "Error" messages) and
# the way the process ended. xboard signals the process it started (SIGINT
# before a move while the engine thinks, SIGTERM after "quit"), so the wrapper
# passes both on.
WRAPPER = r'''#!{python}
import os, signal, subprocess, sys, time
here = {dir!r}
notes = open(os.path.join(here, "status.txt"), "a", buffering=1)
err = open(os.path.join(here, "stderr.txt"), "ab", buffering=0)
proc = subprocess.Popen({command!r}, stderr=err)
notes.write("start %d\n" % proc.pid)
def forward(sig, frame):
    notes.write("signal %d\n" % sig)
    try:
        proc.send_signal(sig)
    except ProcessLookupError:
        pass
signal.signal(signal.SIGINT, forward)
signal.signal(signal.SIGTERM, forward)
status = proc.wait()
notes.write("exit %d\n" % status)
sys.exit(0 if status == 0 else 1)
'''


def engine_wrapper(directory, command):
    """Writes the wrapper for command (a list) into directory; returns its path."""
    path = os.path.join(directory, "engine-wrapper.py")
    with open(path, "w") as f:
        f.write(WRAPPER.format(python=sys.executable, dir=os.path.abspath(directory), command=list(command)))
    os.chmod(path, 0o755)
    return path


DROP_COMPUTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drop_computer.py")


def fairymax_command():
    """fairymax as xboard's second program, behind the filter that keeps the
    "computer" command from it: fairymax 5.0b segfaults on it at random, and
    its crash would fail a match test that has nothing wrong on the engine's
    side. Everything else passes both ways, and a crash of fairymax for any
    other reason still ends its side of the dialogue as before. None when
    fairymax is missing."""
    fairymax = find_program("fairymax")
    if fairymax is None:
        return None
    # xboard splits the command at blanks and keeps what double quotes hold.
    return " ".join('"%s"' % a if " " in a else a for a in (sys.executable, DROP_COMPUTER, fairymax))


def check_opponent_spared(check, log):
    """Adds to check that the filter stood between xboard and its second
    program: xboard sent "computer", and fairymax, which answers it with an
    error when it survives it, never read it."""
    check.true('xboard sent "computer" to the opponent', "computer" in log.sent("second"), log.sent("second")[-20:])
    check.equal('the opponent never read "computer"',
                [line for line in log.received("second") if "computer" in line], [])


SANITIZER = re.compile(r"runtime error:|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|ThreadSanitizer")


class EngineTrace:
    """What the wrapper kept of one engine process (or of several, when xboard
    restarts it): standard error, exit statuses and the signals xboard sent."""

    def __init__(self, directory):
        def read(name):
            path = os.path.join(directory, name)
            return open(path, errors="replace").read() if os.path.exists(path) else ""
        self.stderr = read("stderr.txt")
        self.notes = read("status.txt").splitlines()
        self.log = read("velko.log")

    def starts(self):
        return sum(1 for n in self.notes if n.startswith("start "))

    def exit_statuses(self):
        return [int(n.split()[1]) for n in self.notes if n.startswith("exit ")]

    def terminated(self):
        return "signal %d" % signal.SIGTERM in self.notes

    def crashes(self):
        """Exit statuses that are no normal end: any status other than 0, except
        the SIGTERM that xboard sends with or after "quit"."""
        bad = []
        for status in self.exit_statuses():
            if status == 0 or (status == -signal.SIGTERM and self.terminated()):
                continue
            bad.append(status)
        return bad


def describe_status(status):
    if status < 0:
        try:
            return "killed by " + signal.Signals(-status).name
        except ValueError:
            return "killed by signal %d" % -status
    return "exit status %d" % status


def xboard_environment(home, display):
    env = dict(os.environ)
    env["HOME"] = home          # xboard reads and writes ~/.xboardrc
    env["DISPLAY"] = display
    env.pop("XAUTHORITY", None)
    return env


# Options every run needs: no settings saved, no sounds (the system settings
# name a player that may be missing), the debug log with all engine output,
# no exit pop-up that waits for a click.
COMMON_OPTIONS = ["-saveSettingsOnExit", "false", "-soundMove", "", "-xexit", "-engineDebugOutput", "1"]


def start_xboard(options, home, display, out_path, debug_path):
    """xboard in its own process group, so that the engines it starts can be
    ended with it."""
    command = [find_program("xboard"), *COMMON_OPTIONS, "-debug", "-nameOfDebugFile", debug_path, *options]
    out = open(out_path, "w")
    proc = subprocess.Popen(command, env=xboard_environment(home, display), stdin=subprocess.DEVNULL,
                            stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
    out.close()
    proc.command = command
    return proc


def end_process_group(proc, grace=10):
    """SIGTERM to the process (xboard answers it by sending "quit" to its
    engines), then SIGKILL to the group if anything is left. Returns False
    when the process itself outlived the grace and had to be killed."""
    answered = True
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            answered = False
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    if proc.poll() is None:
        proc.wait()
    return answered


def shell_quote(command):
    return " ".join(a if re.fullmatch(r"[\w./:=+-]+", a) else "'" + a.replace("'", "'\\''") + "'" for a in command)


# --- the debug log --------------------------------------------------------------

DEBUG_LINE = re.compile(r"^(\d+) ([<>])(first|second)\s?: ?(.*)$")


class DebugLog:
    """xboard's debug file: what it sent to and read from each engine (with its
    time stamp in milliseconds) and its own notes."""

    def __init__(self, path):
        self.text = open(path, errors="replace").read() if os.path.exists(path) else ""
        if not self.text.endswith("\n"):
            # xboard may be writing the last line right now: read it next time.
            self.text = self.text[:self.text.rfind("\n") + 1]
        self.entries = []   # (ms, direction, engine, text); direction ">" is to the engine
        self.notes = []     # xboard's own lines
        for line in self.text.splitlines():
            m = DEBUG_LINE.match(line)
            if m:
                self.entries.append((int(m.group(1)), m.group(2), m.group(3), m.group(4)))
            else:
                self.notes.append(line)

    def sent(self, engine):
        return [e[3] for e in self.entries if e[1] == ">" and e[2] == engine]

    def received(self, engine):
        return [e[3] for e in self.entries if e[1] == "<" and e[2] == engine]

    def game_ends(self):
        return [n for n in self.notes if n.startswith("GameEnds(")]

    def game_parts(self):
        """The debug text cut at xboard's "New game (n)" notes: one piece a game."""
        parts, current = [], None
        for line in self.text.splitlines():
            if re.match(r"^New game \(\d+\):", line):
                current = []
                parts.append(current)
            if current is not None:
                current.append(line)
        return ["\n".join(p) for p in parts]


# xboard's words for a game that ended badly, in the result comment of the
# saved game or in its notes.
FAULT_WORDS = re.compile(r"on time|flag fell|forfeit|illegal|invalid|exited unexpectedly|exit|crash|false "
                         r"|bad fen|abort|unexpected|error|disconnect|stuck", re.I)


# --- saved games ----------------------------------------------------------------

TAG = re.compile(r'^\[(\w+) "(.*)"\]\s*$')
RESULT_TOKEN = re.compile(r"(1-0|0-1|1/2-1/2|\*)\s*$")


class Game:
    def __init__(self, tags, movetext):
        self.tags = tags
        self.movetext = movetext.strip()
        self.result = tags.get("Result", "?")
        m = RESULT_TOKEN.search(self.movetext)
        self.final_token = m.group(1) if m else None
        m = re.search(r"\{([^{}]*)\}\s*(1-0|0-1|1/2-1/2|\*)\s*$", self.movetext)
        self.reason = m.group(1).strip() if m else ""

    def plies(self):
        body = re.sub(r"\{[^}]*\}", " ", self.movetext)
        body = re.sub(r"\([^()]*\)", " ", body)
        body = re.sub(r"\d+\.(\.\.)?", " ", body)
        return len([t for t in body.split() if not RESULT_TOKEN.fullmatch(t) and not t.startswith("$")])

    def colour_of(self, name_prefix):
        if self.tags.get("White", "").startswith(name_prefix):
            return "white"
        if self.tags.get("Black", "").startswith(name_prefix):
            return "black"
        return None

    def score_for(self, name_prefix):
        """1, 0.5 or 0 for the named player; None for an unfinished game."""
        colour = self.colour_of(name_prefix)
        if self.result == "1/2-1/2":
            return 0.5
        if self.result == "1-0":
            return 1.0 if colour == "white" else 0.0
        if self.result == "0-1":
            return 1.0 if colour == "black" else 0.0
        return None

    def header(self):
        return "%s - %s %s" % (self.tags.get("White", "?"), self.tags.get("Black", "?"), self.result)


def read_games(path):
    games = []
    if not os.path.exists(path):
        return games
    tags, moves, in_moves = {}, [], False
    for line in open(path, errors="replace"):
        m = TAG.match(line)
        if m:
            if in_moves:
                games.append(Game(tags, "".join(moves)))
                tags, moves, in_moves = {}, [], False
            tags[m.group(1)] = m.group(2)
        elif line.strip() or in_moves:
            if tags:
                in_moves = True
                moves.append(line)
    if tags:
        games.append(Game(tags, "".join(moves)))
    return games


# --- faults ---------------------------------------------------------------------

# xboard's standard start of a game ("new" followed by "random") and the
# "computer" it sends before a game against another program; the engine has no
# use for either and says so on standard error, which xboard does not read.
KNOWN_REFUSALS = {"Error (command not implemented): random", "Error (command not implemented): computer"}


def engine_message_faults(stderr_text):
    """Standard-error lines that mean a move or command from xboard was refused
    or the program misbehaved."""
    faults = []
    if SANITIZER.search(stderr_text):
        faults.append("sanitizer report on standard error:\n" + stderr_text[-6000:])
    for line in stderr_text.splitlines():
        line = line.strip()
        if not line or line in KNOWN_REFUSALS:
            continue
        if line.startswith("Illegal move") or line.startswith("Error"):
            faults.append("engine said on standard error: " + line)
    return faults


def engine_output_faults(lines):
    """Lines of the engine's standard output that xboard reads as an error."""
    bad = re.compile(r"^(Illegal move|Error|tellusererror)", re.I)
    return ["engine said to xboard: " + line for line in lines if bad.match(line.strip())]


def game_faults(game, engine_prefix):
    """Why a saved game does not count as a properly played game, as (side,
    text) pairs: side is "engine" or "opponent" for the side that lost by a
    fault (time, illegal move, a crash that ran the clock out), "game" for an
    unfinished or foreign game."""
    faults = []
    if game.result not in ("1-0", "0-1", "1/2-1/2"):
        faults.append(("game", "unfinished game (result %s): %s" % (game.result, game.reason)))
    if game.colour_of(engine_prefix) is None:
        faults.append(("game", "the engine is not a player of this game: " + game.header()))
    if game.reason and FAULT_WORDS.search(game.reason):
        score = game.score_for(engine_prefix)
        side = "engine" if score == 0.0 else "opponent" if score == 1.0 else "game"
        # A flag that falls against a bare king draws: the side that ran out
        # of time is the one not named as winning.
        flag = re.match(r"(White|Black) wins on time", game.reason)
        if flag and score == 0.5:
            flagged = "black" if flag.group(1) == "White" else "white"
            side = "engine" if game.colour_of(engine_prefix) == flagged else "opponent"
        faults.append((side, "game ended by a fault: {%s} %s" % (game.reason, game.result)))
    return faults


def ponder_moves(log, engine="first"):
    """How often the engine went on thinking after its own move and before
    xboard sent the opponent's: the sign that it thinks on the opponent's time."""
    count, after_move = 0, False
    move_line = re.compile(r"^\d+\. \.\.\. \S+")
    thinking = re.compile(r"^\s*\d+[&.+\-i]? +-?\d+ +\d+ +\d+")
    for _, direction, who, text in log.entries:
        if who != engine:
            continue
        if direction == "<":
            if move_line.match(text):
                after_move = True
            elif after_move and thinking.match(text):
                count += 1
                after_move = False
        elif re.fullmatch(r"[a-h][1-8][a-h][1-8][qrbn]?", text):
            after_move = False
    return count


# xboard's notes in the debug log that tell of a broken game or a broken engine.
XBOARD_COMPLAINTS = re.compile(r"Illegal move|Forfeit|exited unexpectedly|False .*claim|Bad FEN|Engine aborts")


def debug_faults(log, engine="first", saved_reasons=()):
    """xboard's own complaints in its debug log and error lines the engine sent
    it. A game end already in the saved games is not told again."""
    faults, seen = [], set(saved_reasons)
    for note in log.notes:
        m = re.match(r"GameEnds\(\d+, (.*), \d+\)$", note)
        if m:
            reason = m.group(1)
            # The saved game may tell the same end at more length ("... but bare king").
            told = any(saved.startswith(reason) for saved in seen)
            if not told and FAULT_WORDS.search(reason) and reason != "xboard exit":
                faults.append("xboard ended a game: " + reason)
            seen.add(reason)
        elif not note.startswith(("GE(", "StartChildProcess")) and XBOARD_COMPLAINTS.search(note):
            faults.append("xboard noted: " + note)
    faults += engine_output_faults(log.received(engine))
    return faults


def trace_faults(trace):
    faults = ["the engine ended with " + describe_status(s) for s in trace.crashes()]
    faults += engine_message_faults(trace.stderr)
    return faults


class Match:
    """One xboard in match mode: Brimvaldine (through the wrapper) as first
    program, the opponent as second, colours alternating over `games` games."""

    def __init__(self, directory, engine_command, opponent_command, games, tc="1", inc=0, ponder=True,
                 game_file=None, extra=(), guard=None, clock_options=None):
        self.dir = directory
        self.engine_dir = os.path.join(directory, "engine")
        self.opponent_dir = os.path.join(directory, "opponent")
        self.home = os.path.join(directory, "home")
        for d in (self.engine_dir, self.opponent_dir, self.home):
            os.makedirs(d, exist_ok=True)
        self.pgn = os.path.join(directory, "games.pgn")
        self.debug = os.path.join(directory, "xboard-debug.txt")
        self.out = os.path.join(directory, "xboard-output.txt")
        self.games_wanted = games
        wrapper = engine_wrapper(self.engine_dir, engine_command)
        self.options = ["-fcp", wrapper, "-fd", self.engine_dir,
                        "-scp", opponent_command, "-sd", self.opponent_dir,
                        "-mg", str(games), *(clock_options or ["-tc", str(tc), "-inc", str(inc)]),
                        "-ponder" if ponder else "-xponder", "-autoflag",
                        "-sgf", self.pgn]
        if game_file:
            self.options += ["-lgf", game_file, "-lgi", "1", "-td", "0"]
        self.options += list(extra)
        minutes = clock_minutes(tc)
        # Every game ends by the clocks at the latest; the rest is start-up and
        # the pause between games.
        self.guard = guard or games * (2 * 60 * minutes + 120) + 60
        self.timed_out = False
        self.status = None
        self.command = None
        self.proc = None

    def full_command(self):
        return [find_program("xboard"), *COMMON_OPTIONS, "-debug", "-nameOfDebugFile", self.debug, *self.options]

    def run(self, display):
        proc = self.proc = start_xboard(self.options, self.home, display.name, self.out, self.debug)
        self.command = proc.command
        try:
            self.status = proc.wait(timeout=self.guard)
        except subprocess.TimeoutExpired:
            self.timed_out = True
        finally:
            end_process_group(proc)
        return self

    def games(self):
        return read_games(self.pgn)

    def log(self):
        return DebugLog(self.debug)

    def trace(self):
        return EngineTrace(self.engine_dir)

    def faults(self, engine_prefix="Brimvaldine"):
        """Everything that went wrong on the engine's side or with the match
        itself, as readable lines; empty when it was played properly."""
        return self._faults(engine_prefix)[0]

    def opponent_faults(self, engine_prefix="Brimvaldine"):
        """Games the opponent lost by a fault of its own."""
        return self._faults(engine_prefix)[1]

    def _faults(self, engine_prefix):
        games, log = self.games(), self.log()
        ours, theirs = unfinished_match_faults(self.timed_out, self.guard, len(games), self.games_wanted, log)
        for i, game in enumerate(games, 1):
            for side, text in game_faults(game, engine_prefix):
                (theirs if side == "opponent" else ours).append("game %d (%s): %s" % (i, game.header(), text))
        ours += debug_faults(log, saved_reasons=[g.reason for g in games])
        ours += trace_faults(self.trace())
        return ours, theirs


# What polyglot tells xboard when the UCI engine behind it died.
OPPONENT_DIED = re.compile(r"child terminated with signal|child exited")


def opponent_death(log, engine="second"):
    """polyglot's report that the opponent (xboard's second engine) died, or None."""
    return next((t for t in log.received(engine) if OPPONENT_DIED.search(t)), None)


def unfinished_match_faults(timed_out, guard, saved, wanted, log):
    """(ours, theirs) for a match that hung or saved fewer games than wanted:
    the engine's fault, unless the opponent died, which leaves xboard waiting
    for it."""
    faults = []
    if timed_out:
        faults.append("xboard did not finish the match within %d s" % guard)
    if saved < wanted:
        faults.append("%d of %d games saved" % (saved, wanted))
    death = opponent_death(log) if faults else None
    if death is not None:
        return [], [f + " (the opponent died: %s)" % death.strip() for f in faults]
    return faults, []


def check_match(check, match):
    """What every match of the engine must show, added to check (the process
    tests' Checks): no fault, all games saved, colours alternating, moves of
    both sides in every game, and one engine process for the whole match."""
    games = match.games()
    for fault in match.faults():
        check.true(fault, False)
    check.equal("games saved", len(games), match.games_wanted)
    check.equal("colours alternate", [g.colour_of("Brimvaldine") for g in games],
                [("white", "black")[i % 2] for i in range(match.games_wanted)])
    # Short games would mean the engine stopped answering early and something
    # else ended them.
    check.true("every game has moves of both sides", all(g.plies() >= 2 for g in games),
               [g.plies() for g in games])
    check.equal("one engine process for the match", match.trace().starts(), 1)


def report_match(check, match, sections=()):
    """Prints the xboard command and the games when check found nothing;
    otherwise adds them to its failures with the engine's standard error, the
    (title, text) sections given, the end of xboard's debug log and the saved
    games."""
    report = ["xboard command: " + shell_quote(match.command)]
    for g in match.games():
        report.append("  %s {%s} %d plies" % (g.header(), g.reason, g.plies()))
    if not check.failures:
        print("\n".join(report))
        return
    check.failures.append("\n".join(report))
    check.failures.append("engine standard error:\n" + match.trace().stderr[-3000:])
    for title, text in sections:
        check.failures.append(title + ":\n" + text)
    check.failures.append("end of xboard's debug log:\n" + match.log().text[-4000:])
    check.failures.append("saved games:\n" + (open(match.pgn).read() if os.path.exists(match.pgn) else "none"))


def clock_minutes(tc):
    """Minutes on the clock for an xboard -tc value ("1", "0:30")."""
    text = str(tc)
    if ":" in text:
        m, s = text.split(":", 1)
        return int(m) + int(s) / 60
    return float(text)


# --- keystrokes through the X server ----------------------------------------------

KEYSYMS = {"Left": 0xff51, "Right": 0xff53, "Home": 0xff50, "End": 0xff57, "Alt_L": 0xffe9,
           "Control_L": 0xffe3, "Shift_L": 0xffe1}
for _c in "abcdefghijklmnopqrstuvwxyz":
    KEYSYMS[_c] = ord(_c)


class XKeyboard:
    """A minimal X11 client: enough of the core protocol and XTEST to find
    xboard's main window, give it the focus and type menu shortcuts into it, as a
    person at the keyboard would."""

    def __init__(self, display_number):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect("/tmp/.X11-unix/X%d" % display_number)
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._recv(8)
        if head[0] != 1:
            raise RuntimeError("X server refused the connection")
        data = self._recv(struct.unpack_from("<H", head, 6)[0] * 4)
        vendor_len = struct.unpack_from("<H", data, 16)[0]
        formats = data[21]
        self.min_keycode, self.max_keycode = data[26], data[27]
        screen = 32 + ((vendor_len + 3) & ~3) + 8 * formats
        self.root = struct.unpack_from("<I", data, screen)[0]
        self.seq = 0
        present, self.xtest = self._query_extension(b"XTEST")
        if not present:
            raise RuntimeError("the X server has no XTEST extension")
        self.keycodes = self._keyboard_map()

    def close(self):
        self.sock.close()

    def _recv(self, n):
        buf = b""
        while len(buf) < n:
            chunk = self.sock.recv(n - len(buf))
            if not chunk:
                raise RuntimeError("X server closed the connection")
            buf += chunk
        return buf

    def _request(self, data, reply=False):
        self.sock.sendall(data)
        self.seq = (self.seq + 1) & 0xFFFF
        if not reply:
            return None
        while True:
            head = self._recv(32)
            if head[0] == 0:
                raise RuntimeError("X error %d for request %d" % (head[1], head[10]))
            if head[0] == 1:
                extra = struct.unpack_from("<I", head, 4)[0] * 4
                body = head + self._recv(extra)
                if struct.unpack_from("<H", head, 2)[0] == self.seq:
                    return body
            # events: none are selected, skip anything that comes

    def _query_extension(self, name):
        pad = (4 - len(name) % 4) % 4
        body = self._request(struct.pack("<BxHHxx", 98, 2 + (len(name) + pad) // 4, len(name)) + name + b"\0" * pad,
                             reply=True)
        return body[8] == 1, body[9]

    def _keyboard_map(self):
        count = self.max_keycode - self.min_keycode + 1
        body = self._request(struct.pack("<BxHBBxx", 101, 2, self.min_keycode, count), reply=True)
        per = body[1]
        codes = {}
        for i in range(count):
            for j in range(per):
                sym = struct.unpack_from("<I", body, 32 + 4 * (i * per + j))[0]
                if sym and sym not in codes:
                    codes[sym] = self.min_keycode + i
        return codes

    def _sync(self):
        self._request(struct.pack("<BxH", 43, 1), reply=True)  # GetInputFocus: a round trip

    def toplevels(self):
        """The viewable windows below the root with their WM_NAME."""
        body = self._request(struct.pack("<BxHI", 15, 2, self.root), reply=True)
        n = struct.unpack_from("<H", body, 16)[0]
        out = []
        for i in range(n):
            win = struct.unpack_from("<I", body, 32 + 4 * i)[0]
            attrs = self._request(struct.pack("<BxHI", 3, 2, win), reply=True)
            if attrs[26] != 2:      # map state: viewable
                continue
            prop = self._request(struct.pack("<BBHIIIII", 20, 0, 6, win, 39, 0, 0, 256), reply=True)
            length = struct.unpack_from("<I", prop, 16)[0]
            name = prop[32:32 + length].decode("latin-1") if prop[1] == 8 else ""
            out.append((win, name))
        return out

    def focus(self, window):
        self._request(struct.pack("<BBHII", 42, 1, 3, window, 0))  # SetInputFocus, revert to PointerRoot
        self._sync()

    def _fake(self, kind, keycode):
        self._request(struct.pack("<BBHBBxxIIxxxxxxxxhhxxxxxxxB", self.xtest, 2, 9, kind, keycode, 0, 0, 0, 0, 0))

    def press(self, *keys):
        """Presses the keys in order and releases them in reverse: ("Alt_L",
        "Left") is Alt+Left."""
        codes = []
        for k in keys:
            code = self.keycodes.get(KEYSYMS[k])
            if code is None:
                raise RuntimeError("no key for " + k)
            codes.append(code)
        for c in codes:
            self._fake(2, c)
        for c in reversed(codes):
            self._fake(3, c)
        self._sync()


def wait_until(predicate, timeout, step=0.2):
    """Polls predicate until it is true or timeout seconds pass; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)

