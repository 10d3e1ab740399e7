"""The calibration runner tools/calibrate.py, driven as a user runs it: a
pairing of Brimvaldine against itself is played into a state folder, one JSON
line a game, and reported; a second run plays nothing, a raised game count
plays only the new game, --report reads the folder without an engine, and a
run with another clock is refused. Hand-written state files then check the
ratings: a side measured by an earlier pairing is chained into the next one,
and a fault of ours, not of Stockfish, makes the exit status 1."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from brim_driver import Checks, arguments

args = arguments()
check = Checks()
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TOOL = os.path.join(ROOT, "tools", "calibrate.py")
sys.dont_write_bytecode = True
os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
sys.path.insert(0, os.path.join(ROOT, "tools"))
import selfplay  # noqa: E402

work = tempfile.mkdtemp(prefix="brim-calibrate-test-")
state = os.path.join(work, "state")
games_file = os.path.join(state, "full_vs_full.jsonl")
SCORE = re.compile(r"^  Games: (\d+)  W-D-L (\d+)-(\d+)-(\d+)  score \d+\.\d %$", re.M)


def run(options, timeout=240):
    return subprocess.run([sys.executable, TOOL, *options], cwd=work, capture_output=True, text=True,
                          timeout=timeout)


def records():
    if not os.path.exists(games_file):
        return []
    with open(games_file) as f:
        return [json.loads(line) for line in f]


def content():
    return open(games_file).read() if os.path.exists(games_file) else None


def wdl(recs):
    return tuple(str(sum(1 for r in recs if r["result"] == k)) for k in ("win", "draw", "loss"))


# A generous tolerance: these games test the runner, not the engine's clock
# handling on a loaded machine.
PLAY = ["--engine", args.binary + " --uci", "--state", state, "--tc", "1+0.05", "--tolerance", "1500",
        "--concurrency", "2"]
openings = selfplay.read_openings(None)

r = run(PLAY + ["--games", "2", "full:full"])
check.equal("first run: exit status", r.returncode, 0)
recs = records()
check.equal("first run: games recorded", sorted(g.get("game") for g in recs), [1, 2])
for g in recs:
    what = "game %s" % g.get("game")
    check.equal(what + ": pairing", g.get("pairing"), "full:full")
    check.equal(what + ": A White in the odd game", g.get("a_white"), g.get("game") == 1)
    check.equal(what + ": opening", g.get("opening"), openings[0].label())
    check.equal(what + ": no faults", g.get("faults"), [])
    check.true(what + ": an ending", bool(g.get("reason")), str(g))
    board = g.get("board")
    expected = "draw" if board == "1/2-1/2" else "win" if (board == "1-0") == g.get("a_white") else "loss"
    check.equal(what + ": result from A's side", g.get("result"), expected)
m = SCORE.search(r.stdout)
check.true("first run: W-D-L line", m is not None, r.stdout + r.stderr)
if m:
    check.equal("first run: W-D-L of the records", m.groups(), ("2",) + wdl(recs))

# Resumed: nothing is missing, so nothing is played.
before = content()
r = run(PLAY + ["--games", "2", "full:full"])
check.equal("second run: exit status", r.returncode, 0)
check.true("second run: nothing to play", "full:full: 2 games recorded, 0 to play" in r.stdout, r.stdout)
check.equal("second run: records unchanged", content(), before)

# More games asked for: only the new one is played, on the next opening.
r = run(PLAY + ["--games", "3", "full:full"])
check.equal("third run: exit status", r.returncode, 0)
recs = records()
check.equal("third run: games recorded", sorted(g.get("game") for g in recs), [1, 2, 3])
check.equal("third run: earlier records kept", content()[:len(before)], before)
new = [g for g in recs if g.get("game") == 3]
if new:
    check.equal("game 3: A White", new[0].get("a_white"), True)
    check.equal("game 3: opening", new[0].get("opening"), openings[1].label())

# The report alone, from the folder, without an engine to run.
before = content()
r = run(["--state", state, "--report", "--engine", "/nonexistent/engine"])
check.equal("report: exit status", r.returncode, 0)
m = SCORE.search(r.stdout)
check.true("report: W-D-L line", m is not None, r.stdout + r.stderr)
if m:
    check.equal("report: W-D-L of the records", m.groups(), ("3",) + wdl(recs))
check.equal("report: records unchanged", content(), before)

# Refused before any game: another clock than the state file's, and a
# Stockfish rating it does not offer.
r = run(PLAY[:-6] + ["--tc", "2+0", "--games", "4", "full:full"])
check.equal("other clock: exit status", r.returncode, 2)
check.true("other clock: said why", "other settings" in r.stderr, r.stderr)
check.equal("other clock: records unchanged", content(), before)
r = run(["--state", os.path.join(work, "none"), "sf=1000:full"])
check.equal("sf=1000: exit status", r.returncode, 2)
check.true("sf=1000: said why", "UCI_Elo" in r.stderr, r.stderr)
check.true("sf=1000: no state folder", not os.path.exists(os.path.join(work, "none")), "")


# Ratings from hand-written records: 15-0-5 (+190.8, 95 % +42.1 .. +477.3)
# against sf=1500, then 5-10-5 (+0.0 -/+ 111.3) against the side measured.
def write_state(folder, pairing, results, fault=None):
    os.makedirs(folder, exist_ok=True)
    name = pairing.replace(":", "_vs_") + ".jsonl"
    with open(os.path.join(folder, name), "w") as f:
        for i, result in enumerate(results, start=1):
            faults = [{"side": fault, "kind": "time forfeit", "text": "no move"}] if fault and i == 1 else []
            f.write(json.dumps({"pairing": pairing, "game": i, "result": result, "faults": faults}) + "\n")
        f.write('{"pairing": "%s", "game": %d, "res' % (pairing, len(results) + 1))  # cut short by a stop


chain = os.path.join(work, "chain")
write_state(chain, "elo=1400:sf=1500", ["win"] * 15 + ["loss"] * 5, fault="B")
write_state(chain, "elo=1200:elo=1400", ["win"] * 5 + ["draw"] * 10 + ["loss"] * 5)
RATING = re.compile(r"^  Rating of (\S+): (\d+)  95 % interval (\d+) \.\. (\d+)  \((\S+)", re.M)
r = run(["--state", chain, "--report", "elo=1400:sf=1500", "elo=1200:elo=1400"])
check.equal("chained: exit status with a fault of Stockfish only", r.returncode, 0)
check.equal("chained: ratings", RATING.findall(r.stdout),
            [("elo=1400", "1691", "1542", "1977", "sf=1500"), ("elo=1200", "1691", "1505", "1998", "chained:")])
check.equal("chained: games counted, the cut line left out", [m[0] for m in SCORE.findall(r.stdout)], ["20", "20"])
r = run(["--state", chain, "--report", "elo=1200:elo=1400"])
check.equal("nominal: ratings", RATING.findall(r.stdout), [("elo=1200", "1400", "1289", "1511", "elo=1400")])
write_state(chain, "elo=1200:elo=1400", ["draw"] * 4, fault="A")
r = run(["--state", chain, "--report", "elo=1400:sf=1500", "elo=1200:elo=1400"])
check.equal("exit status with a fault of ours", r.returncode, 1)
check.true("fault listed", re.search(r"^    game 1: A elo=1200: time forfeit: no move$", r.stdout, re.M) is not None,
           r.stdout)

shutil.rmtree(work, ignore_errors=True)
check.finish()
