"""The network trainer (brim_train) on a few self-play games: it reads the
generator's file (a last record cut short included), prints the losses per
epoch and the final stage (the output layer on the file's grid), writes a
network file of the layout's size, the same bytes with one and two threads for
one seed; bad arguments and a file that holds no positions are refused."""

import os
import re
import subprocess
import sys
import tempfile

from brim_driver import Checks, arguments

args = arguments()
check = Checks()
TRAINER = os.path.join(os.path.dirname(os.path.abspath(args.binary)), "tools", "trainer", "brim_train")
if not os.access(TRAINER, os.X_OK):
    print("no trainer beside the binary: " + TRAINER)
    sys.exit(77)

work = tempfile.mkdtemp(prefix="brim-trainer-test-")
data = os.path.join(work, "games.bin")
r = subprocess.run([args.binary, "datagen", data, "--games", "2", "--nodes", "400", "--seed", "5"], cwd=work,
                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
check.equal("datagen: exit status", r.returncode, 0)
records = (os.path.getsize(data) - 16) // 32
# A file still being written ends in part of a record: that part is left out.
with open(data, "ab") as f:
    f.write(b"\x01\x02\x03\x04\x05")


def train(name, *extra):
    out = os.path.join(work, name)
    r = subprocess.run([TRAINER, "--out", out, "--hidden", "32", "--epochs", "3", "--batch", "64", "--seed", "3",
                        "--val-fraction", "0.2", *extra, data], cwd=work, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, timeout=300)
    check.equal(name + ": exit status", r.returncode, 0)
    check.true(name + ": positions read", r.stdout.startswith("read %d positions from 1 files; hidden 32" % records),
               r.stdout + r.stderr)
    final = "--final-epochs" not in extra
    for epoch in (1, 2, 3, 4) if final else (1, 2, 3):
        check.true(name + ": epoch %d" % epoch,
                   re.search(r"^epoch %d train [0-9.]+ val [0-9.]+ lr [0-9.]+ time [0-9.]+ s [0-9]+ pos/s$" % epoch,
                             r.stdout, re.M), r.stdout)
    check.true(name + ": integer against float", "integer against float on " in r.stdout, r.stdout)
    check.equal(name + ": final stage",
                re.search(r"^final stage: output layer on its grid and frozen, first layer on its grid, val [0-9.]+\n"
                          r"epoch 4 ", r.stdout, re.M) is not None, final)
    check.equal(name + ": epochs", len(re.findall(r"^epoch [1-9]", r.stdout, re.M)), 4 if final else 3)
    with open(out, "rb") as f:
        return f.read()


one = train("one.net", "--threads", "1")
two = train("two.net", "--threads", "2")
check.equal("file size", len(one), 32 + 2 * (768 * 32 + 32 + 2 * 32) + 4)
check.true("file header", one[:8] == b"BRIMNET\0" and one[16:20] == (32).to_bytes(4, "little"), repr(one[:32]))
check.true("one and two threads write the same bytes", one == two)
other = train("other.net", "--threads", "2", "--seed", "4")
check.true("another seed, another network", other != one)
plain = train("plain.net", "--threads", "2", "--final-epochs", "0")
check.true("without the final stage, another network", plain != one)

notes = os.path.join(work, "notes.txt")
with open(notes, "w") as f:
    f.write("not positions\n" * 4)
for bad_args, status, text in (([data], 2, "usage: brim_train --out FILE"),
                               (["--out", os.path.join(work, "x.net"), "--hidden", "20", data], 2,
                                "brim_train: bad value for --hidden: 20"),
                               (["--out", os.path.join(work, "x.net"), "--final-first-grid", "2", data], 2,
                                "brim_train: bad value for --final-first-grid: 2"),
                               (["--out", os.path.join(work, "x.net"), "--epochs"], 2,
                                "brim_train: --epochs needs a value"),
                               (["--out", os.path.join(work, "x.net"), notes], 1,
                                "brim_train: %s: not a position file of this version" % notes)):
    r = subprocess.run([TRAINER, *bad_args], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                       timeout=60)
    check.equal("%s: exit status" % " ".join(bad_args[-2:]), r.returncode, status)
    check.true("%s: message" % " ".join(bad_args[-2:]), r.stderr.startswith(text), r.stderr)

import shutil  # noqa: E402

shutil.rmtree(work, ignore_errors=True)
check.finish()
