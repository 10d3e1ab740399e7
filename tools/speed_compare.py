#!/usr/bin/env python3
"""Brimvaldine's speed beside two packaged engines, in one run.

  tree walk    -t search, start position depth 6, against Stockfish's
               "go perft 6" run at the same time (both timed by the wall
               clock, best of --runs; a baseline's walk runs on its own)
  evaluation   bench/eval_bench: full evaluations per second (best of --runs)
  search       bench/search_bench (fixed depth) best of --runs, and --bench
               (six positions, 30 s each), against HoiChess searching the same
               six positions under the xboard protocol with "st" per move
  analysis     the sixth benchmark position analysed for 10 s (pondering polls
               the input the same way): evaluations per second

Searches run one at a time, each alone on the machine: two side by side slow
each other down by a sixth to a quarter here (they share the caches). Only
the tree walk runs beside Stockfish's, in each round, so that both see the
same spell of load; a baseline's walk follows on its own.

Every figure is printed with its target, and each comparison as a ratio. The
machine is shared and its speed swings: take the best of several runs (and say
so), and repeat on a quiet machine for the quiet figures.

Stockfish and HoiChess come from Debian (apt-get install stockfish hoichess,
both in /usr/games). --install installs them when missing (as root); without
them their comparisons are skipped. Standard library only."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"
START_LEAVES_6 = 119060324
# The six positions of the engine's own benchmark (epdset in src/suites/test.cpp).
BENCH_POSITIONS = [
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 1",
    "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1",
    "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1",
    "r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b - - 0 1",
    "2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b - - 0 1",
    "r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b kq - 0 1",
]
BENCH_SECONDS = 30  # what --bench spends on each position

TARGET_LEAVES = 50.0      # million leaves/s
TARGET_PERFT_RATIO = 2.0  # our time / Stockfish's, at most
TARGET_EVALS = 20.0       # million full evaluations/s
TARGET_NPS = 4.5          # million nodes/s
TARGET_HOI_RATIO = 2.5    # our rate / HoiChess's, at least

PEERS = {"stockfish": "stockfish", "hoichess": "hoichess"}


def find_peer(name, install):
    for path in (f"/usr/games/{name}", shutil.which(name)):
        if path and os.access(path, os.X_OK):
            return path
    if install and os.geteuid() == 0:
        print(f"installing {PEERS[name]} ...", flush=True)
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        ok = subprocess.run(["apt-get", "install", "-y", "-qq", PEERS[name]], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        if not ok:
            subprocess.run(["apt-get", "update", "-qq"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["apt-get", "install", "-y", "-qq", PEERS[name]], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        path = f"/usr/games/{name}"
        if os.access(path, os.X_OK):
            return path
    return None


class Engine:
    """A line-oriented engine process on pipes."""

    def __init__(self, argv, cwd):
        self.p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  text=True, bufsize=1, cwd=cwd)

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def wait_for(self, pattern, seen=None):
        rx = re.compile(pattern)
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError(f"engine ended while waiting for {pattern!r}")
            if seen is not None:
                seen.append(line)
            m = rx.search(line)
            if m:
                return m

    def close(self):
        try:
            self.send("quit")
            self.p.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.p.kill()
            self.p.wait()


def our_tree_walk(binary, workdir):
    """(seconds by the wall clock, seconds the engine reports, leaves)."""
    epd = os.path.join(workdir, "start.epd")  # written once by main(): runs may overlap
    t0 = time.perf_counter()
    out = subprocess.run([binary, "-t", "search", "-f", epd, "--maxdepth", "6"], cwd=workdir, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True).stdout
    wall = time.perf_counter() - t0
    leaves = int(re.search(r"^(\d+) leaf nodes visited\.$", out, re.M).group(1))
    own = float(re.search(r"^Total test duration: ([\d.]+)s$", out, re.M).group(1))
    return wall, own, leaves


def stockfish_perft(sf, workdir):
    """Seconds of "go perft 6" from the start position, timed from the request to the count."""
    e = Engine([sf], workdir)
    try:
        e.send("uci")
        e.wait_for(r"^uciok")
        e.send("position startpos")
        e.send("isready")
        e.wait_for(r"^readyok")
        t0 = time.perf_counter()
        e.send("go perft 6")
        m = e.wait_for(r"^Nodes searched: (\d+)")
        secs = time.perf_counter() - t0
        if int(m.group(1)) != START_LEAVES_6:
            raise RuntimeError(f"stockfish counted {m.group(1)} leaves")
        return secs
    finally:
        e.close()


def eval_rate(build):
    out = subprocess.run([os.path.join(build, "bench", "eval_bench")], stdout=subprocess.PIPE, text=True,
                         check=True).stdout
    return float(re.search(r"^full evaluation.*?([\d.]+) million/s$", out, re.M).group(1))


def search_bench(build, depth):
    """(nodes, wall seconds) of the fixed-depth search of the six positions."""
    out = subprocess.run([os.path.join(build, "bench", "search_bench"), str(depth)], stdout=subprocess.PIPE,
                         text=True, check=True).stdout
    m = re.search(r"^total: depth \d+ nodes (\d+) .* wall ([\d.]+) s", out, re.M)
    return int(m.group(1)), float(m.group(2))


def our_bench(binary, workdir):
    """--bench: (nodes in thousands, seconds, rate in thousands), or None without its summary."""
    # An open pipe that never delivers: no input, and no end of input either.
    r, w = os.pipe()
    try:
        out = subprocess.run([binary, "--bench"], cwd=workdir, stdin=r, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True).stdout
    finally:
        os.close(r)
        os.close(w)
    m = re.search(r"^nodes: (\d+)K time: (\d+) s \[(\d+)K nps\]$", out, re.M)
    return (int(m.group(1)), int(m.group(2)), int(m.group(3))) if m else None


def hoichess_positions(hoi, workdir, seconds):
    """HoiChess on the six positions with "st" per move: (nodes, seconds)."""
    e = Engine([hoi, "-x", "-v"], workdir)
    nodes = 0
    secs = 0.0
    try:
        e.send("xboard")
        e.send("protover 2")
        for fen in BENCH_POSITIONS:
            e.send("new")
            e.send("force")
            e.send(f"setboard {fen}")
            e.send(f"st {seconds}")
            e.send("go")
            seen = []
            e.wait_for(r"^move ", seen)
            text = "".join(seen)
            n = re.findall(r"nodes_total=(\d+)", text)
            t = re.findall(r"searchtime=([\d.]+)", text)
            if not n or not t:
                raise RuntimeError("HoiChess printed no statistics")
            nodes += int(n[-1])
            secs += float(t[-1])
    finally:
        e.close()
    return nodes, secs


def analysis_rate(binary, workdir, seconds):
    """Evaluations per second while analysing the sixth benchmark position, from
    the last completed iteration's line (xboard form: depth score time nodes)."""
    e = Engine([binary, "-x", "--book", "off"], workdir)
    seen = []
    try:
        e.send("xboard")
        e.send("protover 2")
        e.send("new")
        e.send("force")
        e.send(f"setboard {BENCH_POSITIONS[5]}")
        e.send("post")
        e.send("analyze")
        time.sleep(seconds)
        e.send("ping 1")
        e.wait_for(r"^pong 1", seen)
        e.send("exit")
    finally:
        e.close()
    best = None
    for line in seen:
        m = re.match(r"^\s*(\d+)\.\s+-?\d+\s+(\d+)\s+(\d+)\s", line)
        if m and int(m.group(2)) > 0:
            best = (int(m.group(1)), int(m.group(3)) / (int(m.group(2)) / 100.0))
    return best


def together(jobs):
    """Runs the callables of jobs at the same time; returns their results by key."""
    results = {}

    def run(key, job):
        results[key] = job()

    threads = [threading.Thread(target=run, args=(k, j)) for k, j in jobs.items()]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    missing = [k for k in jobs if k not in results]
    if missing:
        raise RuntimeError(f"measurement failed: {', '.join(missing)}")
    return results


def verdict(ok):
    return "met" if ok else "NOT met"


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default="build", help="the Release build directory (default %(default)s)")
    p.add_argument("--runs", type=int, default=5, help="runs of each short measurement, best taken (default 5)")
    p.add_argument("--depth", type=int, default=7, help="depth of bench/search_bench (default 7)")
    p.add_argument("--st", type=int, default=BENCH_SECONDS,
                   help="HoiChess's seconds per position (default %(default)s, what --bench spends)")
    p.add_argument("--no-bench", action="store_true",
                   help="leave out --bench (3 minutes)")
    p.add_argument("--no-ponder", action="store_true", help="leave out the analysis measurement")
    p.add_argument("--install", action="store_true", help="install missing peer engines with apt-get (root)")
    p.add_argument("--baseline", metavar="BUILD",
                   help="another build (an older version, say) measured in the same run: its figures are printed "
                        "beside, each measured after ours, on its own")
    a = p.parse_args()

    build = os.path.abspath(a.build)
    binary = os.path.join(build, "brimvaldine")
    for f in (binary, os.path.join(build, "bench", "eval_bench"), os.path.join(build, "bench", "search_bench")):
        if not os.access(f, os.X_OK):
            print(f"{f} is missing: build first (make release)")
            return 2
    base = os.path.abspath(a.baseline) if a.baseline else None
    base_bin = os.path.join(base, "brimvaldine") if base else None
    sf = find_peer("stockfish", a.install)
    hoi = find_peer("hoichess", a.install)
    try:
        model = re.search(r"^Model name:\s*(.*)$", subprocess.run(["lscpu"], stdout=subprocess.PIPE, text=True).stdout,
                          re.M).group(1)
    except (OSError, AttributeError):
        model = "unknown"
    print(f"machine: {model}, {os.cpu_count()} processors, load average {os.getloadavg()[0]:.2f} at the start")
    print(f"best of {a.runs} runs for each short measurement\n")
    failed = False

    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "start.epd"), "w") as f:
            f.write(START + "\n")
        # Each round runs ours and Stockfish's at the same time, so that both see
        # the same spell of load; the baseline's follows on its own.
        ours, sfs, bases = [], [], []
        for _ in range(a.runs):
            jobs = {"ours": lambda: our_tree_walk(binary, workdir)}
            if sf:
                jobs["sf"] = lambda: stockfish_perft(sf, workdir)
            got = together(jobs)
            if base:
                got["base"] = our_tree_walk(base_bin, workdir)
            wall, own, leaves = got["ours"]
            if leaves != START_LEAVES_6:
                print(f"tree walk: {leaves} leaves, expected {START_LEAVES_6}")
                return 1
            ours.append((wall, own))
            if sf:
                sfs.append(got["sf"])
            if base:
                bases.append(got["base"][0])
        wall = min(w for w, _ in ours)
        own = min(o for _, o in ours)
        rate = START_LEAVES_6 / wall / 1e6
        print(f"tree walk (-t search, start position, depth 6): {wall:.2f} s by the wall clock "
              f"({own:.2f} s by the engine's own process time) [{rate:.1f} million leaves/s]"
              f"  target {TARGET_LEAVES:.0f}: {verdict(rate >= TARGET_LEAVES)}")
        failed |= rate < TARGET_LEAVES
        if bases:
            print(f"  baseline: {min(bases):.2f} s [{START_LEAVES_6 / min(bases) / 1e6:.1f} million leaves/s]"
                  + (f", its time / Stockfish's = {min(bases) / min(sfs):.2f}" if sfs else ""))
        if sfs:
            ratio = wall / min(sfs)
            print(f"  Stockfish go perft 6: {min(sfs):.2f} s [{START_LEAVES_6 / min(sfs) / 1e6:.1f} million leaves/s]"
                  f"  our time / Stockfish's = {ratio:.2f}  target <= {TARGET_PERFT_RATIO:.1f}: "
                  f"{verdict(ratio <= TARGET_PERFT_RATIO)}")
            failed |= ratio > TARGET_PERFT_RATIO
        else:
            print("  Stockfish not installed: comparison skipped (--install, or apt-get install stockfish)")

        evals, base_evals = 0.0, 0.0
        for _ in range(a.runs):
            # In turns, never side by side: two searches at once slow each other
            # down by about a sixth here, whatever the load average says.
            evals = max(evals, eval_rate(build))
            if base:
                base_evals = max(base_evals, eval_rate(base))
        print(f"evaluation (bench/eval_bench): {evals:.2f} million full evaluations/s"
              f"  target {TARGET_EVALS:.0f}: {verdict(evals >= TARGET_EVALS)}")
        if base:
            print(f"  baseline: {base_evals:.2f} million full evaluations/s")
        failed |= evals < TARGET_EVALS

        runs, base_runs = [], []
        for _ in range(a.runs):
            runs.append(search_bench(build, a.depth))
            if base:
                base_runs.append(search_bench(base, a.depth))
        nodes = runs[0][0]
        fixed = max(n / s for n, s in runs) / 1e6
        print(f"search (bench/search_bench, depth {a.depth}): {nodes} nodes, {fixed:.2f} million nodes/s"
              f"  target {TARGET_NPS}: {verdict(fixed >= TARGET_NPS)}")
        if base_runs:
            print(f"  baseline: {base_runs[0][0]} nodes, {max(n / s for n, s in base_runs) / 1e6:.2f} million nodes/s")
        failed |= fixed < TARGET_NPS

        # One after the other, each engine alone on the machine: side by side,
        # two searches of this length slow each other down by a quarter or more
        # (they share the caches), which says nothing about either.
        ours_bench = base_bench = hoi_got = None
        if not a.no_bench:
            print(f"--bench ({6 * BENCH_SECONDS} s)" + (f", then HoiChess at st {a.st}" if hoi else "")
                  + (", then the baseline's --bench" if base else "") + " ...", flush=True)
            ours_bench = our_bench(binary, workdir)
        if hoi:
            hoi_got = hoichess_positions(hoi, workdir, a.st)
        if base and not a.no_bench:
            base_bench = our_bench(base_bin, workdir)
        hoi_rate = None
        if hoi_got:
            n, s = hoi_got
            hoi_rate = n / s / 1e6
            print(f"  HoiChess, six positions at st {a.st}: {n} nodes in {s:.1f} s [{hoi_rate:.2f} million nodes/s]")
        elif not hoi:
            print("  HoiChess not installed: comparisons skipped (--install, or apt-get install hoichess)")
        if not a.no_bench:
            if ours_bench is None:
                print("  --bench printed no summary")
                failed = True
            else:
                kn, secs, knps = ours_bench
                bench = knps / 1000.0
                print(f"--bench: {kn}K nodes in {secs} s [{bench:.2f} million nodes/s]"
                      f"  target {TARGET_NPS}: {verdict(bench >= TARGET_NPS)}")
                failed |= bench < TARGET_NPS
                if base_bench:
                    print(f"  baseline --bench: {base_bench[2] / 1000.0:.2f} million nodes/s")
                if hoi_rate:
                    ratio = bench / hoi_rate
                    print(f"  --bench / HoiChess = {ratio:.2f}  target >= {TARGET_HOI_RATIO}: "
                          f"{verdict(ratio >= TARGET_HOI_RATIO)}")
                    failed |= ratio < TARGET_HOI_RATIO
        if hoi_rate:
            ratio = fixed / hoi_rate
            print(f"  search_bench / HoiChess = {ratio:.2f}  target >= {TARGET_HOI_RATIO}: "
                  f"{verdict(ratio >= TARGET_HOI_RATIO)}")
            failed |= ratio < TARGET_HOI_RATIO

        if not a.no_ponder:
            for name, b in (("", binary), ("  baseline: ", base_bin)):
                if b is None:
                    continue
                got = analysis_rate(b, workdir, 10)
                if got:
                    depth, rate = got
                    print(f"{name or 'analysis (polls the input as pondering does), sixth position: '}depth {depth} "
                          f"[{rate / 1e6:.2f} million evaluations/s]")
    print("\nall targets met" if not failed else "\nsome targets not met")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
