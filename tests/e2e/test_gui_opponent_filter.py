"""drop_computer.py, the filter the GUI match tests put between xboard and
fairymax: a stand-in engine that segfaults on "computer" (as fairymax 5.0b
does at random) dies of xboard's dialogue on its own and survives it behind
the filter; every other line passes both ways unchanged and in order; a crash
of the engine behind the filter still shows as a crash (exit status and a
message); the filter ends when either side closes and passes SIGINT and
SIGTERM on. With fairymax installed, the real dialogue goes through too."""

import os
import select
import signal
import subprocess
import sys
import tempfile
import time

from brim_driver import Checks, arguments
import xboard_gui as xg

arguments()
check = Checks()
GUARD = 30  # seconds: a hung filter, not a speed limit

# Echoes every line it reads as "got <line>", answers "ping N" with "pong N",
# segfaults on "computer" and "crash", ends with status 3 on "quit" and with
# status 0 (after "eof") at the end of its input; tells of SIGINT and SIGTERM.
STAND_IN = r'''
import os, signal, sys
def told(sig, frame):
    sys.stdout.write("signal %d\n" % sig)
    sys.stdout.flush()
signal.signal(signal.SIGINT, told)
signal.signal(signal.SIGTERM, told)
sys.stdout.write("feature done=1\n")
sys.stdout.flush()
for line in sys.stdin:
    word = line.strip()
    if word in ("computer", "crash"):
        os.kill(os.getpid(), signal.SIGSEGV)
    if word == "quit":
        sys.exit(3)
    sys.stdout.write("got %r\n" % line)
    if word.startswith("ping "):
        sys.stdout.write("pong " + word[5:] + "\n")
    sys.stdout.flush()
sys.stdout.write("eof\n")
sys.stdout.flush()
'''

# What xboard sends before a game against another program.
DIALOGUE = ["xboard", "protover 2", "new", "random", "level 0 1 0", "post", "hard", "ping 1", "force", "computer",
            "ping 2"]


class Session:
    """A program (the filter, or the stand-in alone) driven line by line."""

    def __init__(self, command):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = b""

    def send(self, *lines):
        try:
            self.proc.stdin.write("".join(line + "\n" for line in lines).encode())
            self.proc.stdin.flush()
        except BrokenPipeError:
            pass

    def wait_for(self, text):
        """Reads output until text shows or the output ends; whether it showed."""
        deadline = time.monotonic() + GUARD
        while text.encode() not in self.out:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                return False
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                return False
            self.out += chunk
        return True

    def close_input(self):
        self.proc.stdin.close()
        self.proc.stdin = None  # communicate() would flush it

    def end(self):
        """Waits for the end; returns (status, all output, standard error)."""
        try:
            out, err = self.proc.communicate(timeout=GUARD)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
            err += b"\n(hung: killed by the test)"
        self.out += out
        return self.proc.returncode, self.out.decode(errors="replace"), err.decode(errors="replace")


def stand_in_answers(lines):
    """What the stand-in writes for these lines (each sent with its newline)."""
    out = ""
    for line in lines:
        out += "got %r\n" % (line + "\n")
        if line.startswith("ping "):
            out += "pong " + line[5:] + "\n"
    return out


with tempfile.TemporaryDirectory(prefix="brim-filter-") as tmp:
    stand_in = os.path.join(tmp, "stand_in.py")
    with open(stand_in, "w") as f:
        f.write(STAND_IN)
    alone = [sys.executable, stand_in]
    filtered = [sys.executable, xg.DROP_COMPUTER, sys.executable, stand_in]

    # The stand-in models the fault: the dialogue kills it on its own.
    s = Session(alone)
    s.send(*DIALOGUE)
    status, out, err = s.end()
    check.equal("the stand-in alone: killed by the dialogue", status, -signal.SIGSEGV)

    # Behind the filter it survives and reads every line but "computer".
    s = Session(filtered)
    s.send(*DIALOGUE)
    check.true("behind the filter: the ping after \"computer\" answered", s.wait_for("pong 2\n"), s.out)
    s.send("quit")
    status, out, err = s.end()
    passed = [line for line in DIALOGUE if line != "computer"]
    check.equal("behind the filter: the engine's output, byte for byte", out,
                "feature done=1\n" + stand_in_answers(passed))
    check.equal("behind the filter: the engine's own exit status", status, 3)
    check.equal("behind the filter: nothing on standard error", err, "")

    # Lines pass as they are: blanks, carriage returns, a last line without
    # its newline; only a line that is "computer" alone is dropped.
    s = Session(filtered)
    s.proc.stdin.write(b"  computer  \r\ncomputers\n\nusermove computer\nlast")
    s.close_input()
    status, out, err = s.end()
    check.equal("odd lines: passed as they are",
                out, "feature done=1\n" + "".join("got %r\n" % x for x in ["computers\n", "\n", "usermove computer\n",
                                                                           "last"]) + "eof\n")
    check.equal("odd lines: the engine ended at the end of its input", status, 0)

    # A crash of the engine behind the filter is still a crash.
    s = Session(filtered)
    s.send("ping 7")
    check.true("crash: the engine answered first", s.wait_for("pong 7\n"), s.out)
    s.send("crash")
    status, out, err = s.end()
    check.equal("crash: the filter's exit status tells of the signal", status, 128 + signal.SIGSEGV)
    check.true("crash: standard error names it", "killed by SIGSEGV" in err, err)
    check.true("crash: the output ended", out.endswith("pong 7\n"), out)

    # xboard's signals reach the engine; the filter lives on.
    s = Session(filtered)
    check.true("signals: the engine started", s.wait_for("feature done=1\n"), s.out)
    for sig in (signal.SIGINT, signal.SIGTERM):
        s.proc.send_signal(sig)
        check.true("signals: %s passed on" % signal.Signals(sig).name, s.wait_for("signal %d\n" % sig), s.out)
    s.send("ping 3")
    check.true("signals: the dialogue goes on", s.wait_for("pong 3\n"), s.out)
    s.close_input()
    status, out, err = s.end()
    check.true("end of input: passed on to the engine", out.endswith("eof\n"), out)
    check.equal("end of input: the engine's status", status, 0)

    # The engine ends while xboard's side stays open: the filter ends too.
    s = Session(filtered)
    s.send("quit")
    try:
        status = s.proc.wait(timeout=GUARD)
    except subprocess.TimeoutExpired:
        status = None
    check.equal("engine gone: the filter ended with its status, input still open", status, 3)
    s.end()

    # The real opponent, when it is installed.
    fairymax = xg.find_program("fairymax")
    if fairymax:
        s = Session([sys.executable, xg.DROP_COMPUTER, fairymax])
        s.send(*DIALOGUE)
        check.true("fairymax behind the filter: the ping after \"computer\" answered", s.wait_for("pong 2\n"),
                   s.out[-500:])
        s.send("quit")
        status, out, err = s.end()
        check.equal("fairymax behind the filter: its exit status after quit", status, 0)
        check.true("fairymax behind the filter: \"computer\" never reached it", "computer" not in out, out[-500:])
check.finish()
