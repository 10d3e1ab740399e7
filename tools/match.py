#!/usr/bin/env python3
"""A match of Brimvaldine against another engine under the real xboard.

Each opening is played twice, Brimvaldine White in the first game and Black in
the second; every pair of games is one xboard in match mode (-mg 2) on a
virtual X display (Xvfb), so xboard is the referee: it checks every move, runs
the clocks and adjudicates mates and dead draws. Prints each game, the score
with W-D-L from Brimvaldine's side and the games that went wrong: an illegal
move, a loss on time, a crash, an unfinished game, a refused move or command on
the engine's standard error, a sanitizer report.

  tools/match.py --binary build/brimvaldine --games 20 --tc 1
  tools/match.py --games 10 --tc 40/2 --opponent "/usr/games/gnuchess --xboard"
  tools/match.py --games 4 --tc 0:30 --inc 1 --openings my.txt --keep /tmp/m

Needs xboard, Xvfb and the opponent (Debian: apt-get install xboard xvfb
fairymax). Standard library only.

--openings names a text file with one opening a line: a FEN position, or moves
from the start position in SAN or coordinate form ("e4 c5 Nf3", "1. d4 d5",
"e2e4 e7e5"); blank lines and lines starting with # are skipped, and text after
" | " is a name. Without --keep the files of the match go to a temporary folder
that is removed when every game went right and kept (and named) otherwise."""

import argparse
import concurrent.futures
import os
import re
import shlex
import shutil
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import xboard_gui as xg  # noqa: E402

ENGINE_PREFIX = "Brimvaldine"

# Ten openings from both kings' and queens' pawn games, open and closed.
OPENINGS = """\
e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6 | Sicilian, Najdorf
e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 | Ruy Lopez, closed
e4 e6 d4 d5 Nc3 Bb4 e5 c5 | French, Winawer
e4 c6 d4 d5 Nc3 dxe4 Nxe4 Bf5 | Caro-Kann, classical
e4 e5 Nf3 Nc6 Bc4 Bc5 c3 Nf6 d3 d6 | Italian, quiet
d4 d5 c4 e6 Nc3 Nf6 Bg5 Be7 | Queen's Gambit Declined
d4 Nf6 c4 g6 Nc3 Bg7 e4 d6 Nf3 O-O | King's Indian
d4 Nf6 c4 e6 Nc3 Bb4 Qc2 O-O | Nimzo-Indian, classical
d4 d5 c4 c6 Nf3 Nf6 Nc3 dxc4 a4 Bf5 | Slav
c4 e5 Nc3 Nf6 g3 d5 cxd5 Nxd5 | English, reversed Sicilian
"""


class Opening:
    def __init__(self, text, name):
        self.name = name
        self.fen = None
        self.moves = []
        if text.count("/") == 7:
            self.fen = text
        else:
            self.moves = [t for t in re.sub(r"\d+\.(\.\.)?", " ", text).split() if t not in ("*",)]

    def label(self):
        if self.name:
            return self.name
        return self.fen if self.fen else " ".join(self.moves)

    def pgn(self):
        """A one-game file for xboard's -lgf: the moves, or the position."""
        tags = [("Event", "Opening"), ("Site", "?"), ("Date", "????.??.??"), ("Round", "1"),
                ("White", "?"), ("Black", "?"), ("Result", "*")]
        if self.fen:
            tags += [("SetUp", "1"), ("FEN", self.fen)]
        out = "".join('[%s "%s"]\n' % t for t in tags) + "\n"
        body, white = [], True
        number = 1
        if self.fen and self.fen.split()[1:2] == ["b"]:
            white = False
            if self.moves:
                body.append("1...")
        for move in self.moves:
            if white:
                body.append("%d." % number)
            body.append(move)
            if not white:
                number += 1
            white = not white
        return out + " ".join(body + ["*"]) + "\n"


def read_openings(path):
    text = open(path).read() if path else OPENINGS
    openings = []
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        body, _, name = line.partition(" | ")
        openings.append(Opening(body.strip(), name.strip()))
    if not openings:
        raise SystemExit("no openings in " + str(path))
    return openings


def time_options(tc, inc):
    """xboard's clock options for "MIN", "MIN:SEC" or "MOVES/MIN[:SEC]"; with an
    increment the moves per session do not apply."""
    m = re.fullmatch(r"(?:(\d+)/)?(\d+(?::\d\d)?)", tc)
    if not m:
        raise SystemExit("--tc: expected MIN, MIN:SEC or MOVES/MIN, not " + tc)
    moves, clock = m.group(1), m.group(2)
    if moves and inc:
        raise SystemExit("--tc with moves per session and --inc together: xboard takes one or the other")
    options = ["-tc", clock]
    if moves:
        options += ["-mps", moves, "-inc", "-1"]
    else:
        options += ["-inc", str(inc)]
    return clock, options


def guard_seconds(clock, clock_options, inc, games):
    """How long a pair may take before it counts as hung: both clocks run out
    (four sessions of moves when the clock is refilled every MOVES moves, 300
    moves' increments) plus start-up and the pause between games."""
    sessions = 4 if "-mps" in clock_options else 1
    per_game = 2 * (xg.clock_minutes(clock) * 60 * sessions + 150 * float(inc)) + 120
    return int(games * per_game + 60)


class Pair:
    """Two games of one opening, one xboard."""

    def __init__(self, number, opening, games, directory, args, clock, clock_options):
        self.number = number
        self.opening = opening
        self.dir = directory
        os.makedirs(directory, exist_ok=True)
        game_file = os.path.join(directory, "opening.pgn")
        with open(game_file, "w") as f:
            f.write(opening.pgn())
        extra = ["-sUCI"] if args.opponent_uci else []
        self.match = xg.Match(directory, [args.binary, *shlex.split(args.engine_args)], args.opponent, games=games,
                              ponder=args.ponder, game_file=game_file, extra=extra, clock_options=clock_options,
                              guard=guard_seconds(clock, clock_options, args.inc, games))

    def run(self, display):
        self.match.run(display)
        return self


def game_lines(pair, first_number):
    """Per game: (number, game or None, faults of the game, faults of the opponent)."""
    games = pair.match.games()
    ours, theirs = pair.match.faults(ENGINE_PREFIX), pair.match.opponent_faults(ENGINE_PREFIX)
    out = []
    for i in range(pair.match.games_wanted):
        game = games[i] if i < len(games) else None
        tag = "game %d (" % (i + 1)
        mine = [f for f in ours if f.startswith(tag)]
        other = [f for f in theirs if f.startswith(tag)]
        out.append((first_number + i, game, mine, other))
    # Faults that belong to the pair (the engine's standard error, its exit,
    # xboard's notes) go to every game of the pair that has none of its own.
    shared = [f for f in ours if not f.startswith("game ")]
    if shared:
        out = [(n, g, m or list(shared), o) for n, g, m, o in out]
    # A match the opponent left hanging by dying: the games it kept from being
    # played are its fault; the games played properly before stay clean.
    shared_theirs = [f for f in theirs if not f.startswith("game ")]
    if shared_theirs:
        out = [(n, g, m, o if o or g is not None else list(shared_theirs)) for n, g, m, o in out]
    if pair.opening.moves and games:
        for n, g, m, o in out:
            if g is not None and not opening_played(g, pair.opening.moves):
                m.append("the game does not start with the opening " + " ".join(pair.opening.moves))
    return out


def san_tokens(movetext):
    body = re.sub(r"\{[^}]*\}", " ", movetext)
    body = re.sub(r"\([^()]*\)", " ", body)
    body = re.sub(r"\d+\.(\.\.)?", " ", body)
    return [t.rstrip("+#!?") for t in body.split()]


def opening_played(game, moves):
    """For SAN openings: the saved game starts with them. Coordinate openings
    are saved in SAN by xboard and are not compared."""
    if any(re.fullmatch(r"[a-h][1-8][a-h][1-8][qrbn]?", m) for m in moves):
        return True
    return san_tokens(game.movetext)[:len(moves)] == [m.rstrip("+#!?") for m in moves]


def excerpt(pair, index, lines=40):
    """The end of the engine's dialogue in game index (0-based) of the pair."""
    parts = pair.match.log().game_parts()
    if index >= len(parts):
        return "(no part of the debug log for this game)"
    keep = [line for line in parts[index].splitlines()
            if "first" in line[:20] or line.startswith(("GameEnds", "New game"))]
    return "\n".join(keep[-lines:])


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog="\n\n".join(__doc__.split("\n\n")[1:]))
    p.add_argument("--binary", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build",
                                                      "brimvaldine"), help="Brimvaldine (default: build/brimvaldine)")
    p.add_argument("--engine-args", default="-x", help="Brimvaldine's arguments (default: -x)")
    p.add_argument("--opponent", default=None, help="the opponent's command line (default: fairymax)")
    p.add_argument("--opponent-uci", action="store_true", help="the opponent speaks UCI (xboard runs it through polyglot)")
    p.add_argument("--games", type=int, default=20, help="number of games (default 20)")
    p.add_argument("--tc", default="1", help="clock: MIN, MIN:SEC or MOVES/MIN (default 1: one minute sudden death)")
    p.add_argument("--inc", type=float, default=0, help="increment in seconds a move (default 0)")
    p.add_argument("--ponder", action="store_true",
                   help="both think on the opponent's time (each game then keeps two cores busy)")
    p.add_argument("--openings", help="file of openings (default: ten built-in ones)")
    p.add_argument("--concurrency", type=int, default=1, help="pairs of games played at once (default 1)")
    p.add_argument("--keep", help="folder for the games, logs and engine output (kept)")
    args = p.parse_args()

    missing = xg.missing_programs(["xboard", "Xvfb"])
    if args.opponent is None:
        # Behind the filter the GUI tests use: fairymax 5.0b can crash on "computer".
        args.opponent = xg.fairymax_command()
        if args.opponent is None:
            missing.append("fairymax")
    if args.opponent_uci:
        # xboard starts polyglot by name: Debian puts it in its games folder,
        # which is often not on PATH.
        polyglot = xg.find_program("polyglot")
        if polyglot is None:
            missing.append("polyglot")
        else:
            os.environ["PATH"] = os.path.dirname(polyglot) + os.pathsep + os.environ.get("PATH", "")
    if missing:
        raise SystemExit("not installed: %s (Debian: apt-get install xboard xvfb fairymax polyglot)" % ", ".join(missing))
    args.binary = os.path.abspath(args.binary)
    if not os.access(args.binary, os.X_OK):
        raise SystemExit("no engine at " + args.binary)
    if args.games < 1 or args.concurrency < 1:
        raise SystemExit("--games and --concurrency must be at least 1")
    inc = int(args.inc) if float(args.inc).is_integer() else args.inc
    clock, clock_options = time_options(args.tc, inc)
    openings = read_openings(args.openings)

    if args.keep:
        root = os.path.abspath(args.keep)
        os.makedirs(root, exist_ok=True)
    else:
        root = tempfile.mkdtemp(prefix="brim-match-")
    pairs, left = [], args.games
    while left > 0:
        n = len(pairs)
        pairs.append(Pair(n + 1, openings[n % len(openings)], min(2, left), os.path.join(root, "pair-%02d" % (n + 1)),
                          args, clock, clock_options))
        left -= 2

    print("Brimvaldine (%s) against %s: %d games, clock %s%s, %s, %d at a time" % (
        args.binary, args.opponent, args.games, args.tc, (" + %ss" % inc) if inc else "",
        "pondering" if args.ponder else "no pondering", args.concurrency), flush=True)
    print("xboard (first pair): " + xg.shell_quote(pairs[0].match.full_command()), flush=True)

    results, lock = {}, threading.Lock()
    with xg.VirtualDisplay(root) as display:
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=args.concurrency)
        futures = {pool.submit(pair.run, display): pair for pair in pairs}
        try:
            for future in concurrent.futures.as_completed(futures):
                pair = futures[future]
                future.result()
                with lock:
                    results[pair.number] = game_lines(pair, 2 * pair.number - 1)
                    for n, game, mine, other in results[pair.number]:
                        print(describe(n, pair, game, mine, other), flush=True)
        except KeyboardInterrupt:
            for pair in pairs:
                if pair.match.proc is not None:
                    xg.end_process_group(pair.match.proc, grace=2)
            pool.shutdown(wait=False, cancel_futures=True)
            raise SystemExit("interrupted; files in " + root)
        pool.shutdown()

    wins = draws = losses = 0
    faulty, opponent_faulty = [], []
    all_games = []
    for pair in pairs:
        for n, game, mine, other in results[pair.number]:
            if game is not None:
                all_games.append(game)
                score = game.score_for(ENGINE_PREFIX)
                if score == 1.0:
                    wins += 1
                elif score == 0.5:
                    draws += 1
                elif score == 0.0:
                    losses += 1
            if mine:
                faulty.append((n, pair, game, mine))
            if other:
                opponent_faulty.append((n, pair, game, other))
    with open(os.path.join(root, "all-games.pgn"), "w") as f:
        for pair in pairs:
            if os.path.exists(pair.match.pgn):
                f.write(open(pair.match.pgn).read())

    for n, pair, game, faults in faulty:
        print("\n=== faulty game %d (%s) ===" % (n, pair.opening.label()))
        for fault in faults:
            print("  " + fault.replace("\n", "\n    "))
        if game is not None:
            print("  PGN:\n    " + ("\n".join('[%s "%s"]' % kv for kv in game.tags.items()) + "\n\n" +
                                    game.movetext).replace("\n", "\n    "))
        print("  end of the engine's dialogue (%s):\n    %s" % (
            pair.match.debug, excerpt(pair, (n - 1) % 2).replace("\n", "\n    ")))
    played = wins + draws + losses
    print("\nScore of Brimvaldine: %.1f / %d  (W-D-L %d-%d-%d)" % (wins + draws / 2, played, wins, draws, losses))
    print("Faulty games: %d on Brimvaldine's side%s" % (
        len(faulty), "" if not opponent_faulty else ", %d lost by the opponent's fault (%s)" % (
            len(opponent_faulty), ", ".join(str(n) for n, *_ in opponent_faulty))))
    if args.keep or faulty or opponent_faulty:
        print("Games and logs: " + root)
    else:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if faulty else 0


def describe(n, pair, game, mine, other):
    if game is None:
        text = "game %2d  %-28s  not played" % (n, pair.opening.label()[:28])
    else:
        colour = game.colour_of(ENGINE_PREFIX) or "?"
        text = "game %2d  %-28s  Brimvaldine %-5s  %-7s {%s} %d plies" % (
            n, pair.opening.label()[:28], colour, game.result, game.reason, game.plies())
    if mine:
        text += "  FAULT"
    if other:
        text += "  (opponent's fault)"
    return text


if __name__ == "__main__":
    sys.exit(main())
