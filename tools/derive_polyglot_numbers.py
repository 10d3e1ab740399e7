#!/usr/bin/env python3
"""Usage: tools/derive_polyglot_numbers.py [SEED [GAMES]] > table

Recovers the 781 key numbers of the Polyglot book format from books written by
the real `polyglot make-book`: random legal games (moves from a UCI engine's
`go perft 1`) are turned into one-game books, each entry's key is the XOR of the
numbers of its position's features, and the numbers follow by elimination over
GF(2). The kings' numbers come out up to one constant common to both (every
position has one king of each colour, so it cancels in every key), and the
pawns' numbers on the first and last ranks are never used; both print as the
free choice 0. 900 games pin down every other number."""
import os, random, subprocess, sys, tempfile, struct

SF = "/usr/games/stockfish"; PG = "/usr/games/polyglot"
rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
NGAMES = int(sys.argv[2]) if len(sys.argv) > 2 else 900

sf = subprocess.Popen([SF], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
def legal(moves):
    sf.stdin.write("position startpos moves %s\ngo perft 1\n" % " ".join(moves)); sf.stdin.flush()
    out = []
    while True:
        l = sf.stdout.readline()
        if l.startswith("Nodes searched"): return out
        if ":" in l and len(l.split(":")[0]) in (4, 5): out.append(l.split(":")[0])

KIND = {'p': 0, 'P': 1, 'n': 2, 'N': 3, 'b': 4, 'B': 5, 'r': 6, 'R': 7, 'q': 8, 'Q': 9, 'k': 10, 'K': 11}
def sq(s): return (ord(s[0]) - 97) + 8 * (int(s[1]) - 1)

class Pos:
    def __init__(s):
        s.b = {}
        back = "RNBQKBNR"
        for f in range(8):
            s.b[f] = back[f]; s.b[8 + f] = 'P'; s.b[48 + f] = 'p'; s.b[56 + f] = back[f].lower()
        s.white = True; s.castle = [True] * 4; s.ep = None
    def features(s):
        v = [64 * KIND[p] + sqr for sqr, p in s.b.items()]
        v += [768 + i for i in range(4) if s.castle[i]]
        if s.ep is not None:
            f = s.ep % 8; r = s.ep // 8
            pr = r - 1 if s.white else r + 1  # rank of the capturing pawns
            me = 'P' if s.white else 'p'
            if any(0 <= f + d < 8 and s.b.get(pr * 8 + f + d) == me for d in (-1, 1)): v.append(772 + f)
        if s.white: v.append(780)
        return v
    def play(s, m):
        fr, to = sq(m[0:2]), sq(m[2:4]); p = s.b.pop(fr); cap = s.b.get(to)
        ep = None
        if p in 'Pp' and fr % 8 != to % 8 and cap is None: s.b.pop(to - 8 if s.white else to + 8)
        if p in 'Pp' and abs(to - fr) == 16: ep = (fr + to) // 2
        if len(m) == 5: p = m[4].upper() if s.white else m[4]
        s.b[to] = p
        if p in 'Kk' and abs(to - fr) == 2:
            rf, rt = (fr + 3, fr + 1) if to > fr else (fr - 4, fr - 1)
            s.b[rt] = s.b.pop(rf)
        for corner, i in ((7, 0), (0, 1), (63, 2), (56, 3)):
            if fr == corner or to == corner: s.castle[i] = False
        if fr == 4: s.castle[0] = s.castle[1] = False
        if fr == 60: s.castle[2] = s.castle[3] = False
        s.ep = ep; s.white = not s.white

def pg_move(m, pos):
    fr, to = sq(m[0:2]), sq(m[2:4])
    if pos.b.get(fr) in ('K', 'k') and abs(to - fr) == 2: to = fr + 3 if to > fr else fr - 4
    promo = " nbrq".index(m[4]) if len(m) == 5 else 0
    return (to % 8) | (to // 8) << 3 | (fr % 8) << 6 | (fr // 8) << 9 | promo << 12

rows = []  # (feature bitmask, key)
tmp = tempfile.mkdtemp()
for g in range(NGAMES):
    pos = Pos(); moves = []; plies = []
    length = rng.randint(20, 300)
    while len(moves) < length:
        lm = legal(moves)
        if not lm: break
        m = rng.choice(lm)
        plies.append((pos.features(), pg_move(m, pos)))
        pos.play(m); moves.append(m)
    with open(os.path.join(tmp, "g.pgn"), "w") as f:
        f.write('[Event "g"]\n[Result "1/2-1/2"]\n\n' + " ".join(moves) + " 1/2-1/2\n")
    binf = os.path.join(tmp, "g.bin")
    if os.path.exists(binf): os.unlink(binf)
    subprocess.run([PG, "make-book", "-pgn", os.path.join(tmp, "g.pgn"), "-bin", binf, "-min-game", "1",
                    "-max-ply", "1024"], capture_output=True)
    data = open(binf, "rb").read()
    by_move = {}
    for i in range(0, len(data), 16):
        k, mv, w, l = struct.unpack(">QHHI", data[i:i + 16])
        by_move.setdefault(mv, []).append(k)
    count = {}
    for feats, mv in plies: count[mv] = count.get(mv, 0) + 1
    for feats, mv in plies:
        if count[mv] == 1 and len(by_move.get(mv, [])) == 1:
            mask = 0
            for x in feats: mask ^= 1 << x
            rows.append((mask, by_move[mv][0]))
sf.stdin.write("quit\n"); sf.stdin.flush()

# Elimination over GF(2): pivot rows keyed by their lowest variable.
pivots = {}
for mask, key in rows:
    while mask:
        low = (mask & -mask).bit_length() - 1
        if low not in pivots: pivots[low] = (mask, key); break
        pm, pk = pivots[low]; mask ^= pm; key ^= pk
    else:
        if key != 0: sys.exit("inconsistent equations: the feature model is wrong")
# Back substitution from the highest pivot down; a variable no equation pins
# down is free and taken as 0.
val = {}
free = []
for low in sorted(pivots, reverse=True):
    mask, key = pivots[low]
    rest = mask & ~(1 << low)
    while rest:
        b = (rest & -rest).bit_length() - 1; rest &= rest - 1
        key ^= val.get(b, 0)
    val[low] = key
for mask, key in rows:
    x = 0
    while mask:
        b = (mask & -mask).bit_length() - 1; mask &= mask - 1
        x ^= val.get(b, 0)
    if x != key: sys.exit("a key does not check")
missing = [i for i in range(781) if i not in val and not (i // 64 in (0, 1) and (i % 64) // 8 in (0, 7))]
print("equations %d, solved %d, missing %s" % (len(rows), len(val), missing), file=sys.stderr)
# The table as the source writes it, three numbers a line.
vals = [val.get(i, 0) for i in range(781)]
for i in range(0, 781, 3):
    print("    " + ", ".join("0x%016XULL" % v for v in vals[i:i + 3]) + ",")
