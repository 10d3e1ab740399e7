"""The match runner tools/selfplay.py, driven as a user runs it: a few short
games of Brimvaldine in UCI mode against Brimvaldine in xboard mode must end
legally (replayed here from the saved PGN with the independent move generator),
with colours alternating and the openings played, and the report must parse.
Small stand-in engines then break the rules in turn (an illegal move, no move,
a move after the flag, a crash, a refused move) and each must be seen as a
fault of the right engine, with the exit status saying whether engine1 had one."""

import os
import re
import subprocess
import sys
import tempfile

from brim_driver import Checks, arguments

args = arguments()
check = Checks()
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TOOL = os.path.join(ROOT, "tools", "selfplay.py")
# No compiled files in the source tree, here nor in the processes started.
sys.dont_write_bytecode = True
os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chessref  # noqa: E402
import selfplay  # noqa: E402

work = tempfile.mkdtemp(prefix="brim-selfplay-test-")

# An engine that plays the first legal move, in either protocol, or misbehaves
# in one way at its first move: BEHAVIOUR is first, illegal, hang, late, crash
# or refuse; or option: an illegal move unless the option "Move Rule" was set
# to "first legal" before the engine was first synchronised (isready) or, in
# xboard, before its first game.
FAKE = os.path.join(work, "fake_engine.py")
with open(FAKE, "w") as f:
    f.write(r'''
import sys, time
sys.path.insert(0, sys.argv[3])
import chessref
proto, behaviour = sys.argv[1], sys.argv[2]
moves = []
option_set = option_in_time = synced = False
def answer():
    if behaviour == "crash":
        sys.exit(3)
    if behaviour == "hang":
        time.sleep(30)
    if behaviour == "late":
        time.sleep(0.6)
    p = chessref.Position()
    for m in moves:
        p.push(m)
    wrong = behaviour == "illegal" or (behaviour == "option" and not option_in_time)
    mv = "e2e5" if wrong else sorted(p.legal_moves())[0]
    moves.append(mv)
    print(("bestmove " if proto == "uci" else "move ") + mv, flush=True)
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if line.strip() in ("setoption name Move Rule value first legal", "option Move Rule=first legal"):
        option_set = True
    if words[0] in ("isready", "new") and not synced:
        option_in_time, synced = option_set, True
    if words[0] == "uci":
        print("id name Fake " + behaviour + "\nuciok", flush=True)
    elif words[0] == "isready":
        print("readyok", flush=True)
    elif words[0] == "position":
        moves = words[3:] if len(words) > 3 else []
    elif words[0] == "go" and proto == "uci":
        answer()
    elif words[0] == "protover":
        print('feature ping=1 usermove=1 myname="Fake %s" done=1' % behaviour, flush=True)
    elif words[0] == "ping":
        print("pong " + words[1], flush=True)
    elif words[0] == "go":
        answer()
    elif words[0] == "usermove":
        if behaviour == "refuse":
            print("Illegal move: " + words[1], flush=True)
            continue
        moves.append(words[1])
        if started:
            answer()
    elif words[0] == "quit":
        break
    if words[0] == "go":
        started = True
    elif words[0] == "new":
        started = False
''')


def fake(proto, behaviour):
    return "%s %s %s %s %s" % (sys.executable, FAKE, proto, behaviour, os.path.join(ROOT, "tools"))


def run(options, timeout=60):
    return subprocess.run([sys.executable, TOOL, *options], cwd=work, capture_output=True, text=True,
                          timeout=timeout)


def report(out):
    """W, D, L, the Elo line's presence and the fault counts of the report."""
    m = re.search(r"^Games: (\d+)  W-D-L (\d+)-(\d+)-(\d+)  score (\d+\.\d) %$", out, re.M)
    elo = re.search(r"^Elo difference: ([+-]\d+\.\d|[+-]inf)  95 % interval ([+-]\d+\.\d|[+-]inf) \.\. "
                    r"([+-]\d+\.\d|[+-]inf)  LOS \d+\.\d %$", out, re.M)
    faults = re.search(r"^Faults: (\d+) of engine1, (\d+) of engine2$", out, re.M)
    return m, elo, faults


def read_pgn(path):
    games = []
    for chunk in re.split(r"\n\n(?=\[)", open(path).read().strip()):
        head, _, body = chunk.partition("\n\n")
        tags = dict(re.findall(r'^\[(\w+) "(.*)"\]$', head, re.M))
        games.append((tags, body))
    return games


def replay(body):
    """The final position and the repetition count of its position, or a text
    saying which move of the record is no legal move."""
    tokens = [t for t in re.sub(r"\{[^}]*\}|\d+\.", " ", body).split() if t not in ("1-0", "0-1", "1/2-1/2", "*")]
    p = chessref.Position()
    seen = {}
    legal = p.legal_moves()
    coords = []
    for t in tokens:
        mv = selfplay.san_to_coord(p, t, legal)
        if mv is None:
            return None, 0, coords, "%r is no legal move after %s" % (t, " ".join(coords))
        p.push(mv)
        coords.append(mv)
        legal = p.legal_moves()
        key = selfplay.position_key(p, legal)
        seen[key] = seen.get(key, 0) + 1
    return p, seen[selfplay.position_key(p, legal)] if coords else 1, coords, None


# Real games: UCI against xboard, two openings twice each, colours swapped.
openings = os.path.join(work, "openings.txt")
with open(openings, "w") as f:
    f.write("# two openings\n1. d4 d5 2. c4 e6 | QGD\ne2e4 c7c5 g1f3\n")
pgn = os.path.join(work, "games.pgn")
# A generous tolerance: these games test the referee, not the engine's clock
# handling on a loaded machine.
r = run(["--engine1", args.binary + " --uci", "--proto1", "uci", "--engine2", args.binary + " -x", "--proto2", "xboard",
         "--games", "4", "--tc", "1+0.02", "--tolerance", "1500", "--concurrency", "4", "--openings", openings,
         "--pgn", pgn], timeout=120)
check.equal("exit status of a clean match", r.returncode, 0)
m, elo, faults = report(r.stdout)
check.true("score line", m is not None, r.stdout + r.stderr)
check.true("Elo line", elo is not None, r.stdout)
check.true("no faults", faults is not None and faults.groups() == ("0", "0"), r.stdout)
if m:
    w, d, l = int(m.group(2)), int(m.group(3)), int(m.group(4))
    check.equal("games counted", (int(m.group(1)), w + d + l), (4, 4))
    check.equal("score", m.group(5), "%.1f" % (100.0 * (w + d / 2) / 4))
check.true("PGN written", os.path.exists(pgn), r.stdout)
games = read_pgn(pgn) if os.path.exists(pgn) else []
check.equal("games in the PGN", len(games), 4)
starts = [["d2d4", "d7d5", "c2c4", "e7e6"]] * 2 + [["e2e4", "c7c5", "g1f3"]] * 2
for i, (tags, body) in enumerate(games):
    what = "game %d" % (i + 1)
    check.equal(what + " round", tags.get("Round"), str(i + 1))
    # Both are the same program: the runner tells them apart by number.
    uci_side = "White" if i % 2 == 0 else "Black"
    check.true(what + ": engine1 plays " + uci_side, tags.get(uci_side, "").endswith("(1)"), str(tags))
    pos, reps, coords, bad = replay(body)
    check.true(what + " is legal", bad is None, str(bad))
    if bad:
        continue
    check.equal(what + " opening", coords[:len(starts[i])], starts[i])
    reason, result = tags.get("Termination"), tags.get("Result")
    legal = pos.legal_moves()
    expected = {
        "White mates": (not legal and pos.in_check() and not pos.white, "1-0"),
        "Black mates": (not legal and pos.in_check() and pos.white, "0-1"),
        "stalemate": (not legal and not pos.in_check(), "1/2-1/2"),
        "threefold repetition": (reps >= 3, "1/2-1/2"),
        "fifty-move rule": (pos.halfmove >= 100, "1/2-1/2"),
        "insufficient material": (selfplay.insufficient(pos), "1/2-1/2"),
    }
    check.true(what + " ends by a rule of the game", reason in expected, str(reason))
    if reason in expected:
        holds, res = expected[reason]
        check.true(what + ": " + reason + " holds in the final position", holds, pos.fen())
        check.equal(what + " result", result, res)
        check.true(what + ": the end is in the record", " ".join(body.split()).endswith("{%s} %s" % (reason, res)),
                   body[-80:])

# Faults: (what, engine1, proto1, engine2, proto2, clock, exit status, faulty engine, kind, termination).
brim_uci = args.binary + " --uci"
CASES = [
    ("illegal move of engine1", fake("uci", "illegal"), "uci", brim_uci, "uci", "2+0", 1, 1, "illegal move",
     "White makes an illegal move: e2e5"),
    ("engine1 never moves", fake("uci", "hang"), "uci", brim_uci, "uci", "0.3+0", 1, 1, "time forfeit",
     "White forfeits on time"),
    ("engine1 moves after its flag", fake("xboard", "late"), "xboard", brim_uci, "uci", "0.3+0", 1, 1,
     "time forfeit", "White forfeits on time"),
    ("engine2 crashes", brim_uci, "uci", fake("uci", "crash"), "uci", "2+0", 0, 2, "crash", "Black crashed"),
    ("engine2 refuses a legal move", args.binary + " -x", "xboard", fake("xboard", "refuse"), "xboard", "2+0", 0, 2,
     "refused move", "Black refused a legal move"),
]
for what, e1, p1, e2, p2, tc, status, faulty, kind, reason in CASES:
    out_pgn = os.path.join(work, "fault.pgn")
    r = run(["--engine1", e1, "--proto1", p1, "--engine2", e2, "--proto2", p2, "--games", "1", "--tc", tc,
             "--concurrency", "1", "--openings", openings, "--pgn", out_pgn])
    check.equal(what + ": exit status", r.returncode, status)
    _, _, faults = report(r.stdout)
    counts = ("1", "0") if faulty == 1 else ("0", "1")
    check.true(what + ": fault counted", faults is not None and faults.groups() == counts, r.stdout + r.stderr)
    check.true(what + ": fault listed",
               re.search(r"^  game 1: engine%d \(Fake \w+\): %s: " % (faulty, kind), r.stdout, re.M) is not None,
               r.stdout)
    games = read_pgn(out_pgn) if os.path.exists(out_pgn) else [({}, "")]
    check.equal(what + ": termination", games[0][0].get("Termination"), reason)
    check.equal(what + ": result", games[0][0].get("Result"), "0-1" if reason.startswith("White") else "1-0")

# Options reach the engine before its game: the stand-in moves legally only
# with the option set in time, so without it the game is its loss.
for proto, opponent in (("uci", brim_uci), ("xboard", args.binary + " -x")):
    for given in (True, False):
        what = "%s option %s" % (proto, "set" if given else "not set")
        r = run(["--engine1", fake(proto, "option"), "--proto1", proto, "--engine2", opponent, "--proto2", proto,
                 "--games", "1", "--tc", "1+0.02", "--tolerance", "1500", "--concurrency", "1", "--openings",
                 openings, *(["--option1", "Move Rule=first legal", "--option2", "MultiPV=1"] if given else [])])
        _, _, faults = report(r.stdout)
        check.true(what + ": faults", faults is not None and faults.groups() == (("0", "0") if given else ("1", "0")),
                   r.stdout + r.stderr)
        check.equal(what + ": exit status", r.returncode, 0 if given else 1)

# The move forms of xboard engines: "move X" (the stand-in) beside "N. ... X" (ours).
r = run(["--engine1", fake("xboard", "first"), "--proto1", "xboard", "--engine2", args.binary + " -x", "--proto2",
         "xboard", "--games", "2", "--tc", "1+0.02", "--tolerance", "1500", "--concurrency", "2", "--openings",
         openings])
check.equal("xboard move forms: exit status", r.returncode, 0)
_, _, faults = report(r.stdout)
check.true("xboard move forms: no faults", faults is not None and faults.groups() == ("0", "0"), r.stdout + r.stderr)

# The Elo figures of the report, from the per-game scores.
check.equal("Elo of an even score", selfplay.summary(5, 10, 5)[1],
            "Elo difference: +0.0  95 % interval -111.3 .. +111.3  LOS 50.0 %")
check.equal("Elo of 75 %", selfplay.summary(15, 0, 5)[1],
            "Elo difference: +190.8  95 % interval +42.1 .. +477.3  LOS 98.7 %")

import shutil  # noqa: E402

shutil.rmtree(work, ignore_errors=True)
check.finish()
