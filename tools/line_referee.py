"""Checks the lines a search shows, for the protocol stress clients, with the
chessref referee: each line must replay legally from the position searched; a
line with an exact mate score must mate at the distance it names (the strong
search keeps every node of its line, so its line must get there; the classic
one may end its line at a table move, which is only counted; so may the last
line of a move known only by its fail high, which repeats that bound's line);
and the move played must be the first of the last line 1 shown."""

from chessref import Position  # noqa: F401  (the positions handed in are chessref's)


class LineFault(Exception):
    pass


def mated(pos):
    return pos.in_check() and not pos.legal_moves()


class LineReferee:
    def __init__(self, stats, strong, tolerate=False):
        """tolerate: count the faults (and keep the first few) instead of raising the first."""
        self.stats, self.strong, self.tolerate = stats, strong, tolerate
        self.last = {}  # root key -> (first move, bound) of the last line 1 shown from it
        self.bounds = {}  # root key -> (first move, mate plies) of the last bound shown from it
        self.examples = []

    def fault(self, text, kind):
        """kind: the fault's counter (illegal, mate, multipv, bestmove, bound)."""
        self.stats["line_faults"] += 1
        self.stats["line_faults_" + kind] += 1
        if not self.tolerate:
            raise LineFault(text)
        if len(self.examples) < 5:
            self.examples.append(text)

    def forget(self):
        self.last = {}
        self.bounds = {}

    def replays(self, root, moves):
        """The position after moves, or None when one of them is not legal there."""
        p = root.copy()
        for mv in moves:
            if mv not in p.legal_moves():
                return None
            p.push(mv)
        return p

    def check(self, roots, moves, mate_plies=None, exact=True, first_line=True, text=""):
        """moves of a line that one of roots (chessref positions, the likeliest
        first; any iterable) was searched from; mate_plies: the plies to the mate
        its score names, > 0 when the engine mates, < 0 when it is mated; exact:
        no bound. Returns the root, None after a fault."""
        self.stats["lines_checked"] += 1
        tried = []
        for root in roots:
            end = self.replays(root, moves)
            if end is not None:
                break
            tried.append(root.fen())
        else:
            self.fault("line does not replay from the position searched (%s): %s" % (" | ".join(tried[:3]), text),
                       "illegal")
            return None
        if mate_plies is not None and exact and moves:
            plies = abs(mate_plies)
            if len(moves) >= plies or mated(end):
                if len(moves) != plies or not mated(end):
                    self.fault("mate in %d plies named, the line does not mate there (%s): %s"
                               % (plies, root.fen(), text), "mate")
                else:
                    self.stats["mate_lines_to_mate"] += 1
            elif self.strong and self.bounds.get(key(root)) == (moves[0], mate_plies):
                # The line of a move known only by its fail high, sent again as
                # the last word on it: the search never saw the mate's moves.
                self.stats["mate_lines_of_a_fail_high"] += 1
            elif self.strong:
                self.fault("mate in %d plies named, the line stops after %d (%s): %s"
                           % (plies, len(moves), root.fen(), text), "mate")
            else:
                self.stats["mate_lines_cut_at_table"] += 1
        if not exact and moves:
            self.bounds[key(root)] = (moves[0], mate_plies)
        if first_line and moves:
            self.last[key(root)] = (moves[0], not exact and bound_marked(text))
        return root

    def played(self, root, mv, what):
        """The move played from root: the first of the last line 1 shown from it, when one was."""
        first, bound = self.last.get(key(root), (None, False))
        self.stats["moves_checked"] += 1
        if first is not None and first != mv:
            self.fault("%s %s, but the last line 1 shown begins with %s" % (what, mv, first), "bestmove")
        elif bound:
            self.fault("the last line before %s %s is a bound" % (what, mv), "bound")


def bound_marked(text):
    """A UCI line with lowerbound or upperbound, an xboard one of a fail high (+) or low (-)."""
    words = text.split()
    if "lowerbound" in words or "upperbound" in words:
        return True
    return bool(words) and not text.startswith("info") and words[0][-1:] in "+-"


def key(pos):
    return " ".join(pos.fen().split()[:4])
