"""Pondering as the search sees it: a castling word typed while the engine ponders
is read for the side the board shows to move and must be turned into the
opponent's castling before it is played; "go" while pondering makes the engine
move at once in the position after its own move."""

import os
import queue
import re
import subprocess
import sys
import tempfile
import threading

from brim_driver import Checks, arguments

args = arguments()
check = Checks()
WAIT = int(os.environ.get("BRIM_WAIT", "300"))  # a guard against a hung engine, not a measure of speed
POST = re.compile(r"^[ \d]\d[&.+\-i] [ \-]*(?:\d+\.\d\d|MAT\d{3})  \S+ +\d+ +(.*)$")
ANNOUNCE = r"^(\d+)\. \.\.\. ([a-h][1-8][a-h][1-8][qrbn ]) $"


class Engine:
    """The engine on pipes; output is collected by a thread so that the engine never
    blocks on a full pipe, and standard input stays open until finish()."""

    def __init__(self, options):
        self.dir = tempfile.TemporaryDirectory()
        self.proc = subprocess.Popen([args.binary, *options], cwd=self.dir.name, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.chunks = queue.Queue()
        self.text = ""
        self.seen = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            data = os.read(self.proc.stdout.fileno(), 4096)
            if not data:
                self.chunks.put(None)
                return
            self.chunks.put(data.decode(errors="replace"))

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def wait_for(self, pattern):
        rx = re.compile(pattern, re.M)
        while True:
            m = rx.search(self.text, self.seen)
            if m:
                part = self.text[self.seen:m.end()]
                self.seen = m.end()
                return part, m
            try:
                chunk = self.chunks.get(timeout=WAIT)
            except queue.Empty:
                raise AssertionError(f"no {pattern!r} within {WAIT} s:\n{self.text[self.seen:]}") from None
            if chunk is None:
                raise AssertionError(f"engine ended before {pattern!r}:\n{self.text[self.seen:]}")
            self.text += chunk

    def rest(self):
        """Everything printed from here to the end of the run."""
        while True:
            chunk = self.chunks.get(timeout=WAIT)
            if chunk is None:
                part = self.text[self.seen:]
                self.seen = len(self.text)
                return part
            self.text += chunk

    def finish(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=WAIT)
        err = self.proc.stderr.read().decode(errors="replace")
        if "runtime error:" in err or "AddressSanitizer" in err:
            raise AssertionError("sanitizer report:\n" + err)
        log_path = os.path.join(self.dir.name, "velko.log")
        log = open(log_path).read() if os.path.exists(log_path) else ""
        self.dir.cleanup()
        return self.proc.returncode, err, log


def pondered_on(output):
    """The second move of the last search line: the reply the engine ponders on."""
    moves = []
    for line in output.splitlines():
        m = POST.match(line)
        if m:
            moves = [t for t in m.group(1).split() if t != "<HT>"]
    return moves[1] if len(moves) > 1 else None


# Black keeps its king-side castling whatever White plays first.
CASTLE_FEN = "4k2r/5ppp/8/8/8/8/5PPP/6K1 w k - 0 1"

for word in ("O-O", "o-o", "0-0"):
    engine = Engine(["--time", "1"])
    engine.send("setboard " + CASTLE_FEN)
    engine.send("go")
    out, first = engine.wait_for(ANNOUNCE)
    check.equal(word + ": first announcement number", first.group(1), "1")
    if pondered_on(out) is None:
        check.true(word + ": a reply to ponder on", False, out)
    engine.send(word)
    out, second = engine.wait_for(ANNOUNCE)
    check.equal(word + ": answer after the castling", second.group(1), "2")
    engine.send("force")
    engine.send("list")
    engine.send("quit")
    listing = engine.rest()
    check.true(word + ": black castled", re.search(r"1\.[a-h][1-8][a-h][1-8][qrbn ] \[mat:.*\n2\.e8g8  \[mat:", listing) is not None, listing)
    status, err, log = engine.finish()
    check.equal(word + ": status", status, 0)
    check.true(word + ": no correction failure", "0-0 correction failed" not in err, err)
    check.true(word + ": no illegal move", "Illegal move" not in err, err)

# "go" while pondering: the pondered reply is taken back and the engine, now
# playing the side to move, moves again at once.
engine = Engine(["--time", "1"])
engine.send("e2e4")
out, first = engine.wait_for(ANNOUNCE)
engine.send("go")
out, second = engine.wait_for(ANNOUNCE)
check.equal("go while pondering: the engine moves for White", second.group(1), "2")
engine.send("force")
engine.send("list")
engine.send("quit")
listing = engine.rest()
moves = re.findall(r"\d+\.([a-h][1-8][a-h][1-8])[qrbn ] \[mat:", listing)
check.equal("go while pondering: the game", moves, ["e2e4", first.group(2)[:4], second.group(2)[:4]])
status, err, log = engine.finish()
check.equal("go while pondering status", status, 0)
check.true("go while pondering: no warning", "both move and go" not in err, err)

check.finish()
