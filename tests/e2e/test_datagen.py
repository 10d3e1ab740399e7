"""The self-play generator of training positions (`brimvaldine datagen`) and
its driver tools/datagen.py: a tiny run with a fixed seed writes the same file
twice; the file has this version's header and whole records; no position
written has the side to move in check, each is a legal position whose result
and score are in range; runs split over several jobs join to the file of one
run; bad arguments are refused."""

import os
import subprocess
import sys
import tempfile

from brim_driver import Checks, arguments

args = arguments()
check = Checks()
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TOOL = os.path.join(ROOT, "tools", "datagen.py")
sys.dont_write_bytecode = True
os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chessref  # noqa: E402
import datagen  # noqa: E402

work = tempfile.mkdtemp(prefix="brim-datagen-test-")


def generate(name, *extra):
    out = os.path.join(work, name)
    r = subprocess.run([args.binary, "datagen", out, "--games", "2", "--nodes", "400", "--seed", "11", *extra],
                       cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
    check.equal(name + ": exit status", r.returncode, 0)
    check.true(name + ": summary line", r.stdout.startswith("datagen: games 2 positions "), r.stdout + r.stderr)
    with open(out, "rb") as f:
        return f.read()


first = generate("a.bin")
second = generate("b.bin")
check.true("the same seed gives the same bytes", first == second)
check.true("positions were written", len(first) > datagen.HEADER.size + 10 * datagen.RECORD)

records = datagen.read_records(os.path.join(work, "a.bin"))
bad = []
for rec in records:
    fen, score, result = datagen.decode(rec)
    p = chessref.Position(fen)
    if p.in_check() or not p.legal_moves() or result not in (0, 1, 2) or abs(score) >= 29800:
        bad.append("%s | %d | %d" % (fen, score, result))
    # The side not to move is not in check either: the position is legal.
    p.white = not p.white
    if p.in_check():
        bad.append("side not to move in check: " + fen)
check.true("no position in check, results and scores in range", not bad, "\n".join(bad[:5]))

other = generate("c.bin", "--seed", "12")
check.true("another seed gives other games", other != first)

# Two jobs, each on its own stretch of games, join to the file of one job.
joined = {}
for jobs in (1, 2):
    out = os.path.join(work, "jobs%d.bin" % jobs)
    r = subprocess.run([sys.executable, TOOL, "--binary", args.binary, "--out", out, "--games", "3", "--nodes", "400",
                        "--seed", "11", "--jobs", str(jobs)], cwd=work, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, timeout=300)
    check.equal("datagen.py --jobs %d: exit status" % jobs, r.returncode, 0)
    check.true("datagen.py --jobs %d: report" % jobs, " positions/s per core" in r.stdout, r.stdout + r.stderr)
    with open(out, "rb") as f:
        joined[jobs] = f.read()
check.true("jobs side by side give the data of one job", joined[1] == joined[2] and len(joined[1]) > len(first))
check.true("the first games of a longer run are the shorter run's", joined[1].startswith(first))

for bad_args in (["datagen"], ["datagen", os.path.join(work, "x.bin"), "--nodes"],
                 ["datagen", os.path.join(work, "x.bin"), "--games", "two"],
                 ["datagen", os.path.join(work, "x.bin"), "--colour", "3"]):
    r = subprocess.run([args.binary, *bad_args], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True, timeout=60)
    check.equal("%s: exit status" % " ".join(bad_args[2:]), r.returncode, 1)
    check.true("%s: usage" % " ".join(bad_args[2:]), r.stderr.startswith("usage: brimvaldine datagen OUT"), r.stderr)

import shutil  # noqa: E402

shutil.rmtree(work, ignore_errors=True)
check.finish()
