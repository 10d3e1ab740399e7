"""UCI mode as a GUI drives it: "uci" as the first line or "--uci", the
identification and options, "isready" at once also during a search, positions
with castling and promotions, "go" with its limits, "stop", "ponderhit", "go
infinite", "quit" during a search, a mate and a stalemate, and bad input that is
answered with "info string" and changes nothing. Every "go" gets exactly one
"bestmove"."""

import os
import re

from brim_driver import BANNER, Checks, Engine, Run, arguments, builtin_net_name

args = arguments()
check = Checks()

IDENTIFICATION = [
    "id name Brimvaldine 2.16.pl1 KW",
    "id author the Brimvaldine developers",
    "option name Hash type spin default 5 min 1 max 32768",
    "option name Threads type spin default 1 min 1 max %d" % min(256, os.cpu_count() or 1),
    "option name Ponder type check default true",
    "option name OwnBook type check default false",
    "option name Book File type string default book.bin",
    "option name MultiPV type spin default 1 min 1 max 32",
    "option name Clear Hash type button",
    "option name Search type combo default classic var classic var strong",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 2000 min 600 max 2000",
    "option name Evaluation type combo default network var network var classic",
    "option name EvalFile type string default " + builtin_net_name(),
    "uciok",
]
INFO = re.compile(r"^info depth (\d+) seldepth (\d+) score (cp -?\d+|mate -?\d+)( lowerbound| upperbound)? "
                  r"nodes (\d+) nps (\d+) time (\d+)( pv( [a-h][1-8][a-h][1-8][qrbn]?)+)?$")
BESTMOVE = r"^bestmove (\S+)(?: ponder (\S+))?$"
START_MOVES = {f + "2" + f + r for f in "abcdefgh" for r in "34"} | {"b1a3", "b1c3", "g1f3", "g1h3"}
MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"


def uci_engine(options=()):
    engine = Engine(args.binary, list(options))
    engine.gos = 0
    engine.send("uci")
    out, _ = engine.wait_for(r"^uciok$")
    return engine, out


def search(engine, go):
    """Sends go and returns the lines up to and with its bestmove, and the match."""
    engine.send(go)
    engine.gos += 1
    out, m = engine.wait_for(BESTMOVE)
    return out, m


def ready(engine):
    """Sends isready and returns the lines up to and with its readyok."""
    engine.send("isready")
    out, _ = engine.wait_for(r"^readyok$")
    return out


def protocol_lines(text):
    return [line for line in text.splitlines() if line]


def finish(engine):
    """Ends the input and reads everything the engine printed up to its end."""
    status, err, log = engine.finish()
    engine.rest()
    return status, err, log


def close(engine, what):
    """Ends the run with quit; checks the status and that there was one
    bestmove per go and no line outside the protocol."""
    engine.send("quit")
    status, err, log = finish(engine)
    gos = engine.gos
    check.equal(what + ": status", status, 0)
    text = engine.text
    if not engine.started_with_uci:
        text = text[text.index("id name"):]
    bestmoves = re.findall(r"^bestmove ", text, re.M)
    check.equal(what + ": one bestmove per go", len(bestmoves), gos)
    foreign = [line for line in protocol_lines(text)
               if not re.match(r"^(id |option |uciok$|readyok$|bestmove |info )", line)]
    check.equal(what + ": only protocol lines", foreign, [])
    for line in protocol_lines(text):
        if line.startswith("info ") and not line.startswith("info string "):
            check.true(what + ": info line form", INFO.match(line), line)
    return log


# --- The two ways in -------------------------------------------------------------

# "uci" as the first line: the start-up texts came before it, and the console
# prompt is ended so that the protocol starts on a line of its own.
engine, out = uci_engine()
engine.started_with_uci = False
check.true("first line: banner before the protocol", out.startswith(BANNER), out[:80])
check.true("first line: prompt ended", "\nwhite:\nid name " in out, out[-400:])
check.equal("first line: identification", out[out.index("id name"):].splitlines(), IDENTIFICATION)
close(engine, "first line")

# "--uci": nothing but the protocol on standard output.
engine, out = uci_engine(["--uci"])
engine.started_with_uci = True
check.equal("--uci: identification only", out.splitlines(), IDENTIFICATION)
out = ready(engine)
check.equal("isready when idle", out.strip(), "readyok")
close(engine, "--uci")

# The option may be shortened as the others may; a run that only prints stays as it is.
run = Run(args.binary, "uci\nquit\n", ["--u"])
check.equal("--u: identification only", run.stdout.splitlines(), IDENTIFICATION)
run = Run(args.binary, "", ["--uci", "-h"])
check.true("--uci -h: the usage text", run.stdout.startswith(BANNER + "Usage: ") and "--uci " in run.stdout,
           run.stdout[:200])

# "uci" later than the first line is no UCI: the console goes on as ever.
engine = Engine(args.binary, [])
engine.send("bd")
engine.send("uci")
engine.send("quit")
status, err, _ = finish(engine)
check.true("uci after the first line is unknown", "Error (unknown command): uci" in err, err)
check.true("uci after the first line: no UCI reply", "uciok" not in engine.text, engine.text[-300:])


def uci(options=("--uci",)):
    engine, _ = uci_engine(options)
    engine.started_with_uci = True
    return engine


def searching(position, go, depth):
    """A fresh engine set to position and started with go, once it has told of
    an iteration of depth; returns it and its answer to an isready then."""
    engine = uci()
    engine.send(position)
    engine.send(go)
    engine.gos += 1
    engine.wait_for(r"^info depth %d " % depth)
    return engine, ready(engine)


# --- Searches ----------------------------------------------------------------------

engine = uci()
engine.send("ucinewgame")
engine.send("position startpos moves e2e4 e7e5")
out, m = search(engine, "go depth 4")
infos = [line for line in protocol_lines(out) if line.startswith("info depth")]
check.true("depth 4: info lines", infos and all(INFO.match(line) for line in infos), out)
check.equal("depth 4: last iteration", INFO.match(infos[-1]).group(1) if infos else None, "4")
check.true("depth 4: a white move with a reply to ponder on", m.group(2) is not None, m.group(0))
# The limits, alone and together; each ends on its own with one bestmove.
for go in ["go movetime 300", "go wtime 2000 btime 2000", "go wtime 3000 btime 1000 winc 100 binc 100 movestogo 5",
           "go depth 3 wtime 60000 btime 60000", "go btime 100 wtime 100 movestogo 1"]:
    out, m = search(engine, go)
    check.true(go + ": a legal-looking move", re.fullmatch(r"[a-h][1-8][a-h][1-8][qrbn]?", m.group(1)), m.group(0))
# Mate in one: the score in moves as UCI counts them.
engine.send("position fen " + MATE_IN_ONE)
out, m = search(engine, "go depth 3")
check.equal("mate in one: move", m.group(1), "a1a8")
check.true("mate in one: score mate 1", re.search(r"^info depth 3 .*score mate 1 ", out, re.M), out)
# Mated and stalemated: no move at all.
for what, fen, score in [("mated", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "mate 0"),
                         ("stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "cp 0")]:
    engine.send("position fen " + fen)
    out, m = search(engine, "go depth 2")
    check.equal(what + ": bestmove", m.group(0), "bestmove 0000")
    check.true(what + ": score", ("info depth 0 seldepth 0 score %s nodes 0 nps 0 time 0\n" % score) in out, out)
# The side being mated counts its moves negative.
engine.send("position fen k7/8/1K6/8/8/8/8/7R b - - 0 1")
out, m = search(engine, "go depth 3")
check.true("mated in one: score mate -1", re.search(r"^info depth 3 .*score mate -1 ", out, re.M), out)
# Castling as king moves and promotions: only the castled rooks can make the
# moves after them, only a knight the move after the promotion.
engine.send("position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1 moves e1g1 e8c8 f1e1 d8e8")
out = ready(engine)
check.equal("castling moves accepted", out.strip(), "readyok")
engine.send("position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8n h7g7 a8b6")
out = ready(engine)
check.equal("under-promotion accepted", out.strip(), "readyok")
out, m = search(engine, "go depth 2")
check.true("after the promotion: a move of White", m.group(1) != "0000", m.group(0))
engine.send("ucinewgame")
out, m = search(engine, "go depth 2")
check.true("ucinewgame: the start position", m.group(1) in START_MOVES, m.group(0))
close(engine, "searches")

# --- The GUI's words during a search -------------------------------------------------

# go infinite: isready answered at once, no bestmove until stop.
engine, out = searching("position startpos", "go infinite", 3)
check.true("isready during go infinite: no bestmove", "bestmove" not in out, out)
engine.send("position startpos moves e2e4")
out, _ = engine.wait_for(r"^info string position ignored: the engine is searching$")
check.true("go infinite: still no bestmove", "bestmove" not in out, out)
engine.send("stop")
out, m = engine.wait_for(BESTMOVE)
check.true("stop: a move of the start position", m.group(1) in START_MOVES, m.group(0))
close(engine, "go infinite")

# go infinite ends without a bestmove only when told: a search that has reached
# its depth waits for stop.
engine, out = searching("position fen " + MATE_IN_ONE, "go infinite depth 2", 2)
check.true("finished infinite search waits", "bestmove" not in out, out)
engine.send("stop")
out, m = engine.wait_for(BESTMOVE)
check.equal("finished infinite search: move after stop", m.group(1), "a1a8")
close(engine, "go infinite depth")

# go ponder: ponderhit turns it into the engine's own search, whose budget
# counts from the start of pondering; stop ends a ponder search with its move.
for word in ["ponderhit", "stop"]:
    engine, out = searching("position startpos moves e2e4 e7e5", "go ponder wtime 3000 btime 3000", 4)
    check.true(word + ": no bestmove while pondering", "bestmove" not in out, out)
    engine.send(word)
    out, m = engine.wait_for(BESTMOVE)
    check.true(word + ": a move", re.fullmatch(r"[a-h][1-8][a-h][1-8]", m.group(1)), m.group(0))
    engine.send("ponderhit")
    engine.wait_for(r"^info string ponderhit ignored: no ponder search is running$")
    log = close(engine, "go ponder, " + word)
    check.equal(word + ": logged ponder hit", "uci: ponder hit.\n" in log, word == "ponderhit")

# quit during a search ends the program at once, without a bestmove.
engine = uci()
engine.send("position startpos")
engine.send("go infinite")
engine.wait_for(r"^info depth 3 ")
engine.send("quit")
status, err, log = finish(engine)
check.equal("quit during a search: status", status, 0)
check.true("quit during a search: no bestmove", "bestmove" not in engine.text, engine.text[-300:])

# The end of the input: a search with a limit still ends with its move; one
# without stops as at "stop".
for go in ["go depth 3", "go infinite"]:
    engine = uci()
    engine.send("position startpos moves d2d4")
    engine.send(go)
    engine.wait_for(r"^info depth 2 ")
    status, err, log = finish(engine)
    check.equal(go + " then end of input: status", status, 0)
    check.equal(go + " then end of input: one bestmove", len(re.findall(r"^bestmove ", engine.text, re.M)), 1)

# --- Options ---------------------------------------------------------------------

engine = uci()
for line in ["setoption name Hash value 16", "setoption name hash value 1", "setoption name Clear Hash",
             "setoption name Ponder value false", "setoption name OwnBook value true",
             "setoption name OwnBook value false"]:
    engine.send(line)
out = ready(engine)
check.equal("options set silently", out.strip(), "readyok")
out, m = search(engine, "go depth 3")
log = close(engine, "options")
check.true("Hash 16: a table of 2^19 entries", "uci: hash table of 2^19 entries.\n" in log, log[-2000:])
check.true("Hash 1: a table of 2^15 entries", "uci: hash table of 2^15 entries.\n" in log, log[-2000:])

# --- Bad input: an "info string" reply, and nothing changed ----------------------------

BAD_INPUT = [
    ("position", "position: startpos or fen expected"),
    ("position fen", "position fen: no FEN given"),
    ("position somewhere", "position: somewhere is neither startpos nor fen"),
    ("position startpos e2e4", "position: e2e4 where moves was expected"),
    ("position startpos moves e2e5", "position: move 1 (e2e5) is not legal"),
    ("position startpos moves e2e4 e7e5 e1g1", "position: move 3 (e1g1) is not legal"),
    ("position startpos moves e2e4 e7e5 xx e2e3", "position: xx is no move"),
    ("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 f1e1 e8g8 e1e8",
     "position: move 11 (e1e8) is not legal"),
    ("position fen 8/8/8/8/8/8/8/8 w - - 0 1", "position fen: no legal position"),
    ("position fen k7/8/8/8/8/8/8/R6K w - - 0 1", "position fen: no legal position"),
    ("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1",
     "position fen: the board is not eight ranks of eight squares"),
    ("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",
     "position fen: the board is not eight ranks of eight squares"),
    ("position fen " + MATE_IN_ONE.replace(" w ", " x "), "position fen: the side to move is not w or b"),
    ("position fen " + MATE_IN_ONE.replace(" - - ", " KX - "),
     "position fen: the castling rights are not written with K, Q, k, q or -"),
    ("position fen " + MATE_IN_ONE.replace(" - - ", " - e9 "), "position fen: the e.p. square is no square"),
    ("position fen " + MATE_IN_ONE.replace(" - - ", " - e44 "), "position fen: the e.p. square is no square"),
    ("position fen " + MATE_IN_ONE.replace(" 0 1", " 0 x"), "position fen: the move counters are not numbers"),
    ("position fen " + MATE_IN_ONE + " 7", "position fen: there is more than a FEN's six fields"),
    ("position fen 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "position fen: no legal position"),
    ("position fen " + MATE_IN_ONE + " moves a1a8 g8h8", "position: move 2 (g8h8) is not legal"),
    ("position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8", "position: move 1 (a7a8) is not legal"),
    ("position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8q h7g7 a8b6", "position: move 3 (a8b6) is not legal"),
    ("position startpos moves " + "g1f3 f3g1 " * 1000, "line longer than 8191 characters ignored"),
    ("setoption", "setoption: name expected"),
    ("setoption value 3", "setoption: name expected"),
    ("setoption name", "setoption: an option name is missing"),
    ("setoption name Hash", "setoption: Hash needs a value"),
    ("setoption name Hash value", "setoption: Hash needs a value"),
    ("setoption name Hash value lots", "Hash: lots is no size from 1 to 32768 megabytes"),
    ("setoption name Hash value 0", "Hash: 0 is no size from 1 to 32768 megabytes"),
    ("setoption name Hash value -4", "Hash: -4 is no size from 1 to 32768 megabytes"),
    ("setoption name Hash value 32769", "Hash: 32769 is no size from 1 to 32768 megabytes"),
    ("setoption name Ponder value maybe", "Ponder: maybe is neither true nor false"),
    ("setoption name Contempt value 10", "setoption: unknown option Contempt"),
    ("setoption name Book File value /nonexistent/book.bin",
     "Book File: cannot open /nonexistent/book.bin; the book stays as it was"),
    ("ponderhit", "ponderhit ignored: no ponder search is running"),
    ("debug sometimes", "debug: on or off expected"),
    ("register later", "unknown command: register"),
    ("e2e4", "unknown command: e2e4"),
    ("xboard", "unknown command: xboard"),
]
engine = uci()
engine.send("position fen " + MATE_IN_ONE)
for line, reply in BAD_INPUT:
    engine.send(line)
    out, _ = engine.wait_for(r"^info string .*$")
    if reply.startswith("position"):
        reply += "; the position stays as it was"
    check.equal("reply to " + line[:60], out.strip(), "info string " + reply)
    if line.startswith("position"):
        # No search of the position before: the GUI would take its move for
        # the answer to the refused one.
        out, m = search(engine, "go depth 2")
        check.equal("go after a refused " + line[:60], protocol_lines(out),
                    ["info string go: the last position was refused; no search until a position is set up",
                     "bestmove 0000"])
        # The same position again is played on from the board the refusal
        # kept, without a new set-up: a board it had spoilt would show below.
        engine.send("position fen " + MATE_IN_ONE)
    # Still the mate in one, and a table that still finds it.
    out, m = search(engine, "go depth 2")
    check.equal("position unchanged after " + line[:60], m.group(1), "a1a8")
# A refused position, then a go that waits for the GUI's word: no search, and
# its answer only after stop; a new game ends the refusal.
engine.send("position fen 8/8/8/8/8/8/8/8 w - - 0 1")
engine.send("go infinite")
engine.gos += 1
out = ready(engine)
check.equal("go infinite after a refused position: no answer before stop", protocol_lines(out),
            ["info string position fen: no legal position; the position stays as it was",
             "info string go: the last position was refused; no search until a position is set up", "readyok"])
engine.send("stop")
out, m = engine.wait_for(BESTMOVE)
check.equal("go infinite after a refused position: stop", protocol_lines(out), ["bestmove 0000"])
engine.send("ucinewgame")
out, m = search(engine, "go depth 1")
check.true("after ucinewgame: a move of the start", m.group(1) in START_MOVES, out)
# A position sent during a search is refused as well.
engine.send("position fen " + MATE_IN_ONE)
engine.send("go infinite")
engine.gos += 1
engine.wait_for(r"^info depth 2 ")
engine.send("position startpos")
out, _ = engine.wait_for(r"^info string .*$")
check.equal("position during a search", out.strip().splitlines()[-1],
            "info string position ignored: the engine is searching")
engine.send("stop")
out, m = engine.wait_for(BESTMOVE)
check.equal("the search stopped", m.group(1), "a1a8")
out, m = search(engine, "go depth 2")
check.equal("go after a position refused during a search", protocol_lines(out),
            ["info string go: the last position was refused; no search until a position is set up",
             "bestmove 0000"])
engine.send("position fen " + MATE_IN_ONE)
# A go with bad parts is carried out with the parts understood.
engine.send("go depth 2 wtime -5 btime soon nodes 100 searchmoves a1a8 a1a2 mate 1 quickly")
engine.gos += 1
out, m = engine.wait_for(BESTMOVE)
check.equal("bad go: the replies", [line for line in protocol_lines(out) if line.startswith("info string")],
            ["info string go: negative wtime ignored", "info string go: btime needs a number; ignored",
             "info string go: unknown word soon ignored", "info string go: unknown word quickly ignored"])
check.equal("bad go: the search of depth 2", m.group(1), "a1a8")
close(engine, "bad input")

check.finish()
