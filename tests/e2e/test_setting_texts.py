"""Every way of changing a setting, in each front end, with the texts it gives:
the UCI option list and its refusals, the xboard feature lines and the option,
cores and memory commands, the same commands at the console, and the command
line's options. What each run prints on stdout and stderr and writes to its log
is compared to the letter with tests/fixtures/setting_texts.txt.

The most threads the machine allows stands there as {threads} (in lines about
threads), the built-in network's name as {net}. With --write the
fixture is written from the binary given instead of compared."""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import brim_driver  # noqa: E402

FIXTURE = "setting_texts.txt"
# The log's first line names the build's date.
BUILD_LINE = re.compile(r"^Brimvaldine .*\(\w{3} [ \d]\d \d{4} \d\d:\d\d:\d\d\)\.\n$")
THREADS = re.compile(r"^option name Threads type spin default \d+ min 1 max (\d+)$", re.M)

UCI_SETTINGS = """uci
setoption name Hash value 0
setoption name Hash value 40000
setoption name Hash value x
setoption name Hash value 16
setoption name Threads value 0
setoption name Threads value 100000
setoption name Threads value 2
setoption name Ponder value maybe
setoption name Ponder value false
setoption name Ponder value TRUE
setoption name OwnBook value 1
setoption name OwnBook value true
setoption name OwnBook value false
setoption name Book File value nosuchfile.bin
setoption name Book File value notabook.bin
setoption name MultiPV value 0
setoption name MultiPV value 33
setoption name MultiPV value 3
setoption name Search value quick
setoption name Search value strong
setoption name UCI_LimitStrength value yes
setoption name UCI_LimitStrength value true
setoption name UCI_Elo value 5
setoption name UCI_Elo value 2001
setoption name UCI_Elo value 1500
setoption name Evaluation value quick
setoption name Evaluation value classic
setoption name EvalFile value nosuchfile.nnue
setoption name EvalFile value notabook.bin
setoption name EvalFile value notanet.nnue
setoption name EvalFile value
setoption name Clear Hash
setoption name clear hash value 1
setoption name Nothing value 1
setoption name MultiPV
setoption name MultiPV value
setoption
setoption name
setoption name A very long option name that no option of the engine has at all
uci
quit
"""

# The commands that change a setting at the console and in xboard mode.
SETTING_COMMANDS = """option MultiPV=0
option MultiPV=33
option MultiPV=x
option MultiPV=3
option MultiPV=3
option Search=quick
option Search=strong
option Search=strong
option UCI_LimitStrength=2
option UCI_LimitStrength=1
option UCI_Elo=5
option UCI_Elo=2001
option UCI_Elo=1500
option Evaluation=quick
option Evaluation=classic
option Evaluation=classic
option EvalFile=nosuchfile.nnue
option EvalFile=notanet.nnue
option Nothing=1
option MultiPV
cores 0
cores 2
cores 100000
memory 0
memory 16
ponder
hard
easy
hash
hash
book
"""

CASES = [
    ("uci", ["--uci"], UCI_SETTINGS),
    ("xboard", [], "xboard\nprotover 2\n" + SETTING_COMMANDS + "protover 2\nquit\n"),
    ("console", [], SETTING_COMMANDS + "quit\n"),
] + [("command line " + " ".join(args), args, "quit\n") for args in (
    ["--multipv", "0"], ["--multipv", "33"], ["--multipv", "3x"], ["--multipv", "3"],
    ["--threads", "0"], ["--threads", "100000"], ["--threads", "2"],
    ["--elo", "5"], ["--elo", "2001"], ["--elo", "1500"],
    ["--search", "quick"], ["--search", "strong"],
    ["--eval", "quick"], ["--eval", "classic"], ["--net", "nosuch.nnue"], ["--net", "notanet.nnue"],
    ["--skill", "-1"], ["--skill", "101"], ["--skill", "x"], ["--skill", "3.5"],
    ["--seed", "-1"], ["--seed", "x"], ["--seed", "7"],
    ["--book", "nosuch.bin"], ["--book", "notabook.bin"], ["--book", "off"], ["--book", "on"],
    ["--transref", "0"], ["--transref", "16"],
    ["--maxdepth", "0"], ["--maxdepth", "4"],
    ["--time", "2"], ["-p"], ["--nokiller"], ["--null"], ["--fulleval"], ["--verbose", "3"],
    ["--multipv", "2", "--search", "strong", "--elo", "1200", "--threads", "3", "--uci"],
)]

# A file that opens but holds no book, and one that holds no network (the
# magic of one, and nothing after it).
FILES = {"notabook.bin": b"no book here\n", "notanet.nnue": b"BRIMNET\0"}


def texts(binary, args, stdin):
    run = brim_driver.Run(binary, stdin, args=args, files=FILES)
    out = run.dialogue() if run.stdout.startswith(brim_driver.BANNER) else run.stdout
    log = "".join(m for m in run.log_messages() if not BUILD_LINE.match(m)) if run.log is not None else ""
    return "-- status %d\n-- stdout\n%s-- stderr\n%s-- log\n%s" % (run.status, out, run.full_stderr, log)


def record(binary):
    threads = None
    parts = []
    for name, args, stdin in CASES:
        text = texts(binary, args, stdin)
        if threads is None:
            threads = THREADS.search(text).group(1)
        parts.append("== %s\n%s" % (name, text))
    return "".join(parts), threads


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--binary", required=True)
    p.add_argument("--fixtures", required=True)
    p.add_argument("--shared", required=True)
    p.add_argument("--write", action="store_true")
    a = p.parse_args()
    path = os.path.join(a.fixtures, FIXTURE)
    got, threads = record(os.path.abspath(a.binary))
    if a.write:
        # Braces of the texts themselves doubled, so that format() gives them back.
        text = got.replace("{", "{{").replace("}", "}}")
        text = "".join(re.sub(r"\b%s\b" % threads, "{threads}", line) if "hreads" in line else line
                       for line in text.splitlines(keepends=True))
        text = text.replace(brim_driver.builtin_net_name(), "{net}")
        with open(path, "w") as f:
            f.write(text)
        return 0
    with open(path) as f:
        want = f.read().format(threads=threads, net=brim_driver.builtin_net_name())
    if got == want:
        return 0
    want_cases = want.split("\n== ")
    got_cases = got.split("\n== ")
    for w, g in zip(want_cases, got_cases):
        if w != g:
            print("first case that differs:\n--- expected\n%s\n--- got\n%s" % (w, g))
            break
    else:
        print("the number of cases differs")
    return 1


if __name__ == "__main__":
    sys.exit(main())
