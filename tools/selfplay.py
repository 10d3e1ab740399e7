#!/usr/bin/env python3
"""A fast match runner: two engines played against each other directly, many
games side by side, with this script as the referee.

  tools/selfplay.py --engine1 "build/brimvaldine --uci --search strong" --proto1 uci \\
                    --engine2 "build/brimvaldine --uci" --proto2 uci --games 200 --tc 10+0.1
  tools/selfplay.py --engine1 "build/brimvaldine -x" --proto1 xboard \\
                    --engine2 /usr/games/fairymax --proto2 xboard --games 20 --tc 2+0.05 --pgn games.pgn

Each engine is a command line speaking UCI or xboard (protocol 2), started
afresh for every game in a scratch folder of its own (the program named
first in a command is found from the current folder; give other files with
absolute paths). Neither engine ponders. --option1 NAME=VALUE (and
--option2, each as often as needed) sets an option of the engine as soon as it
has started: "setoption name NAME value VALUE" after uciok, or for xboard
"option NAME=VALUE" after its features.

The referee keeps the clocks on the wall clock: from the moment the engine is
asked to move until its move line arrives (each game runs in a process of its
own, so that lines are stamped when they come), then the increment is added.
A move that arrives more than --tolerance milliseconds after the flag, or no
move by then, loses on time. Every move is checked with the legal move
generator of tools/chessref.py: an illegal or unparsable move loses. A crash
(the engine's output ends), a resignation and a refused move ("Illegal move"
from an xboard engine) end the game too. Every loss on time, illegal move,
crash and refusal is a fault of that engine, and so is a sanitizer report on
its standard error (seen when the game is over); a resignation is not. The
referee ends games by mate, stalemate, threefold repetition, the fifty-move
rule and insufficient material (K v K, K and one minor v K, bishops of one
square colour only); claims of the engines are ignored. Optional, off by
default: --adjudicate CP,MOVES ends a game as lost when for MOVES moves in a
row both engines report scores and the losing side's own score is at most
-CP and the other's at least +CP.

Openings: one per line, moves from the start in SAN or coordinate form
("e4 c5 Nf3", "1. d4 d5", "e2e4 e7e5"), blank lines and # lines skipped, text
after " | " a name (as tools/match.py reads them; FEN lines are not taken
here). Without --openings a built-in set of 168 different eight-ply lines is
used, cut from the main lines of data/openings.pgn and ordered so that
consecutive openings come from different families. Opening k is played by
games 2k-1 and 2k, engine1 White in the first and Black in the second.

The report gives W-D-L from engine1's side, the score and the Elo difference
with a 95 % interval. With n games, per-game scores x_i (1, 1/2, 0) of
engine1, mean s = (W + D/2)/n and per-game variance
v = (W(1-s)^2 + D(1/2-s)^2 + L s^2)/n, the score's standard error is
e = sqrt(v/n) (the normal approximation of the trinomial); the interval of the
score is s -/+ 1.96 e and the Elo figures are E(x) = -400 log10(1/x - 1) of s
and of the two ends. LOS = Phi((W-L)/sqrt(W+L)), the likelihood that engine1
is the stronger. Exit status 1 when engine1 had a fault, else 0."""

import argparse
import concurrent.futures
import datetime
import math
import os
import queue
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chessref  # noqa: E402

SANITIZER = re.compile(r"runtime error:|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|ThreadSanitizer")
COORD = re.compile(r"^[a-h][1-8][a-h][1-8][qrbn]?$")
SAN = re.compile(r"^([NBRQK])?([a-h])?([1-8])?x?([a-h][1-8])(?:=?([QRBNqrbn]))?$")
XB_MOVE = re.compile(r"^(?:move\s+(\S+)|\d+\s*\.\s*\.\.\.\s*(\S+))\s*$")
UCI_SCORE = re.compile(r"\bscore\s+(cp|mate)\s+(-?\d+)")
XB_THINKING = re.compile(r"^\s*\d+\S*\s+(-?\d+)\s+\d+\s+\d+")
STARTUP_SECONDS = 10.0  # uci/uciok, protover/done, isready/readyok: off the clock

# Eight plies of the main lines of data/openings.pgn, one for each different
# line, taken in turn from their four-ply families so that neighbours differ.
OPENINGS = """\
e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6
e4 e5 Nf3 Nf6 Nxe5 d6 Nf3 Nxe4
e4 e5 f4 exf4 Nf3 g5 h4 g4
e4 e5 f4 Bc5 Nf3 d6 Nc3 Nf6
e4 e5 Nc3 Nf6 f4 d5 fxe5 Nxe4
e4 e5 Nf3 d6 d4 Nf6 Nc3 Nbd7
e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6
e4 c5 Nf3 Nc6 d4 cxd4 Nxd4 g6
e4 c5 Nf3 e6 d4 cxd4 Nxd4 Nc6
e4 c5 c3 Nf6 e5 Nd5 d4 cxd4
e4 c5 c3 d5 exd5 Qxd5 d4 Nf6
e4 c5 Nc3 Nc6 g3 g6 Bg2 Bg7
e4 c5 d4 cxd4 c3 dxc3 Nxc3 Nc6
e4 e6 d4 d5 Nc3 Bb4 e5 c5
e4 e6 d3 d5 Nd2 Nf6 Ngf3 c5
e4 c6 d4 d5 Nc3 dxe4 Nxe4 Bf5
e4 c6 Nc3 d5 Nf3 Bg4 h3 Bxf3
e4 d6 d4 Nf6 Nc3 g6 Nf3 Bg7
e4 g6 d4 Bg7 Nc3 d6 Be3 a6
e4 Nf6 e5 Nd5 d4 d6 Nf3 Bg4
e4 d5 exd5 Qxd5 Nc3 Qa5 d4 Nf6
e4 d5 exd5 Nf6 d4 Nxd5 c4 Nb6
d4 d5 c4 e6 Nc3 Nf6 Bg5 Be7
d4 d5 c4 Nc6 Nf3 Bg4 cxd5 Bxf3
d4 d5 c4 e5 dxe5 d4 Nf3 Nc6
d4 d5 c4 c6 Nf3 Nf6 Nc3 dxc4
d4 d5 c4 dxc4 Nf3 Nf6 e3 e6
d4 Nf6 c4 e6 g3 d5 Bg2 Be7
d4 d5 Bf4 c5 e3 Nc6 c3 Nf6
d4 Nf6 Bf4 g6 e3 Bg7 Nf3 d6
d4 d5 Nf3 Nf6 e3 e6 Bd3 c5
d4 Nf6 Nf3 e6 Bg5 c5 e3 h6
d4 Nf6 Bg5 Ne4 Bf4 c5 f3 Qa5+
d4 Nf6 Bg5 e6 e4 h6 Bxf6 Qxf6
d4 Nf6 Bg5 d5 Bxf6 exf6 e3 c6
d4 Nf6 c4 g6 Nc3 Bg7 e4 d6
d4 Nf6 c4 c5 d5 e6 Nc3 exd5
d4 f5 g3 Nf6 Bg2 g6 Nf3 Bg7
d4 f5 c4 Nf6 g3 e6 Bg2 Be7
c4 e5 Nc3 Nf6 Nf3 Nc6 g3 d5
c4 e5 Nc3 Nc6 g3 g6 Bg2 Bg7
c4 c5 Nc3 Nc6 g3 g6 Bg2 Bg7
c4 c5 Nf3 Nf6 Nc3 Nc6 g3 d5
c4 Nf6 Nc3 e6 e4 c5 e5 Ng8
c4 Nf6 Nc3 d5 cxd5 Nxd5 g3 g6
c4 g6 Nc3 Bg7 g3 c5 Bg2 Nc6
c4 e6 Nf3 d5 g3 Nf6 Bg2 Be7
Nf3 d5 c4 c6 b3 Nf6 g3 Bf5
Nf3 d5 c4 d4 g3 Nc6 Bg2 e5
Nf3 d5 c4 dxc4 e3 Nf6 Bxc4 e6
Nf3 d5 g3 Nf6 Bg2 c6 O-O Bg4
Nf3 d5 g3 c5 Bg2 Nc6 O-O e5
Nf3 Nf6 g3 g6 Bg2 Bg7 O-O O-O
Nf3 d5 b3 Nf6 Bb2 e6 e3 Be7
b3 e5 Bb2 Nc6 e3 d5 Bb5 Bd6
f4 d5 Nf3 Nf6 e3 g6 b3 Bg7
e4 c5 Nf3 Nf6 e5 Nd5 Nc3 e6
d4 Nf6 c4 d6 Nc3 Nbd7 e4 e5
d4 Nf6 c4 e5 dxe5 Ng4 Bf4 Nc6
Nf3 Nf6 c4 b6 g3 Bb7 Bg2 c5
e4 e5 Nf3 Nc6 Bb5 a6 Bxc6 dxc6
e4 e5 Nf3 Nf6 d4 Nxe4 Bd3 d5
e4 e5 f4 exf4 Nf3 d5 exd5 Nf6
e4 e5 Nc3 Nf6 Bc4 Nxe4 Qh5 Nd6
e4 c5 Nf3 d6 Bb5+ Bd7 Bxd7+ Qxd7
e4 c5 Nf3 Nc6 d4 cxd4 Nxd4 Nf6
e4 c5 Nf3 e6 d4 cxd4 Nxd4 a6
e4 c5 Nc3 Nc6 f4 g6 Nf3 Bg7
e4 e6 d4 d5 Nc3 Nf6 Bg5 Bb4
e4 c6 d4 d5 Nc3 dxe4 Nxe4 Nd7
e4 c6 Nc3 d5 Nf3 dxe4 Nxe4 Nf6
e4 d6 d4 Nf6 Nc3 g6 f4 Bg7
e4 g6 d4 Bg7 Nc3 c6 Nf3 d6
e4 Nf6 e5 Nd5 d4 d6 Nf3 dxe5
e4 d5 exd5 Qxd5 Nc3 Qd6 d4 Nf6
d4 d5 c4 e6 Nc3 Nf6 cxd5 exd5
d4 d5 c4 c6 Nf3 Nf6 cxd5 cxd5
d4 d5 c4 dxc4 e4 e5 Nf3 exd4
d4 Nf6 c4 e6 g3 Bb4+ Bd2 Be7
d4 Nf6 c4 g6 Nf3 Bg7 g3 O-O
d4 Nf6 c4 c5 d5 b5 cxb5 a6
d4 f5 g3 Nf6 Bg2 e6 Nf3 d5
c4 e5 Nc3 Nf6 Nf3 Nc6 g3 Bb4
c4 c5 Nf3 Nf6 Nc3 e6 g3 b6
c4 Nf6 Nc3 e6 Nf3 Bb4 Qc2 O-O
e4 e5 Nf3 Nc6 Bb5 Nf6 O-O Nxe4
e4 e5 f4 exf4 Nf3 Be7 Bc4 Nf6
e4 e5 Nc3 Nf6 g3 d5 exd5 Nxd5
e4 c5 Nf3 d6 Bb5+ Nc6 O-O Bd7
e4 c5 Nf3 Nc6 d4 cxd4 Nxd4 e5
e4 c5 Nf3 e6 d4 cxd4 Nxd4 Nf6
e4 e6 d4 d5 Nc3 Nf6 Bg5 Be7
e4 c6 d4 d5 Nc3 dxe4 Nxe4 Nf6
e4 d6 d4 Nf6 Nc3 g6 Be3 c6
e4 Nf6 e5 Nd5 d4 d6 Nf3 g6
d4 d5 c4 e6 Nc3 Nf6 Nf3 Be7
d4 d5 c4 c6 Nf3 Nf6 e3 Bf5
d4 d5 c4 dxc4 e4 Nf6 e5 Nd5
d4 Nf6 c4 e6 Nc3 Bb4 e3 O-O
d4 Nf6 c4 g6 Nc3 d5 cxd5 Nxd5
d4 Nf6 c4 c5 d5 e5 Nc3 d6
c4 e5 Nc3 Nf6 Nf3 Nc6 e3 Bb4
e4 e5 Nf3 Nc6 Bb5 Nf6 d3 Bc5
e4 e5 f4 exf4 Bc4 Nf6 Nc3 c6
e4 c5 Nf3 Nc6 Bb5 g6 Bxc6 dxc6
e4 c5 Nf3 e6 d3 Nc6 g3 d5
e4 e6 d4 d5 Nc3 Nf6 e5 Nfd7
e4 c6 d4 d5 e5 Bf5 Nf3 e6
e4 Nf6 e5 Nd5 d4 d6 c4 Nb6
d4 d5 c4 e6 Nc3 Nf6 Nf3 Bb4
d4 d5 c4 c6 Nf3 Nf6 Nc3 a6
d4 Nf6 c4 e6 Nc3 Bb4 e3 c5
d4 Nf6 c4 g6 Nc3 d5 Nf3 Bg7
c4 e5 Nc3 Nf6 g3 d5 cxd5 Nxd5
e4 e5 Nf3 Nc6 Bb5 a6 Ba4 d6
e4 c5 Nf3 Nc6 Bb5 g6 O-O Bg7
e4 e6 d4 d5 Nc3 Nf6 Bg5 dxe4
e4 c6 d4 d5 e5 Bf5 h4 h6
d4 d5 c4 e6 Nc3 Nf6 Nf3 dxc4
d4 d5 c4 c6 Nf3 Nf6 Nc3 e6
d4 Nf6 c4 e6 Nc3 Bb4 e3 b6
d4 Nf6 c4 g6 g3 d5 Bg2 Bg7
e4 e5 Nf3 Nc6 Bb5 Bc5 c3 Nf6
e4 c5 Nf3 Nc6 Bb5 e6 O-O Nge7
e4 e6 d4 d5 Nc3 dxe4 Nxe4 Nd7
e4 c6 d4 d5 exd5 cxd5 c4 Nf6
d4 d5 c4 e6 Nc3 Nf6 Nf3 c5
d4 Nf6 c4 e6 Nc3 Bb4 Qc2 d5
d4 Nf6 c4 g6 Nc3 d5 Bf4 Bg7
e4 e5 Nf3 Nc6 Bb5 f5 Nc3 fxe4
e4 e6 d4 d5 Nc3 dxe4 Nxe4 Bd7
e4 c6 d4 d5 exd5 cxd5 Bd3 Nc6
d4 d5 c4 e6 Nc3 c5 cxd5 exd5
d4 Nf6 c4 e6 Nc3 Bb4 Qc2 O-O
e4 e5 Nf3 Nc6 Bc4 Bc5 c3 Nf6
e4 e6 d4 d5 Nd2 c5 exd5 Qxd5
d4 d5 c4 e6 Nc3 Nf6 Bg5 Nbd7
d4 Nf6 c4 e6 Nc3 Bb4 Qc2 c5
e4 e5 Nf3 Nc6 Bc4 Bc5 b4 Bxb4
e4 e6 d4 d5 Nd2 c5 exd5 exd5
d4 Nf6 c4 e6 Nc3 Bb4 a3 Bxc3+
e4 e5 Nf3 Nc6 Bc4 Nf6 Ng5 d5
e4 e6 d4 d5 Nd2 Nf6 e5 Nfd7
d4 Nf6 c4 e6 Nc3 Bb4 Bg5 h6
e4 e5 Nf3 Nc6 Bc4 Nf6 d4 exd4
e4 e6 d4 d5 Nd2 Be7 Ngf3 Nf6
d4 Nf6 c4 e6 Nc3 Bb4 Nf3 c5
e4 e5 Nf3 Nc6 Bc4 Nf6 d3 Be7
e4 e6 d4 d5 e5 c5 c3 Nc6
d4 Nf6 c4 e6 Nc3 Bb4 Nf3 b6
e4 e5 Nf3 Nc6 d4 exd4 Nxd4 Bc5
e4 e6 d4 d5 exd5 exd5 Nf3 Nf6
d4 Nf6 c4 e6 Nf3 b6 g3 Ba6
e4 e5 Nf3 Nc6 d4 exd4 Nxd4 Nf6
e4 e6 d4 d5 exd5 exd5 c4 Nf6
d4 Nf6 c4 e6 Nf3 b6 g3 Bb7
e4 e5 Nf3 Nc6 Nc3 Nf6 d4 exd4
e4 e6 d4 d5 exd5 exd5 Bd3 c5
d4 Nf6 c4 e6 Nf3 b6 a3 Bb7
e4 e5 Nf3 Nc6 Nc3 Nf6 Bb5 Bb4
d4 Nf6 c4 e6 Nf3 b6 a3 Ba6
e4 e5 Nf3 Nc6 Nc3 Nf6 Bb5 Nd4
d4 Nf6 c4 e6 Nf3 b6 e3 Bb7
e4 e5 Nf3 Nc6 Nc3 Nf6 g3 d5
d4 Nf6 c4 e6 Nf3 Bb4+ Bd2 Qe7
d4 Nf6 c4 e6 Nf3 Bb4+ Bd2 Be7
d4 Nf6 c4 e6 Nf3 Bb4+ Bd2 Bxd2+
d4 Nf6 c4 e6 Nf3 Bb4+ Nbd2 b6
"""


# ---------------------------------------------------------------- notation

def san_to_coord(pos, san, legal=None):
    """The coordinate move of a SAN or coordinate token in pos, or None."""
    legal = pos.legal_moves() if legal is None else legal
    tok = san.rstrip("+#!?")
    if COORD.match(tok.lower()):
        return tok.lower() if tok.lower() in legal else None
    rank = "1" if pos.white else "8"
    if tok in ("O-O", "0-0"):
        mv = "e%sg%s" % (rank, rank)
    elif tok in ("O-O-O", "0-0-0"):
        mv = "e%sc%s" % (rank, rank)
    else:
        m = SAN.match(tok)
        if not m:
            return None
        piece, ffile, frank, dest, promo = m.groups()
        piece = piece or "P"
        found = []
        for mv in legal:
            ch = pos.board.get((chessref.FILES.index(mv[0]), int(mv[1]) - 1))
            if ch is None or ch.upper() != piece or mv[2:4] != dest:
                continue
            if (ffile and mv[0] != ffile) or (frank and mv[1] != frank):
                continue
            if (promo or "").lower() != mv[4:]:
                continue
            found.append(mv)
        return found[0] if len(found) == 1 else None
    ch = pos.board.get((4, int(rank) - 1))
    return mv if ch is not None and ch.upper() == "K" and mv in legal else None


def coord_to_san(pos, mv, legal):
    """SAN of a legal coordinate move, without the check sign."""
    f0, r0 = chessref.FILES.index(mv[0]), int(mv[1]) - 1
    piece = pos.board[(f0, r0)].upper()
    capture = (chessref.FILES.index(mv[2]), int(mv[3]) - 1) in pos.board
    if piece == "K" and abs(chessref.FILES.index(mv[2]) - f0) == 2:
        return "O-O" if mv[2] == "g" else "O-O-O"
    if piece == "P":
        capture = capture or mv[0] != mv[2]
        text = (mv[0] + "x" if capture else "") + mv[2:4]
        return text + ("=" + mv[4].upper() if len(mv) > 4 else "")
    rivals = [m for m in legal if m != mv and m[2:4] == mv[2:4]
              and pos.board[(chessref.FILES.index(m[0]), int(m[1]) - 1)].upper() == piece]
    if not rivals:
        dis = ""
    elif all(m[0] != mv[0] for m in rivals):
        dis = mv[0]
    elif all(m[1] != mv[1] for m in rivals):
        dis = mv[1]
    else:
        dis = mv[:2]
    return piece + dis + ("x" if capture else "") + mv[2:4]


def position_key(pos, legal):
    """What makes positions the same for repetition: placement, side, castling
    rights and an en-passant square only when a capture there is legal."""
    ep = "-"
    if pos.ep is not None:
        target = chessref.sq_name(*pos.ep)
        for mv in legal:
            ch = pos.board.get((chessref.FILES.index(mv[0]), int(mv[1]) - 1))
            if ch is not None and ch.upper() == "P" and mv[2:4] == target:
                ep = target
                break
    return (tuple(sorted(pos.board.items())), pos.white, pos.castling, ep)


def insufficient(pos):
    pieces = [(sq, ch) for sq, ch in pos.board.items() if ch.upper() != "K"]
    if not pieces:
        return True
    if len(pieces) == 1 and pieces[0][1].upper() in "NB":
        return True
    if all(ch.upper() == "B" for _, ch in pieces):
        return len({(f + r) % 2 for (f, r), _ in pieces}) == 1
    return False


# ---------------------------------------------------------------- openings

class Opening:
    def __init__(self, text, name, source):
        self.name = name
        self.text = text
        tokens = [t for t in re.sub(r"\d+\.(\.\.)?", " ", text).split() if t != "*"]
        pos = chessref.Position()
        self.moves = []
        for tok in tokens:
            mv = san_to_coord(pos, tok)
            if mv is None:
                raise SystemExit("%s: opening %r: %r is no legal move there" % (source, text, tok))
            self.moves.append(mv)
            pos.push(mv)

    def label(self):
        return self.name or self.text


def read_openings(path):
    text = open(path).read() if path else OPENINGS
    openings = []
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        body, _, name = line.partition(" | ")
        if body.count("/") == 7:
            raise SystemExit("%s: FEN openings are not taken by this runner (use tools/match.py)" % path)
        openings.append(Opening(body.strip(), name.strip(), path or "built-in openings"))
    if not openings:
        raise SystemExit("no openings in " + str(path))
    return openings


# ---------------------------------------------------------------- engines

class Fault(Exception):
    """The engine broke the rules or the protocol: its game is lost."""

    def __init__(self, kind, text):
        super().__init__(text)
        self.kind = kind  # "time forfeit", "illegal move", "crash", "refused move", "sanitizer"
        self.text = text


class Engine:
    """One engine process; lines of its output are queued with the time they came."""

    def __init__(self, command, proto, workdir, options=()):
        self.proto = proto
        self.options = list(options)  # (name, value) pairs set once it has said who it is
        argv = shlex.split(command)
        if os.sep in argv[0]:
            argv[0] = os.path.abspath(argv[0])
        self.name = os.path.basename(argv[0])
        self.lines = queue.Queue()
        self.stderr_tail = []
        self.sanitizer = False
        self.score = None  # last reported score, side to move's view, centipawns
        self.features = {}
        try:
            self.proc = subprocess.Popen(argv, cwd=workdir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, text=True, bufsize=1, errors="replace")
        except OSError as e:
            raise Fault("crash", "cannot start %s: %s" % (argv[0], e))
        threading.Thread(target=self._read_out, daemon=True).start()
        self.err_reader = threading.Thread(target=self._read_err, daemon=True)
        self.err_reader.start()

    def _read_out(self):
        for line in self.proc.stdout:
            self.lines.put((time.monotonic(), line.rstrip("\r\n")))
        self.lines.put((time.monotonic(), None))

    def _read_err(self):
        for line in self.proc.stderr:
            if SANITIZER.search(line):
                self.sanitizer = True
            self.stderr_tail = (self.stderr_tail + [line.rstrip()])[-10:]

    def send(self, text):
        try:
            self.proc.stdin.write(text + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError, ValueError):
            pass  # seen as the end of its output

    def crashed(self, what):
        try:
            status = self.proc.wait(timeout=2)
        except subprocess.TimeoutExpired:
            status = None
        tail = ("; standard error ends: " + " | ".join(self.stderr_tail[-3:])) if self.stderr_tail else ""
        return Fault("crash", "%s: output ended (exit status %s)%s" % (what, status, tail))

    def wait_for(self, test, seconds, what):
        """The first line that passes test, within seconds, or a Fault."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Fault("crash", "%s: no answer within %.0f s" % (what, seconds))
            try:
                _, line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise self.crashed(what)
            if self.proto == "xboard" and line.startswith("Illegal move"):
                raise Fault("refused move", "%s: answered %r" % (what, line.strip()))
            if test(line):
                return line

    def start(self):
        if self.proto == "uci":
            self.send("uci")
            self.wait_for(lambda s: self._uci_id(s) or s.strip() == "uciok", STARTUP_SECONDS, "uci")
            for name, value in self.options:
                self.send("setoption name %s value %s" % (name, value))
        else:
            self.send("xboard")
            self.send("protover 2")
            deadline = time.monotonic() + 2.0  # an engine without done=1 gets two seconds
            while True:
                left = deadline - time.monotonic()
                try:
                    _, line = self.lines.get(timeout=max(left, 0.01))
                except queue.Empty:
                    if left <= 0:
                        break
                    continue
                if line is None:
                    raise self.crashed("protover 2")
                if line.startswith("feature"):
                    for key, value in re.findall(r'(\w+)=("[^"]*"|\S+)', line):
                        self.features[key] = value.strip('"')
                        if key == "san":
                            self.send("rejected san" if value == "1" else "accepted san")
                        elif key not in ("done",):
                            self.send("accepted " + key)
                    if self.features.get("done") == "0":
                        deadline = time.monotonic() + STARTUP_SECONDS
                    if "done=1" in line:
                        break
            if "myname" in self.features:
                self.name = self.features["myname"]
            for name, value in self.options:
                self.send("option %s=%s" % (name, value))

    def _uci_id(self, line):
        if line.startswith("id name "):
            self.name = line[8:].strip()
        return False

    def sync(self):
        """Waits until the engine has read everything sent so far."""
        if self.proto == "uci":
            self.send("isready")
            self.wait_for(lambda s: s.strip() == "readyok", STARTUP_SECONDS, "isready")
        elif self.features.get("ping") == "1":
            self.send("ping 1")
            self.wait_for(lambda s: s.strip() == "pong 1", STARTUP_SECONDS, "ping")

    def stop(self):
        self.send("quit")
        try:
            self.proc.wait(timeout=1)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.err_reader.join(timeout=2)  # a sanitizer report comes last

    def read_move(self, asked_at, budget, tolerance):
        """(move text, seconds used) of the engine's next move; a Fault when
        none comes before the flag falls, its output ends or it refuses."""
        deadline = asked_at + budget + tolerance
        while True:
            left = deadline - time.monotonic()
            try:
                stamp, line = self.lines.get(timeout=max(left, 0.0) + 0.01)
            except queue.Empty:
                if left <= 0:
                    raise Fault("time forfeit", "no move within its %.2f s left" % budget)
                continue
            if line is None:
                raise self.crashed("while thinking")
            if stamp > deadline:
                raise Fault("time forfeit", "move came %.3f s after its %.2f s ran out" %
                            (stamp - asked_at - budget, budget))
            text = line.strip()
            if self.proto == "uci":
                if text.startswith("bestmove"):
                    parts = text.split()
                    return (parts[1] if len(parts) > 1 else ""), stamp - asked_at
                if text.startswith("info"):
                    m = UCI_SCORE.search(text)
                    if m:
                        n = int(m.group(2))
                        self.score = n if m.group(1) == "cp" else (100000 if n > 0 else -100000)
            else:
                m = XB_MOVE.match(text)
                if m:
                    return (m.group(1) or m.group(2)), stamp - asked_at
                if text == "resign":
                    return "resign", stamp - asked_at
                if text.startswith("Illegal move"):
                    raise Fault("refused move", "answered " + repr(text))
                m = XB_THINKING.match(text)
                if m:
                    self.score = int(m.group(1))


# ---------------------------------------------------------------- one game

class Game:
    def __init__(self, number, opening, engine1_white, args):
        self.number = number
        self.opening = opening
        self.engine1_white = engine1_white
        self.args = args
        self.sans = []
        self.result = "*"
        self.reason = ""
        self.faults = []  # (engine number 1 or 2, kind, text)
        self.names = {}
        self.plies = 0
        self.longest = {1: 0.0, 2: 0.0}  # seconds of each engine's longest move

    def side_engine(self, white):
        return 1 if white == self.engine1_white else 2

    def play(self):
        args = self.args
        workdir = tempfile.mkdtemp(prefix="brim-selfplay-")
        engines = {}
        try:
            for n in (1, 2):
                try:
                    engines[n] = Engine(getattr(args, "engine%d" % n), getattr(args, "proto%d" % n), workdir,
                                        getattr(args, "option%d" % n, None) or ())
                    engines[n].start()
                except Fault as f:
                    self.faults.append((n, f.kind, "at start-up: " + f.text))
                if n in engines:
                    self.names[n] = engines[n].name
            failed = {n for n, *_ in self.faults}
            if failed == {1, 2}:
                self.result, self.reason = "1/2-1/2", "neither engine started"
            elif failed:
                self.finish_lost(self.side_engine(True) in failed, "%s did not start" %
                                 ("White" if self.side_engine(True) in failed else "Black"))
            else:
                self.run(engines)
        finally:
            for e in engines.values():
                e.stop()
                if e.sanitizer:
                    n = [k for k, v in engines.items() if v is e][0]
                    self.faults.append((n, "sanitizer", "sanitizer report on standard error: " +
                                        " | ".join(e.stderr_tail[-3:])))
            shutil.rmtree(workdir, ignore_errors=True)
        return self

    def ask(self, e, started, played, white, clock, tol):
        """Sends the engine what it needs to move, starts its clock and returns
        its move text and the seconds it took."""
        base, inc = self.args.base, self.args.inc
        wt, bt = clock[True], clock[False]
        usermove = "usermove " if e.features.get("usermove") == "1" else ""
        if e.proto == "uci":
            e.send("position startpos" + (" moves " + " ".join(played) if played else ""))
            e.send("go wtime %d btime %d winc %d binc %d" % (wt * 1000, bt * 1000, inc * 1000, inc * 1000))
        else:
            mine, theirs = (wt, bt) if white else (bt, wt)
            if not started:
                e.send("force")
                for mv in played:
                    e.send(usermove + mv)
                # Whole minutes as a plain number: some engines (GNU Chess 6) read no "M:SS".
                minutes, seconds = int(base) // 60, int(base) % 60
                e.send("level 0 %s %g" % ("%d" % minutes if seconds == 0 else "%d:%02d" % (minutes, seconds), inc))
                e.send("easy")
                e.send("post" if self.args.adjudicate else "nopost")
                e.sync()  # the moves of the opening are read, off the clock
            e.send("time %d" % round(mine * 100))
            e.send("otim %d" % round(theirs * 100))
            e.send("go" if not started else usermove + played[-1])
        return e.read_move(time.monotonic(), clock[white], tol)

    def lost_by_fault(self, n, white, fault, fullmove):
        colour = "White" if white else "Black"
        self.faults.append((n, fault.kind, "%s, move %d: %s" % (colour, fullmove, fault.text)))
        self.finish_lost(white, "%s %s" % (colour, {"time forfeit": "forfeits on time", "crash": "crashed",
                                                    "refused move": "refused a legal move"}.get(fault.kind, fault.kind)))

    def finish_lost(self, white_lost, reason):
        self.result = "0-1" if white_lost else "1-0"
        self.reason = reason

    def run(self, engines):
        args = self.args
        base, inc, tol = args.base, args.inc, args.tolerance / 1000.0
        pos = chessref.Position()
        legal = pos.legal_moves()
        played = []
        seen = {}
        for mv in self.opening.moves:
            self.sans.append(coord_to_san(pos, mv, legal))
            pos.push(mv)
            played.append(mv)
            legal = pos.legal_moves()
        key = position_key(pos, legal)
        seen[key] = 1
        clock = {True: base, False: base}
        started = {1: False, 2: False}
        streak = {True: 0, False: 0}  # moves in a row the side is adjudicated lost by both scores

        for n, e in engines.items():
            if e.proto == "uci":
                e.send("ucinewgame")
            else:
                e.send("new")
            try:
                e.sync()
            except Fault as f:
                self.lost_by_fault(n, self.engine1_white == (n == 1), f, pos.fullmove)
                return
        while True:
            white = pos.white
            n = self.side_engine(white)
            e = engines[n]
            try:
                text, used = self.ask(e, started[n], played, white, clock, tol)
            except Fault as f:
                self.lost_by_fault(n, white, f, pos.fullmove)
                return
            started[n] = True
            colour = "White" if white else "Black"
            self.longest[n] = max(self.longest[n], used)
            clock[white] = max(clock[white] - used, 0.0) + inc
            if text == "resign":
                self.finish_lost(white, colour + " resigns")
                return
            mv = san_to_coord(pos, text, legal) if text else None
            if mv is None:
                self.faults.append((n, "illegal move", "%s, move %d: %r is no legal move in %s" %
                                    (colour, pos.fullmove, text, pos.fen())))
                self.finish_lost(white, "%s makes an illegal move: %s" % (colour, text))
                return
            san = coord_to_san(pos, mv, legal)
            pos.push(mv)
            played.append(mv)
            self.plies += 1
            legal = pos.legal_moves()
            check = pos.in_check()
            self.sans.append(san + ("#" if check and not legal else "+" if check else ""))
            if not legal:
                if check:
                    self.finish_lost(pos.white, colour + " mates")
                else:
                    self.result, self.reason = "1/2-1/2", "stalemate"
                return
            key = position_key(pos, legal)
            seen[key] = seen.get(key, 0) + 1
            if seen[key] >= 3:
                self.result, self.reason = "1/2-1/2", "threefold repetition"
                return
            if pos.halfmove >= 100:
                self.result, self.reason = "1/2-1/2", "fifty-move rule"
                return
            if insufficient(pos):
                self.result, self.reason = "1/2-1/2", "insufficient material"
                return
            if args.adjudicate:
                cp, moves = args.adjudicate
                s_mover, s_other = e.score, engines[3 - n].score
                if s_mover is not None and s_other is not None:
                    # Scores are the reporting side's own view.
                    for side, mine, theirs in ((white, s_mover, s_other), (not white, s_other, s_mover)):
                        streak[side] = streak[side] + 1 if (mine <= -cp and theirs >= cp) else 0
                    for side in (True, False):
                        if streak[side] >= 2 * moves:
                            self.finish_lost(side, "adjudicated: %s's position is hopeless" %
                                             ("White" if side else "Black"))
                            return

    def pgn(self, names):
        w, b = (names[1], names[2]) if self.engine1_white else (names[2], names[1])
        args = self.args
        tags = [("Event", "selfplay"), ("Site", "?"), ("Date", datetime.date.today().strftime("%Y.%m.%d")),
                ("Round", str(self.number)), ("White", w), ("Black", b), ("Result", self.result),
                ("TimeControl", "%g+%g" % (args.base, args.inc)), ("Opening", self.opening.label()),
                ("Termination", self.reason)]
        out = "".join('[%s "%s"]\n' % (k, v.replace("\\", "\\\\").replace('"', "'")) for k, v in tags) + "\n"
        words = []
        for i, san in enumerate(self.sans):
            if i % 2 == 0:
                words.append("%d." % (i // 2 + 1))
            words.append(san)
        words += ["{%s}" % self.reason.replace("}", ")"), self.result]
        lines, line = [], ""
        for word in words:
            if line and len(line) + 1 + len(word) > 79:
                lines.append(line)
                line = word
            else:
                line = (line + " " + word) if line else word
        lines.append(line)
        return out + "\n".join(lines) + "\n\n"

    def score1(self):
        if self.result == "1/2-1/2":
            return 0.5
        if self.result == "*":
            return None
        return 1.0 if (self.result == "1-0") == self.engine1_white else 0.0


# ---------------------------------------------------------------- report

def elo(score):
    if score <= 0:
        return -math.inf
    if score >= 1:
        return math.inf
    return -400.0 * math.log10(1.0 / score - 1.0) + 0.0  # no "-0.0"


def fmt_elo(x):
    return ("%+.1f" % x) if math.isfinite(x) else ("+inf" if x > 0 else "-inf")


def estimate(wins, draws, losses):
    """(score, Elo difference, its 95 % interval's low and high end, LOS) of
    engine1 from W-D-L, n > 0 games."""
    n = wins + draws + losses
    s = (wins + draws / 2.0) / n
    var = (wins * (1 - s) ** 2 + draws * (0.5 - s) ** 2 + losses * s ** 2) / n
    err = math.sqrt(var / n)
    lo, hi = max(s - 1.96 * err, 0.0), min(s + 1.96 * err, 1.0)
    los = 0.5 if wins + losses == 0 else 0.5 * (1 + math.erf((wins - losses) / math.sqrt(2.0 * (wins + losses))))
    return s, elo(s), elo(lo), elo(hi), los


def summary(wins, draws, losses):
    """Lines of the score, the Elo difference with its 95 % interval and LOS."""
    n = wins + draws + losses
    if n == 0:
        return ["No games finished"]
    s, diff, lo, hi, los = estimate(wins, draws, losses)
    return ["Games: %d  W-D-L %d-%d-%d  score %.1f %%" % (n, wins, draws, losses, 100 * s),
            "Elo difference: %s  95 %% interval %s .. %s  LOS %.1f %%" % (
                fmt_elo(diff), fmt_elo(lo), fmt_elo(hi), 100 * los)]


def parse_tc(text):
    m = re.fullmatch(r"(\d+(?:\.\d*)?)(?:\+(\d+(?:\.\d*)?))?", text)
    if not m or float(m.group(1)) <= 0:
        raise argparse.ArgumentTypeError("expected SECONDS+INCREMENT, e.g. 10+0.1, not " + text)
    return float(m.group(1)), float(m.group(2) or 0)


def parse_option(text):
    name, eq, value = text.partition("=")
    if not eq or not name.strip():
        raise argparse.ArgumentTypeError("expected NAME=VALUE, e.g. Hash=16, not " + text)
    return name.strip(), value.strip()


def parse_adjudicate(text):
    m = re.fullmatch(r"(\d+),(\d+)", text)
    if not m or int(m.group(2)) < 1:
        raise argparse.ArgumentTypeError("expected CENTIPAWNS,MOVES, e.g. 1000,5, not " + text)
    return int(m.group(1)), int(m.group(2))


def default_concurrency():
    try:
        cores = len(os.sched_getaffinity(0))
    except AttributeError:
        cores = os.cpu_count() or 2
    return max(cores - 1, 1)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog="\n\n".join(__doc__.split("\n\n")[1:]))
    p.add_argument("--engine1", required=True, help="command line of engine1 (the one the score is for)")
    p.add_argument("--proto1", choices=("uci", "xboard"), default="uci", help="engine1's protocol (default uci)")
    p.add_argument("--engine2", required=True, help="command line of engine2")
    p.add_argument("--proto2", choices=("uci", "xboard"), default="uci", help="engine2's protocol (default uci)")
    p.add_argument("--option1", type=parse_option, action="append", default=[], metavar="NAME=VALUE",
                   help="an option set in engine1 before its games (repeatable): setoption in UCI, option in xboard")
    p.add_argument("--option2", type=parse_option, action="append", default=[], metavar="NAME=VALUE",
                   help="an option set in engine2 (repeatable)")
    p.add_argument("--name1", help="engine1's name in the games (default: the name it gives)")
    p.add_argument("--name2", help="engine2's name in the games")
    p.add_argument("--games", type=int, default=20, help="number of games (default 20)")
    p.add_argument("--tc", type=parse_tc, default=(10.0, 0.1), help="SECONDS+INCREMENT a game (default 10+0.1)")
    p.add_argument("--tolerance", type=float, default=50, help="milliseconds past the flag allowed (default 50)")
    p.add_argument("--concurrency", type=int, default=default_concurrency(),
                   help="games at once (default: cores less one, here %d)" % default_concurrency())
    p.add_argument("--openings", help="file of openings (default: 168 built-in eight-ply lines)")
    p.add_argument("--pgn", help="file to write the games to")
    p.add_argument("--adjudicate", type=parse_adjudicate, metavar="CP,MOVES",
                   help="end a game when both engines' scores say it is lost (default: off)")
    p.add_argument("--quiet", action="store_true", help="no line per game")
    args = p.parse_args()
    if args.games < 1 or args.concurrency < 1:
        p.error("--games and --concurrency must be at least 1")
    args.base, args.inc = args.tc
    openings = read_openings(args.openings)

    games = [Game(i + 1, openings[(i // 2) % len(openings)], i % 2 == 0, args) for i in range(args.games)]
    def described(n):
        options = getattr(args, "option%d" % n)
        return "%s (%s%s)" % (getattr(args, "engine%d" % n), getattr(args, "proto%d" % n),
                              "".join(", %s=%s" % o for o in options))
    print("engine1: %s\nengine2: %s\n%d games, clock %g+%g s, %d at a time, %d openings" % (
        described(1), described(2), args.games, args.base, args.inc, args.concurrency,
        min(len(openings), (args.games + 1) // 2)), flush=True)
    names = {}
    # One process a game: the threads of many games in one interpreter would
    # wait for each other and stamp moves late.
    pool = concurrent.futures.ProcessPoolExecutor(max_workers=args.concurrency)
    futures = [pool.submit(g.play) for g in games]
    done = []
    try:
        for future in concurrent.futures.as_completed(futures):
            g = future.result()
            done.append(g)
            if not names and len(g.names) == 2:
                names = dict(g.names)
            if not args.quiet:
                print("game %3d  engine1 %-5s  %-7s {%s} %d plies%s" % (
                    g.number, "White" if g.engine1_white else "Black", g.result, g.reason, g.plies,
                    "  FAULT of engine%s" % ",".join(sorted({str(n) for n, *_ in g.faults})) if g.faults else ""),
                    flush=True)
    except KeyboardInterrupt:
        pool.shutdown(wait=False, cancel_futures=True)
        raise SystemExit("interrupted")
    pool.shutdown()
    done.sort(key=lambda g: g.number)
    for n in (1, 2):
        names[n] = getattr(args, "name%d" % n) or names.get(n, "engine%d" % n)
    if names[1] == names[2] and not (args.name1 or args.name2):
        names = {1: names[1] + " (1)", 2: names[2] + " (2)"}
    if args.pgn:
        with open(args.pgn, "w") as f:
            for g in done:
                f.write(g.pgn(names))

    wins = draws = losses = 0
    for g in done:
        s = g.score1()
        if s == 1.0:
            wins += 1
        elif s == 0.5:
            draws += 1
        elif s == 0.0:
            losses += 1
    faults = [(g.number, n, kind, text) for g in done for n, kind, text in g.faults]
    print("\nengine1 %s vs engine2 %s" % (names[1], names[2]))
    for line in summary(wins, draws, losses):
        print(line)
    by = {1: sum(1 for f in faults if f[1] == 1), 2: sum(1 for f in faults if f[1] == 2)}
    print("Longest move: engine1 %.3f s, engine2 %.3f s" % (max(g.longest[1] for g in done),
                                                          max(g.longest[2] for g in done)))
    print("Faults: %d of engine1, %d of engine2" % (by[1], by[2]))
    for number, n, kind, text in faults:
        print("  game %d: engine%d (%s): %s: %s" % (number, n, names[n], kind, text))
    return 1 if by[1] else 0


if __name__ == "__main__":
    sys.exit(main())
