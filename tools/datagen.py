#!/usr/bin/env python3
"""Training positions from the engine's own games, made on several cores.

  tools/datagen.py --binary build/brimvaldine --out data.bin --games 1000 --nodes 5000 --seed 1 --jobs 3
  tools/datagen.py --dump data.bin            # one line per position: FEN | score | result

Runs `brimvaldine datagen` in --jobs processes side by side, each on its own
stretch of the games, and joins their files in game order. Game i depends on
--seed + i alone, so the joined file is the same whatever the number of jobs.
Reports the positions written and the positions per second per core.
The record format is described in src/learn/position_record.h.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HEADER = struct.Struct("<8sII")
MAGIC = b"BRIMPOS\0"
VERSION = 1
RECORD = 32
PIECES = " kqrbnp"


def read_records(path):
    """The records of a file, as bytes each; ValueError for a file of another kind."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER.size:
        raise ValueError(path + ": no header")
    magic, version, size = HEADER.unpack_from(data)
    if magic != MAGIC or version != VERSION or size != RECORD or (len(data) - HEADER.size) % RECORD != 0:
        raise ValueError(path + ": not a position file of version %d" % VERSION)
    return [data[i:i + RECORD] for i in range(HEADER.size, len(data), RECORD)]


def decode(rec):
    """(FEN, score for the side to move, result from White's view 0/1/2) of one record."""
    occupied = int.from_bytes(rec[0:8], "little")
    men = {}
    n = 0
    for s in range(64):
        if occupied >> s & 1:
            men[s] = rec[8 + n // 2] >> (4 * (n & 1)) & 15
            n += 1
    rows = []
    for rank in range(7, -1, -1):
        row, empty = "", 0
        for file in range(8):
            m = men.get(rank * 8 + file, 0)
            if m == 0:
                empty += 1
                continue
            if empty:
                row += str(empty)
            empty = 0
            c = PIECES[m & 7]
            row += c if m & 8 else c.upper()
        rows.append(row + (str(empty) if empty else ""))
    flags = rec[24]
    castling = "".join(c for bit, c in zip((2, 4, 8, 16), "KQkq") if flags & bit) or "-"
    ep = "-" if rec[25] == 255 else "abcdefgh"[rec[25] & 7] + str(1 + (rec[25] >> 3))
    score = struct.unpack_from("<h", rec, 28)[0]
    fullmove = struct.unpack_from("<H", rec, 30)[0]
    fen = "%s %s %s %s %d %d" % ("/".join(rows), "b" if flags & 1 else "w", castling, ep, rec[26], fullmove)
    return fen, score, rec[27]


def run(args):
    work = tempfile.mkdtemp(prefix="brim-datagen-")
    jobs = max(1, min(args.jobs, args.games))
    procs = []
    start = time.time()
    for j in range(jobs):
        first = args.games * j // jobs
        count = args.games * (j + 1) // jobs - first
        part = os.path.join(work, "part%d.bin" % j)
        # Each job in a folder of its own: the engine's log stays out of the caller's folder.
        folder = os.path.join(work, "job%d" % j)
        os.mkdir(folder)
        cmd = [os.path.abspath(args.binary), "datagen", part, "--games", str(count), "--first-game", str(first),
               "--nodes", str(args.nodes), "--seed", str(args.seed), "--random-plies", str(args.random_plies)]
        if args.eval:
            cmd += ["--eval", args.eval]
        if args.net:
            cmd += ["--net", os.path.abspath(args.net)]
        procs.append((part, subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                                cwd=folder)))
    positions = 0
    games = 0
    seconds = 0.0
    with open(args.out, "wb") as out:
        out.write(HEADER.pack(MAGIC, VERSION, RECORD))
        for part, p in procs:
            stdout, stderr = p.communicate()
            m = re.search(r"datagen: games (\d+) positions (\d+) seconds ([\d.]+)", stdout)
            if p.returncode != 0 or m is None:
                sys.exit("datagen.py: a generator failed:\n" + stdout + stderr)
            games += int(m.group(1))
            positions += int(m.group(2))
            seconds += float(m.group(3))
            with open(part, "rb") as f:
                out.write(f.read()[HEADER.size:])
    shutil.rmtree(work, ignore_errors=True)
    wall = time.time() - start
    per_core = positions / seconds if seconds > 0 else 0.0
    print("games %d positions %d jobs %d wall %.1f s: %.0f positions/s per core, %.0f positions/s in all" %
          (games, positions, jobs, wall, per_core, positions / wall if wall > 0 else 0.0))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--binary", default="build/brimvaldine")
    p.add_argument("--out")
    p.add_argument("--games", type=int, default=100)
    p.add_argument("--nodes", type=int, default=5000)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--random-plies", type=int, default=8)
    p.add_argument("--jobs", type=int, default=3)
    p.add_argument("--eval", choices=["network", "classic"], help="what the strong search evaluates with")
    p.add_argument("--net", help="a network file instead of the built-in one")
    p.add_argument("--dump", metavar="FILE", help="print the positions of FILE and stop")
    args = p.parse_args()
    if args.dump:
        try:
            for rec in read_records(args.dump):
                fen, score, result = decode(rec)
                print("%s | %d | %d" % (fen, score, result))
        except ValueError as e:
            sys.exit("datagen.py: %s" % e)
        return
    if not args.out:
        p.error("--out is needed (or --dump)")
    run(args)


if __name__ == "__main__":
    main()
