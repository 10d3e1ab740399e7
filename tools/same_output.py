#!/usr/bin/env python3
"""Runs the same deterministic sessions through two builds of the engine and
diffs what they print, with times, speeds and build stamps masked: the test
modes (node and leaf counts, evaluation traces, exchange values), and console,
xboard and UCI dialogues at fixed depths. A change meant to leave behaviour
alone must print IDENTICAL.

    tools/same_output.py NEW_BINARY BASE_BINARY
"""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

if len(sys.argv) != 3:
    sys.exit(__doc__)
NEW = os.path.abspath(sys.argv[1])
BASE = os.path.abspath(sys.argv[2])
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIX = os.path.join(REPO, "tests/fixtures")
DATA = os.path.join(os.path.dirname(REPO), "shared/data/epd")

def mask(text):
    out = []
    for line in text.splitlines():
        if re.match(r"(Last compiled|model|bogomips|processor|cpu|\w\w\w \w\w\w [ \d]\d \d\d:\d\d:\d\d)", line):
            out.append("<stamp>"); continue
        line = re.sub(r"^(\s*\d+[&.+\-i]\s+\S+\s+)\S+", r"\1<t>", line)          # solve/console lines
        line = re.sub(r"^(\s*\d+\s+-?\d+\s+)\d+(\s+\d+)", r"\1<t>\2", line)       # xboard thinking lines
        line = re.sub(r"\b(time|nps) \d+", r"\1 <n>", line)
        line = re.sub(r"\d+\.\d+\s*(s|seconds|secs)\b", r"<t>\1", line)
        line = re.sub(r"[\d.,]+\s*(per second|/s|nodes/s|nps|kN/s|MN/s|M/s|moves/s)", r"<r>\1", line)
        line = re.sub(r"time used:\s+\S+", "time used: <t>", line)
        line = re.sub(r"(duration|Time|time|elapsed)\s*[:=]?\s*[\d.]+", r"\1 <t>", line)
        line = re.sub(r"\[\s*[\d.]+ *(Knps|[Mm]illion moves/s|Million moves/s)\]", r"[<r> \1]", line)
        line = re.sub(r"^Usage: \S+", "Usage: <prog>", line)
        out.append(line)
    return "\n".join(out) + "\n"

def run_args(binary, args, cwd, stdin=""):
    p = subprocess.run([binary] + args, cwd=cwd, input=stdin, capture_output=True, text=True, timeout=600)
    return "rc=%d\n--stdout--\n%s--stderr--\n%s" % (p.returncode, p.stdout, p.stderr)

def dialogue(binary, args, cwd, steps):
    """steps: list of (line_to_send, regex_to_wait_for or None)."""
    p = subprocess.Popen([binary] + args, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, bufsize=1)
    got = []
    for send, wait in steps:
        if send is not None:
            got.append(">> " + send)
            p.stdin.write(send + "\n"); p.stdin.flush()
        if wait is not None:
            deadline = time.time() + 60
            while time.time() < deadline:
                line = p.stdout.readline()
                if not line: break
                got.append(line.rstrip("\n"))
                if re.search(wait, line): break
    p.stdin.close()
    rest = p.stdout.read()
    p.wait(timeout=60)
    got.extend(rest.splitlines())
    return "\n".join(got) + "\nrc=%d\n" % p.returncode

def head(path, n, out):
    with open(path) as f, open(out, "w") as g:
        for i, l in enumerate(f):
            if i >= n: break
            g.write(l)
    return out

def sessions(binary, cwd):
    wac = os.path.join(DATA, "wac.epd")
    if not os.path.exists(wac):  # without the shared data, the suite of the tests
        wac = os.path.join(FIX, "search_suite.epd")
    wac30 = head(wac, 30, os.path.join(cwd, "wac30.epd"))
    res = {}
    res["help"] = run_args(binary, ["--help"], cwd)
    res["version"] = run_args(binary, ["--version"], cwd)
    res["solve-suite"] = run_args(binary, ["-t", "solve", "-f", os.path.join(FIX, "search_suite.epd"), "--maxdepth", "6"], cwd)
    res["solve-wac30"] = run_args(binary, ["-f", wac30, "--maxdepth", "5"], cwd)
    res["solve-nonull"] = run_args(binary, ["-f", wac30, "--maxdepth", "4", "--null", "--nokiller", "--fulleval"], cwd)
    res["search"] = run_args(binary, ["-t", "search", "-f", os.path.join(FIX, "search_suite.epd"), "--maxdepth", "4"], cwd)
    res["see"] = run_args(binary, ["-t", "see", "-f", wac30], cwd)
    res["eval"] = run_args(binary, ["-t", "eval", "-f", wac30], cwd)
    res["eval-fix"] = run_args(binary, ["-t", "eval", "-f", os.path.join(FIX, "eval_positions.epd")], cwd)
    res["movegen"] = run_args(binary, ["-t", "movegen", "-f", os.path.join(FIX, "search_suite.epd")], cwd)
    res["make"] = run_args(binary, ["-t", "make", "-f", os.path.join(FIX, "search_suite.epd")], cwd)
    res["badopts"] = run_args(binary, ["--n", "--bogus", "-t", "nonsense"], cwd, stdin="quit\n")
    mv = r"\.\.\. \S+|^move "
    res["xboard-game"] = dialogue(binary, [], cwd, [
        ("xboard", None), ("protover 2", r"done=1"), ("new", None), ("easy", None), ("post", None),
        ("sd 6", None), ("st 100", None), ("ping 1", r"pong 1"),
        ("go", mv), ("go", mv), ("go", mv), ("go", mv), ("go", mv), ("go", mv),
        ("undo", None), ("remove", None), ("ping 2", r"pong 2"),
        ("setboard r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", None),
        ("go", mv), ("bogus", None), ("e2e5", None), ("level 40 5 0", None), ("ping 3", r"pong 3"),
        ("quit", None)])
    res["uci"] = dialogue(binary, [], cwd, [
        ("uci", r"uciok"), ("isready", r"readyok"), ("setoption name Hash value 16", None),
        ("position startpos", None), ("go depth 7", r"bestmove"),
        ("position startpos moves e2e4 e7e5 g1f3", None), ("go depth 7", r"bestmove"),
        ("position fen 2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", None), ("go depth 6", r"bestmove"),
        ("position fen 8/8/8/8/8/8/8/8 w - - 0 1", None), ("go depth 3", r"bestmove"),
        ("go nodes 100", None), ("go mate 2", None), ("go searchmoves e2e4", None), ("setoption name Nope value 1", None),
        ("isready", r"readyok"), ("quit", None)])
    res["solve-strong"] = run_args(binary, ["--search", "strong", "-f", wac30, "--maxdepth", "9"], cwd)
    kiwi = "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
    res["uci-strong"] = dialogue(binary, [], cwd, [
        ("uci", r"uciok"), ("setoption name Search value strong", None), ("isready", r"readyok"),
        ("position startpos", None), ("go depth 12", r"bestmove"),
        (kiwi, None), ("go depth 10", r"bestmove"), ("go nodes 50000", r"bestmove"),
        ("setoption name MultiPV value 3", None), ("go depth 9", r"bestmove"), ("go nodes 30000", r"bestmove"),
        ("setoption name Search value classic", None), ("go depth 6", r"bestmove"), ("go nodes 20000", r"bestmove"),
        ("setoption name MultiPV value 1", None), ("ucinewgame", None),
        ("position startpos moves e2e4 c7c5 g1f3", None), ("go nodes 40000", r"bestmove"),
        ("isready", r"readyok"), ("quit", None)])
    level_steps = [("uci", r"uciok"), ("setoption name UCI_LimitStrength value true", None)]
    for elo in ("700", "1200", "1700"):
        level_steps += [("setoption name UCI_Elo value " + elo, None), ("ucinewgame", None), ("position startpos", None),
                        ("go depth 4", r"bestmove"), (kiwi, None), ("go movetime 100000 depth 3", r"bestmove")]
    res["uci-levels"] = dialogue(binary, ["--seed", "5"], cwd, level_steps + [("isready", r"readyok"), ("quit", None)])
    res["xboard-strong"] = dialogue(binary, ["--search", "strong"], cwd, [
        ("xboard", None), ("protover 2", r"done=1"), ("new", None), ("easy", None), ("post", None),
        ("sd 10", None), ("st 100", None), ("ping 1", r"pong 1"),
        ("go", mv), ("go", mv), ("go", mv), ("ping 2", r"pong 2"), ("quit", None)])
    res["console"] = dialogue(binary, [], cwd, [
        ("help", None), ("bd", None), ("depth 5", None), ("easy", None), ("post", None), ("e4", mv),
        ("list", None), ("undo", None), ("bogus", None), ("hash", None), ("status", None), ("quit", None)])
    return res

def main():
    outs = {}
    for tag, b in (("base", BASE), ("new", NEW)):
        d = tempfile.mkdtemp(prefix="cmp-")
        try:
            outs[tag] = {k: mask(v.replace(b, "<prog>")) for k, v in sessions(b, d).items()}
        finally:
            shutil.rmtree(d)
    bad = 0
    for k in outs["base"]:
        a, b = outs["base"][k], outs["new"][k]
        if a != b:
            bad += 1
            print("DIFFERS: %s" % k)
            sys.stdout.writelines(list(difflib.unified_diff(a.splitlines(True), b.splitlines(True), "base/" + k, "new/" + k))[:60])
        else:
            print("same: %s (%d lines)" % (k, a.count("\n")))
    print("IDENTICAL" if bad == 0 else "DIFFERENT (%d sessions)" % bad)
    return 0 if bad == 0 else 1

sys.exit(main())
