#!/usr/bin/env python3
"""Calibration games of the strength levels: pairings of Brimvaldine's levels
against Stockfish at a set UCI_Elo and against each other, played with the
referee of tools/selfplay.py into a state folder one game at a time, so that a
run can be stopped and resumed, and reported with each side's measured rating.

  tools/calibrate.py --engine "build/brimvaldine --uci" --state cal elo=1400:sf=1400 elo=1600:sf=1600
  tools/calibrate.py --state cal --tc 10+0.1 elo=1400:sf=1400 elo=1200:elo=1400 elo=1000:elo=1200
  tools/calibrate.py --state cal --report elo=1400:sf=1400 elo=1200:elo=1400

A pairing is A:B; the score and rating reported are A's. Each side is one of
  elo=N    our engine (--engine) with "--elo N" appended
  skill=S  our engine with "--skill S" (the raw setting, 0..100)
  full     our engine as given
  full2    the command of --engine2 (e.g. another search of ours)
  sf=N     Stockfish with Threads 1, Hash 16, UCI_LimitStrength true, UCI_Elo N
  sfull    Stockfish with Threads 1, Hash 16 at full strength
Every side speaks UCI. Each pairing plays --games games from selfplay's
built-in openings, opening k in games 2k-1 and 2k with A White in the first;
the games of all pairings given share one pool of --concurrency processes.

State: every finished game is one JSON line in DIR/<A>_vs_<B>.jsonl (pairing,
game number, result from A's side, reason, faults, and the clock and commands
it was played with). A new run plays only the game numbers missing, so an
interrupted run loses at most the games in progress and a raised --games adds
games. A state file is only continued with the clock and commands it was begun
with.

Ratings: A's rating is B's rating plus the Elo difference of the pairing
(selfplay's estimate, with its 95 % interval). B's rating is N for sf=N, taken
as exact; for one of our sides it is the rating measured for that side by an
earlier pairing on the command line (chained: the two intervals' halves are
added in quadrature), otherwise elo=N's nominal N, and skill=S, full and full2
have none. Faults (time forfeit, illegal move, crash, refused move, sanitizer
report) are counted per side; the exit status is 1 when one of our sides had
one, 2 when the run could not start."""

import argparse
import concurrent.futures
import itertools
import json
import math
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import selfplay  # noqa: E402

# The UCI_Elo range this tool accepts at all; the Stockfish run may take less,
# and is asked before any game.
SF_ELO_MIN, SF_ELO_MAX = 1320, 3190
SF_OPTIONS = [("Threads", "1"), ("Hash", "16")]
UCI_ELO_OPTION = re.compile(r"^option name UCI_Elo type spin .*\bmin (-?\d+) max (-?\d+)", re.M)
PROGRESS_EVERY = 20
RESULTS = {1.0: "win", 0.5: "draw", 0.0: "loss"}


def die(text):
    """Ends a run that cannot start, before any game."""
    print("calibrate.py: " + text, file=sys.stderr)
    sys.exit(2)


class Side:
    """One side of a pairing: what it is and, for playing, how it is started."""

    def __init__(self, text):
        self.spec = text
        m = re.fullmatch(r"(elo|skill|sf)=(\d+)|(full2?|sfull)", text.strip().lower())
        if not m:
            raise ValueError("%r is no side: give elo=N, skill=S, full, full2, sf=N or sfull" % text)
        self.kind = m.group(1) or m.group(3)
        self.value = int(m.group(2)) if m.group(2) else None
        self.spec = self.kind + ("=%d" % self.value if self.value is not None else "")
        if self.kind == "sf" and not SF_ELO_MIN <= self.value <= SF_ELO_MAX:
            raise ValueError("%s: Stockfish's UCI_Elo goes from %d to %d; below that, calibrate against our "
                             "own levels (e.g. elo=1200:elo=1400)" % (self.spec, SF_ELO_MIN, SF_ELO_MAX))
        if self.kind == "skill" and self.value > 100:
            raise ValueError("%s: the skill setting goes from 0 to 100" % self.spec)
        if self.kind == "elo" and self.value == 0:
            raise ValueError("%s: no rating" % self.spec)
        self.ours = self.kind not in ("sf", "sfull")
        self.nominal = self.value if self.kind in ("elo", "sf") else None

    def setup(self, args):
        """(command, UCI options) of this side."""
        if self.kind == "sf":
            return args.stockfish, SF_OPTIONS + [("UCI_LimitStrength", "true"), ("UCI_Elo", str(self.value))]
        if self.kind == "sfull":
            return args.stockfish, list(SF_OPTIONS)
        if self.kind == "full2":
            return args.engine2, []
        extra = {"elo": " --elo %d", "skill": " --skill %d", "full": ""}[self.kind]
        return args.engine + (extra % self.value if self.value is not None else ""), []


class Pairing:
    def __init__(self, text):
        parts = text.split(":")
        if len(parts) != 2:
            raise ValueError("%r is no pairing: give A:B, e.g. elo=1400:sf=1400" % text)
        self.a, self.b = Side(parts[0]), Side(parts[1])
        self.spec = self.a.spec + ":" + self.b.spec
        self.file = "%s_vs_%s.jsonl" % tuple(re.sub(r"[^A-Za-z0-9=.+-]", "_", s.spec) for s in (self.a, self.b))


def described(command, options):
    """The command with the program's path made absolute, as the referee runs
    it, and its options: what a state file's games were played with."""
    argv = shlex.split(command)
    if argv and os.sep in argv[0]:
        argv[0] = os.path.abspath(argv[0])
    return shlex.join(argv) + "".join(" [%s=%s]" % o for o in options)


def tc_text(args):
    return "%g+%g" % (args.base, args.inc)


# ---------------------------------------------------------------- state

def load(state, pairing):
    """The recorded games of a pairing, {game number: record}; a line cut short
    by a stop in the middle of writing is skipped."""
    path = os.path.join(state, pairing.file)
    games = {}
    if not os.path.exists(path):
        return games
    with open(path) as f:
        for line in f:
            try:
                rec = json.loads(line)
            except ValueError:
                continue
            if isinstance(rec, dict) and isinstance(rec.get("game"), int) and rec.get("result") in RESULTS.values():
                games.setdefault(rec["game"], rec)
    return games


def append(state, pairing, rec):
    path = os.path.join(state, pairing.file)
    with open(path, "a+") as f:
        f.seek(0, os.SEEK_END)
        if f.tell() > 0:
            f.seek(f.tell() - 1)
            if f.read(1) != "\n":
                f.write("\n")  # after a torn line
        f.write(json.dumps(rec, sort_keys=True) + "\n")
        f.flush()
        os.fsync(f.fileno())


def record(pairing, game, settings):
    score = game.score1()
    return dict(settings, pairing=pairing.spec, game=game.number, result=RESULTS[score],
                board=game.result, reason=game.reason, a_white=game.engine1_white, plies=game.plies,
                opening=game.opening.label(),
                faults=[{"side": "AB"[n - 1], "kind": kind, "text": text} for n, kind, text in game.faults])


# ---------------------------------------------------------------- report

def fmt_rating(x):
    if math.isnan(x):
        return "?"
    return "%.0f" % x if math.isfinite(x) else ("+inf" if x > 0 else "-inf")


def rating_of(ref, diff, lo, hi):
    """A's rating and its interval from B's (rating, low, high) and the
    pairing's difference: the halves of the intervals add in quadrature."""
    r, r_lo, r_hi = ref
    value = r + diff
    if math.isfinite(value):
        return value, value - math.hypot(diff - lo, r - r_lo), value + math.hypot(hi - diff, r_hi - r)
    return value, r_lo + lo, r_hi + hi


def report(state, pairings, verbose, out=print):
    """Prints the report of the pairings' recorded games; True when one of our
    sides had a fault."""
    measured = {}  # side spec: (rating, low, high) measured by an earlier pairing
    our_fault = False
    for pairing in pairings:
        games = load(state, pairing)
        a, b = pairing.a, pairing.b
        tcs = sorted({str(g["tc"]) for g in games.values() if "tc" in g})
        out("%s  (A %s, B %s%s)" % (pairing.spec, a.spec, b.spec, ", tc " + ", ".join(tcs) if tcs else ""))
        counts = {r: sum(1 for g in games.values() if g["result"] == r) for r in RESULTS.values()}
        for line in selfplay.summary(counts["win"], counts["draw"], counts["loss"]):
            out("  " + line)
        if games:
            _, diff, lo, hi, _ = selfplay.estimate(counts["win"], counts["draw"], counts["loss"])
            if b.kind == "sf":
                ref, how = (b.value, b.value, b.value), "%s taken as exact" % b.spec
            elif b.ours and b.spec in measured:
                ref, source = measured[b.spec]
                how = "chained: %s measured %s (%s .. %s) by %s, errors added in quadrature" % (
                    b.spec, fmt_rating(ref[0]), fmt_rating(ref[1]), fmt_rating(ref[2]), source)
            elif b.kind == "elo":
                ref, how = (b.value, b.value, b.value), "%s at its nominal %d" % (b.spec, b.value)
            else:
                ref, how = None, "%s has no rating: measure it in an earlier pairing" % b.spec
            if ref is None:
                out("  Rating of %s: not known (%s)" % (a.spec, how))
            else:
                value, r_lo, r_hi = rating_of(ref, diff, lo, hi)
                off = ""
                if a.nominal is not None and math.isfinite(value):
                    off = "; nominal %d, off by %+.0f" % (a.nominal, value - a.nominal)
                out("  Rating of %s: %s  95 %% interval %s .. %s  (%s%s)" % (
                    a.spec, fmt_rating(value), fmt_rating(r_lo), fmt_rating(r_hi), how, off))
                if a.ours:
                    measured[a.spec] = ((value, r_lo, r_hi), pairing.spec)
        faults = [(n, f) for n, g in sorted(games.items()) for f in g.get("faults", [])]
        by = {s: sum(1 for _, f in faults if f.get("side") == s) for s in "AB"}
        out("  Faults: A (%s) %d, B (%s) %d" % (a.spec, by["A"], b.spec, by["B"]))
        shown = faults if verbose else faults[:10]
        for n, f in shown:
            out("    game %d: %s %s: %s: %s" % (n, f.get("side"), a.spec if f.get("side") == "A" else b.spec,
                                              f.get("kind"), f.get("text")))
        if len(shown) < len(faults):
            out("    ... and %d more (--verbose lists them all)" % (len(faults) - len(shown)))
        if (by["A"] and a.ours) or (by["B"] and b.ours):
            our_fault = True
    return our_fault


def pairings_in(state):
    """The pairings of a state folder, by file name, when none are given."""
    found = []
    for name in sorted(os.listdir(state)) if os.path.isdir(state) else []:
        if not name.endswith(".jsonl"):
            continue
        with open(os.path.join(state, name)) as f:
            for line in f:
                try:
                    found.append(Pairing(json.loads(line)["pairing"]))
                    break
                except (ValueError, KeyError, TypeError):
                    continue
    return found


# ---------------------------------------------------------------- playing

def stockfish_elo_range(command):
    """The UCI_Elo range the Stockfish command offers, or an error text."""
    try:
        run = subprocess.run(shlex.split(command), input="uci\nquit\n", capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as e:
        return "cannot run %s: %s" % (command, e)
    m = UCI_ELO_OPTION.search(run.stdout)
    if not m:
        return "%s offers no UCI_Elo option" % command
    return int(m.group(1)), int(m.group(2))


def try_start(command, options):
    """None when the engine starts, takes its options and answers isready, else what went wrong."""
    workdir = tempfile.mkdtemp(prefix="brim-calibrate-")
    engine = None
    try:
        engine = selfplay.Engine(command, "uci", workdir, options)
        engine.start()
        engine.sync()
        return None
    except selfplay.Fault as f:
        tail = engine.stderr_tail[-3:] if engine else []
        return f.text + ("" if not tail or "standard error" in f.text else "; standard error: " + " | ".join(tail))
    finally:
        if engine:
            engine.stop()
        shutil.rmtree(workdir, ignore_errors=True)


def prepare(args, pairings):
    """Checks that every side can play; exits with a message when one cannot."""
    sides = {}
    for pairing in pairings:
        for side in (pairing.a, pairing.b):
            sides[side.spec] = side
    stockfish = [s for s in sides.values() if s.kind == "sf"]
    if stockfish:
        span = stockfish_elo_range(args.stockfish)
        if isinstance(span, str):
            die(span)
        bad = [s.spec for s in stockfish if not span[0] <= s.value <= span[1]]
        if bad:
            die("%s: this Stockfish (%s) takes UCI_Elo %d..%d only" % (
                ", ".join(bad), args.stockfish, span[0], span[1]))
    tried = {}
    for side in sides.values():
        setup = side.setup(args)
        key = described(*setup)
        if key not in tried:
            tried[key] = try_start(*setup)
        if tried[key]:
            die("side %s (%s) does not start: %s" % (side.spec, key, tried[key]))


def game_args(args, pairing):
    """What selfplay's Game reads, for a game of the pairing."""
    (cmd1, opt1), (cmd2, opt2) = pairing.a.setup(args), pairing.b.setup(args)
    return argparse.Namespace(engine1=cmd1, proto1="uci", option1=opt1, engine2=cmd2, proto2="uci", option2=opt2,
                              base=args.base, inc=args.inc, tolerance=args.tolerance, adjudicate=None)


def plan(args, pairings):
    """The games to play, pairing by pairing: [[(pairing, settings, Game)]];
    exits when a state file was begun with other settings."""
    openings = selfplay.read_openings(None)
    todo = []
    for pairing in pairings:
        gargs = game_args(args, pairing)
        settings = {"tc": tc_text(args), "a": described(gargs.engine1, gargs.option1),
                    "b": described(gargs.engine2, gargs.option2)}
        games = load(args.state, pairing)
        for rec in games.values():
            differ = [k for k in settings if rec.get(k) != settings[k]]
            if differ:
                die("%s was played with other settings (game %d: %s) than now (%s): "
                    "give the same ones or another --state folder" % (
                        os.path.join(args.state, pairing.file), rec["game"],
                        ", ".join("%s %s" % (k, rec.get(k)) for k in differ),
                        ", ".join("%s %s" % (k, settings[k]) for k in differ)))
        missing = [n for n in range(1, args.games + 1) if n not in games]
        todo.append([(pairing, settings, selfplay.Game(n, openings[(n - 1) // 2 % len(openings)], n % 2 == 1, gargs))
                     for n in missing])
    return todo


def play(args, todo):
    """Plays the planned games; False when interrupted."""
    # Pairings in turn, so that every one of them advances.
    jobs = [job for batch in itertools.zip_longest(*todo) for job in batch if job is not None]
    if not jobs:
        return True
    total = len(jobs)
    print("%d games, clock %s s, %d at a time" % (total, tc_text(args), min(args.concurrency, total)), flush=True)
    started = time.monotonic()
    done = ours = 0
    pool = concurrent.futures.ProcessPoolExecutor(max_workers=min(args.concurrency, total))
    futures = {pool.submit(game.play): (pairing, settings) for pairing, settings, game in jobs}
    try:
        for future in concurrent.futures.as_completed(futures):
            pairing, settings = futures[future]
            try:
                game = future.result()
            except Exception as e:  # the referee itself failed: nothing to record
                print("%s: a game was not played: %r" % (pairing.spec, e), flush=True)
                continue
            if game.score1() is None:
                print("%s: game %d did not end: %s" % (pairing.spec, game.number, game.reason), flush=True)
                continue
            rec = record(pairing, game, settings)
            append(args.state, pairing, rec)
            done += 1
            faulty = sorted({f["side"] for f in rec["faults"]})
            ours += sum(1 for s in faulty if (pairing.a if s == "A" else pairing.b).ours)
            if args.verbose:
                print("%s  game %3d  A %-5s  %-7s A %-4s {%s} %d plies%s" % (
                    pairing.spec, game.number, "White" if game.engine1_white else "Black", game.result,
                    rec["result"], game.reason, game.plies,
                    "  FAULT of " + ",".join(faulty) if faulty else ""), flush=True)
            elif done % PROGRESS_EVERY == 0 or done == total:
                print("%d/%d games, %.0f min, %d with a fault of ours" % (
                    done, total, (time.monotonic() - started) / 60, ours), flush=True)
    except KeyboardInterrupt:
        pool.shutdown(wait=False, cancel_futures=True)
        print("\ninterrupted: %d games of this run recorded" % done, flush=True)
        return False
    pool.shutdown()
    return True


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog="\n\n".join(__doc__.split("\n\n")[1:]))
    p.add_argument("pairings", nargs="*", metavar="PAIRING", help="A:B, e.g. elo=1400:sf=1400")
    p.add_argument("--engine", default="build/brimvaldine --uci",
                   help='our engine\'s UCI command (default "build/brimvaldine --uci")')
    p.add_argument("--engine2", help="a second UCI command of ours, for the side full2")
    p.add_argument("--stockfish", default="/usr/games/stockfish", help="Stockfish's command (default %(default)s)")
    p.add_argument("--state", required=True, metavar="DIR", help="folder of the recorded games")
    p.add_argument("--games", type=int, default=200, help="games of each pairing (default 200)")
    p.add_argument("--tc", type=selfplay.parse_tc, default=(10.0, 0.1),
                   help="SECONDS+INCREMENT a game (default 10+0.1)")
    p.add_argument("--tolerance", type=float, default=50, help="milliseconds past the flag allowed (default 50)")
    p.add_argument("--concurrency", type=int, default=selfplay.default_concurrency(),
                   help="games at once (default: cores less one, here %d)" % selfplay.default_concurrency())
    p.add_argument("--report", action="store_true",
                   help="only report the recorded games (of every pairing in DIR when none is given)")
    p.add_argument("--verbose", action="store_true", help="a line per finished game, every fault in the report")
    args = p.parse_args()
    try:
        pairings = []
        for text in args.pairings:
            pairing = Pairing(text)
            if pairing.spec not in [q.spec for q in pairings]:
                pairings.append(pairing)
    except ValueError as e:
        p.error(str(e))
    if args.games < 1 or args.concurrency < 1:
        p.error("--games and --concurrency must be at least 1")
    args.base, args.inc = args.tc

    if args.report:
        pairings = pairings or pairings_in(args.state)
        if not pairings:
            die("no recorded games in " + args.state)
        return 1 if report(args.state, pairings, args.verbose) else 0
    if not pairings:
        p.error("give at least one PAIRING")
    if not args.engine2 and any(s.kind == "full2" for q in pairings for s in (q.a, q.b)):
        p.error("a full2 side needs --engine2")
    todo = plan(args, pairings)
    if any(todo):
        prepare(args, pairings)
    for pairing, games in zip(pairings, todo):
        print("%s: %d games recorded, %d to play" % (pairing.spec, len(load(args.state, pairing)), len(games)))
    os.makedirs(args.state, exist_ok=True)
    finished = play(args, todo)
    print()
    our_fault = report(args.state, pairings, args.verbose)
    if not finished:
        return 130
    return 1 if our_fault else 0


if __name__ == "__main__":
    sys.exit(main())
