#!/usr/bin/env python3
"""How soon a searching engine answers "isready" and "stop": the wall-clock
time from sending the word to reading "readyok" or "bestmove", median and
largest over many tries, for each search and thread count asked.

    tools/answer_bench.py build/brimvaldine [--tries 30] [--threads 1,15] [--search classic,strong]

Each try starts a search on the engine's own clock ("go wtime 600000 btime
600000", a search of 18 s or more that only the word ends), waits a random
50-300 ms, sends "isready", reads "readyok", waits again and sends "stop". A
benchmark: it measures and prints, it passes or fails nothing."""

import argparse
import queue
import random
import statistics
import subprocess
import threading
import time

POSITIONS = [
    "startpos",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R b KQ - 0 8",
]


class Engine:
    def __init__(self, binary):
        self.proc = subprocess.Popen([binary, "--uci"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put((time.monotonic(), line.strip()))
        self.lines.put((time.monotonic(), None))

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def wait_for(self, prefix, seconds=60):
        deadline = time.monotonic() + seconds
        while True:
            stamp, line = self.lines.get(timeout=max(deadline - time.monotonic(), 0.01))
            if line is None:
                raise SystemExit("the engine's output ended")
            if line.startswith(prefix):
                return stamp

    def quit(self):
        self.send("quit")
        self.proc.wait(timeout=10)


def measure(binary, search, threads, tries, rng):
    e = Engine(binary)
    e.send("uci")
    e.wait_for("uciok")
    e.send("setoption name Search value " + search)
    e.send("setoption name Threads value %d" % threads)
    ready, stop = [], []
    for k in range(tries):
        e.send("ucinewgame")
        e.send("position " + POSITIONS[k % len(POSITIONS)])
        e.send("isready")
        e.wait_for("readyok")
        e.send("go wtime 600000 btime 600000")
        time.sleep(rng.uniform(0.05, 0.3))
        sent = time.monotonic()
        e.send("isready")
        ready.append(e.wait_for("readyok") - sent)
        time.sleep(rng.uniform(0.05, 0.3))
        sent = time.monotonic()
        e.send("stop")
        stop.append(e.wait_for("bestmove") - sent)
    e.quit()
    return ready, stop


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("binary")
    p.add_argument("--tries", type=int, default=30)
    p.add_argument("--threads", default="1,15")
    p.add_argument("--search", default="classic,strong")
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    rng = random.Random(a.seed)
    print("%-8s %7s  %-26s %-26s" % ("search", "threads", "isready ms: median max", "stop ms: median max"))
    for search in a.search.split(","):
        for threads in (int(t) for t in a.threads.split(",")):
            ready, stop = measure(a.binary, search, threads, a.tries, rng)
            print("%-8s %7d  %8.1f %8.1f %8s %8.1f %8.1f" % (
                search, threads, 1000 * statistics.median(ready), 1000 * max(ready), "",
                1000 * statistics.median(stop), 1000 * max(stop)), flush=True)


if __name__ == "__main__":
    main()
