"""A small independent referee for the stress clients: legal moves of a
position in coordinate form (e2e4, e7e8q, e1g1), kept apart from the engine."""

FILES = "abcdefgh"
KNIGHT = [(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)]
KING = [(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)]
ROOK_DIRS = [(1, 0), (-1, 0), (0, 1), (0, -1)]
BISHOP_DIRS = [(1, 1), (1, -1), (-1, 1), (-1, -1)]
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def sq_name(f, r):
    return FILES[f] + str(r + 1)


class Position:
    def __init__(self, fen=START):
        parts = fen.split()
        self.board = {}
        for r, row in enumerate(reversed(parts[0].split("/"))):
            f = 0
            for ch in row:
                if ch.isdigit():
                    f += int(ch)
                else:
                    self.board[(f, r)] = ch
                    f += 1
        self.white = parts[1] == "w"
        self.castling = "" if parts[2] == "-" else parts[2]
        self.ep = None if parts[3] == "-" else (FILES.index(parts[3][0]), int(parts[3][1]) - 1)
        self.halfmove = int(parts[4]) if len(parts) > 4 else 0
        self.fullmove = int(parts[5]) if len(parts) > 5 else 1
        self.history = []

    def copy(self):
        p = Position.__new__(Position)
        p.board = dict(self.board)
        p.white, p.castling, p.ep = self.white, self.castling, self.ep
        p.halfmove, p.fullmove, p.history = self.halfmove, self.fullmove, list(self.history)
        return p

    def own(self, ch, white):
        return ch.isupper() == white

    def attacked(self, sq, by_white):
        f, r = sq
        b = self.board
        pawn_r = r - 1 if by_white else r + 1
        for df in (-1, 1):
            ch = b.get((f + df, pawn_r))
            if ch == ("P" if by_white else "p"):
                return True
        for df, dr in KNIGHT:
            if b.get((f + df, r + dr)) == ("N" if by_white else "n"):
                return True
        for df, dr in KING:
            if b.get((f + df, r + dr)) == ("K" if by_white else "k"):
                return True
        for dirs, kinds in ((ROOK_DIRS, "RQ"), (BISHOP_DIRS, "BQ")):
            for df, dr in dirs:
                x, y = f + df, r + dr
                while 0 <= x < 8 and 0 <= y < 8:
                    ch = b.get((x, y))
                    if ch is not None:
                        if ch.isupper() == by_white and ch.upper() in kinds:
                            return True
                        break
                    x, y = x + df, y + dr
        return False

    def king(self, white):
        k = "K" if white else "k"
        for sq, ch in self.board.items():
            if ch == k:
                return sq
        return None

    def pseudo(self):
        w = self.white
        b = self.board
        out = []
        for (f, r), ch in list(b.items()):
            if not self.own(ch, w):
                continue
            kind = ch.upper()
            if kind == "P":
                d = 1 if w else -1
                last = 7 if w else 0
                start = 1 if w else 6
                targets = []
                if (f, r + d) not in b:
                    targets.append((f, r + d))
                    if r == start and (f, r + 2 * d) not in b:
                        targets.append((f, r + 2 * d))
                for df in (-1, 1):
                    t = (f + df, r + d)
                    if 0 <= t[0] < 8 and ((t in b and not self.own(b[t], w)) or t == self.ep):
                        targets.append(t)
                for t in targets:
                    if t[1] == last:
                        for pr in "qrbn":
                            out.append(sq_name(f, r) + sq_name(*t) + pr)
                    else:
                        out.append(sq_name(f, r) + sq_name(*t))
            elif kind in "NK":
                for df, dr in (KNIGHT if kind == "N" else KING):
                    t = (f + df, r + dr)
                    if 0 <= t[0] < 8 and 0 <= t[1] < 8 and not (t in b and self.own(b[t], w)):
                        out.append(sq_name(f, r) + sq_name(*t))
            else:
                dirs = {"R": ROOK_DIRS, "B": BISHOP_DIRS, "Q": ROOK_DIRS + BISHOP_DIRS}[kind]
                for df, dr in dirs:
                    x, y = f + df, r + dr
                    while 0 <= x < 8 and 0 <= y < 8:
                        if (x, y) in b:
                            if not self.own(b[(x, y)], w):
                                out.append(sq_name(f, r) + sq_name(x, y))
                            break
                        out.append(sq_name(f, r) + sq_name(x, y))
                        x, y = x + df, y + dr
        # Castling: rights, empty squares, and no attacked square on the king's way.
        rank = 0 if w else 7
        k = "K" if w else "k"
        if b.get((4, rank)) == k and not self.attacked((4, rank), not w):
            r_ch = "R" if w else "r"
            if (("K" if w else "k") in self.castling and b.get((7, rank)) == r_ch
                    and (5, rank) not in b and (6, rank) not in b
                    and not self.attacked((5, rank), not w) and not self.attacked((6, rank), not w)):
                out.append(sq_name(4, rank) + sq_name(6, rank))
            if (("Q" if w else "q") in self.castling and b.get((0, rank)) == r_ch
                    and (1, rank) not in b and (2, rank) not in b and (3, rank) not in b
                    and not self.attacked((3, rank), not w) and not self.attacked((2, rank), not w)):
                out.append(sq_name(4, rank) + sq_name(2, rank))
        return out

    def push(self, mv):
        """Plays a coordinate move (assumed pseudo-legal)."""
        b = self.board
        f0, r0 = FILES.index(mv[0]), int(mv[1]) - 1
        f1, r1 = FILES.index(mv[2]), int(mv[3]) - 1
        ch = b.pop((f0, r0))
        captured = b.get((f1, r1))
        self.history.append(mv)
        if ch.upper() == "P" and (f1, r1) == self.ep and captured is None:
            b.pop((f1, r0), None)
            captured = "p"
        if ch.upper() == "K" and abs(f1 - f0) == 2:
            rook_from, rook_to = ((7, r0), (5, r0)) if f1 == 6 else ((0, r0), (3, r0))
            b[rook_to] = b.pop(rook_from)
        if len(mv) > 4:
            ch = mv[4].upper() if ch.isupper() else mv[4].lower()
        b[(f1, r1)] = ch
        self.ep = (f0, (r0 + r1) // 2) if ch.upper() == "P" and abs(r1 - r0) == 2 else None
        for sq, rights in (((4, 0), "KQ"), ((4, 7), "kq"), ((7, 0), "K"), ((0, 0), "Q"), ((7, 7), "k"), ((0, 7), "q")):
            if sq in ((f0, r0), (f1, r1)):
                self.castling = "".join(c for c in self.castling if c not in rights)
        self.halfmove = 0 if ch.upper() == "P" or captured is not None else self.halfmove + 1
        if not self.white:
            self.fullmove += 1
        self.white = not self.white

    def legal_moves(self):
        out = []
        for mv in self.pseudo():
            p = self.copy()
            p.push(mv)
            k = p.king(self.white)
            if k is not None and not p.attacked(k, p.white):
                out.append(mv)
        return out

    def in_check(self):
        k = self.king(self.white)
        return k is not None and self.attacked(k, not self.white)

    def fen(self):
        rows = []
        for r in range(7, -1, -1):
            row, empty = "", 0
            for f in range(8):
                ch = self.board.get((f, r))
                if ch is None:
                    empty += 1
                else:
                    row += (str(empty) if empty else "") + ch
                    empty = 0
            rows.append(row + (str(empty) if empty else ""))
        ep = "-" if self.ep is None else sq_name(*self.ep)
        return "%s %s %s %s %d %d" % ("/".join(rows), "w" if self.white else "b", self.castling or "-", ep,
                                      self.halfmove, self.fullmove)


def random_game(rng, shortest, longest):
    """The position after a game of random legal moves, between shortest and
    longest plies (fewer when the game ends)."""
    p = Position()
    for _ in range(rng.randrange(shortest, longest)):
        moves = p.legal_moves()
        if not moves:
            break
        p.push(rng.choice(moves))
    return p


def perft(p, depth):
    if depth == 0:
        return 1
    n = 0
    for mv in p.legal_moves():
        q = p.copy()
        q.push(mv)
        n += perft(q, depth - 1)
    return n


if __name__ == "__main__":
    # Self-check against well-known perft counts.
    assert perft(Position(), 3) == 8902
    assert perft(Position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"), 2) == 2039
    assert perft(Position("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"), 3) == 2812
    assert perft(Position("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"), 3) == 9467
    print("chessref: perft checks passed")
