"""Shared helpers for the process tests: start the engine in a fresh directory,
feed it a dialogue and split what it printed."""

import argparse
import os
import queue
import re
import subprocess
import sys
import tempfile
import threading

SKIP = 77
WAIT = int(os.environ.get("BRIM_WAIT", "300"))  # a guard against a hung engine, not a measure of speed
LOG_PREFIX = re.compile(r"^V2: \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}: ")
DATE_LINE = re.compile(r"^\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \S+ \d{4}$")
BANNER = "Brimvaldine 2.16.pl1 KW, chess playing program.\n\n"
BOARD_RULE = " +----+----+----+----+----+----+----+----+\n"
# What start-up reports in a directory without the default opening book. The
# tests run in empty directories, so their stderr starts with it; the book's
# own tests check it.
NO_BOOK_STDERR = "Unable to open (rb) book file: book.bin\nNo default book file: book.bin\n"


def builtin_net_name():
    """The file name of the network built into the program: the one file in nets/."""
    nets = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "nets")
    names = sorted(n for n in os.listdir(nets) if n.endswith(".nnue"))
    if len(names) != 1:
        raise RuntimeError("nets/ should hold one network, not %r" % names)
    return names[0]


def without_book_report(err):
    return err[len(NO_BOOK_STDERR):] if err.startswith(NO_BOOK_STDERR) else err


def arguments():
    p = argparse.ArgumentParser()
    p.add_argument("--binary", required=True)
    p.add_argument("--fixtures", required=True)
    p.add_argument("--shared", required=True)
    a = p.parse_args()
    a.binary = os.path.abspath(a.binary)
    return a


def run_stress_client(client, binary, games, seed=11, threads=(1, 4), searches=("classic",), multipv=1):
    """Runs the stress client tools/<client>.py on the binary, once for each
    search and thread count (games with up to multipv lines), and ends the
    test with its verdict: a pass is exit status 0 and the closing line for
    the seed every time."""
    tools = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
    ok = True
    for search, n in [(s, n) for s in searches for n in threads]:
        run = subprocess.run([sys.executable, os.path.join(tools, client + ".py"), "--binary", binary,
                              "--games", str(games), "--seed", str(seed), "--threads", str(n),
                              "--search", search, "--multipv", str(multipv)],
                             capture_output=True, text=True, timeout=300)
        print(run.stdout[-4000:], run.stderr[-2000:])
        ok = ok and run.returncode == 0 and "%s: seed %d, %d threads" % (client, seed, n) in run.stdout
    sys.exit(0 if ok else 1)


class Run:
    """One run of the engine: stdout, stderr, exit status and the log."""

    def __init__(self, binary, stdin_text, args=(), timeout=120, files=None, read_back=()):
        with tempfile.TemporaryDirectory() as tmp:
            for name, content in (files or {}).items():
                with open(os.path.join(tmp, name), "wb" if isinstance(content, bytes) else "w") as f:
                    f.write(content)
            proc = subprocess.run([binary, *args], input=stdin_text.encode(), cwd=tmp,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
            self.stdout = proc.stdout.decode(errors="replace")
            self.full_stderr = proc.stderr.decode(errors="replace")
            self.stderr = without_book_report(self.full_stderr)
            self.status = proc.returncode
            # What the run left in its directory, and the contents of the files asked for.
            self.listing = sorted(os.listdir(tmp))
            self.files = {}
            for name in read_back:
                path = os.path.join(tmp, name)
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        self.files[name] = f.read()
            log_path = os.path.join(tmp, "velko.log")
            self.log = open(log_path).read() if os.path.exists(log_path) else None
        if any(w in self.full_stderr for w in ("runtime error:", "AddressSanitizer", "ThreadSanitizer")):
            raise AssertionError("sanitizer report:\n" + self.full_stderr)

    def log_messages(self):
        """The log as a list of messages, prefixes and timestamps removed."""
        out = []
        for line in self.log.splitlines(keepends=True):
            out.append(LOG_PREFIX.sub("", line))
        return out

    def dialogue(self):
        """Standard output after the start-up texts (banner, build line, processor
        information ended by the date), which are checked here."""
        text = self.stdout
        assert text.startswith(BANNER), "no banner:\n" + text[:200]
        lines = text[len(BANNER):].splitlines(keepends=True)
        assert re.match(r"^Last compiled \w{3} [ \d]\d \d{4} \d\d:\d\d:\d\d with .+\.\n$", lines[0]), lines[0]
        for i, line in enumerate(lines[1:], start=1):
            if DATE_LINE.match(line.rstrip("\n")):
                return "".join(lines[i + 1:])
        raise AssertionError("no date line after the build line:\n" + text)


class Engine:
    """The engine in a dialogue: lines are sent one at a time and the test waits
    for what it expects to read."""

    def __init__(self, binary, options=(), files=None):
        self.dir = tempfile.TemporaryDirectory()
        for name, content in (files or {}).items():
            with open(os.path.join(self.dir.name, name), "wb" if isinstance(content, bytes) else "w") as f:
                f.write(content)
        self.proc = subprocess.Popen([binary, *options], cwd=self.dir.name, stdin=subprocess.PIPE,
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
        """Output up to and including the first match of pattern after what was
        already consumed; fails when the engine ends first."""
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
        if any(w in err for w in ("runtime error:", "AddressSanitizer", "ThreadSanitizer")):
            raise AssertionError("sanitizer report:\n" + err)
        log = open(os.path.join(self.dir.name, "velko.log")).read()
        self.dir.cleanup()
        return self.proc.returncode, without_book_report(err), log


class Checks:
    """Collects failures so that one run reports every difference."""

    def __init__(self):
        self.failures = []

    def equal(self, what, got, expected):
        if got != expected:
            self.failures.append(f"{what}:\n--- expected\n{expected!r}\n--- got\n{got!r}")

    def true(self, what, cond, detail=""):
        if not cond:
            self.failures.append(f"{what} {detail}")

    def log_ends_with(self, what, run, expected):
        msgs = run.log_messages() if run.log is not None else []
        self.equal(what + " (log tail)", msgs[-len(expected):], expected)

    def finish(self):
        if self.failures:
            print("\n\n".join(self.failures))
            sys.exit(1)
        print("ok")
        sys.exit(0)


def board_diagram(rows):
    """The diagram of eight rows of eight two-character cells, rank 8 first."""
    out = BOARD_RULE
    for row in rows:
        out += "".join(" | " + cell for cell in row) + " |\n" + BOARD_RULE
    return out


def diagram_from_fen(fen):
    rows = []
    for rank in fen.split()[0].split("/"):
        row = []
        for ch in rank:
            if ch.isdigit():
                row += ["  "] * int(ch)
            else:
                row.append((" " if ch.isupper() else "*") + ch.lower())
        rows.append(row)
    return board_diagram(rows)


POST = re.compile(r"^[ \d]\d[&.+\-i] [ \-]*(?:\d+\.\d\d|MAT\d{3})  \S+ +\d+ +(.*)$")


def pondered_reply(output):
    """The second move of the last search line: the reply the engine ponders on."""
    moves = []
    for line in output.splitlines():
        m = POST.match(line)
        if m:
            moves = [t for t in m.group(1).split() if t != "<HT>"]
    return moves[1] if len(moves) > 1 else None


START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"
