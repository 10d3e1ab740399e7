"""Console commands: matching, the error replies, line pieces and the end of input."""

import re
import signal

from brim_driver import Checks, Engine, Run, arguments, diagram_from_fen, START_FEN

args = arguments()
check = Checks()

# Idle commands and every kind of refusal, then quit.
run = Run(args.binary, "bd\nre\nQuit\n\nsave\nqu x\n")
check.equal("dialogue stdout", run.dialogue(), "white:" + diagram_from_fen(START_FEN) + "white:" * 5)
check.equal("dialogue stderr", run.stderr,
            "Ambiguous command.(re matches at least reverse and remove)\n"
            "Error (ambiguous command): re\n\n"
            "Error (unknown command): Quit\n\n"
            "Error (command not implemented): save\n\n")
check.equal("dialogue status", run.status, 0)
check.log_ends_with("dialogue", run, [
    "Error (ambiguous command): re\n", "\n",
    "input: do_command() failed for command 0.\n",
    "Error (unknown command): Quit\n", "\n",
    "input: do_command() failed for command 0.\n",
    "V2: Last message repeated 1 times.\n",
    "Error (command not implemented): save\n", "\n",
    "input: do_command() failed for command 11.\n",
    "Exiting.\n", "Closing log.\n"])
check.true("log opens with the version line",
           run.log_messages()[0].startswith("Brimvaldine 2.16.pl1 KW ("), run.log[:100])

# A line longer than the buffer is refused whole, its start named; no piece of
# it is read as a line of its own.
run = Run(args.binary, "y" * 200 + "\nquit\n")
check.equal("long line stderr", run.stderr, "Error (line longer than 127 characters): " + "y" * 127 + "...\n")
check.equal("long line status", run.status, 0)

# Commands that only report or switch.
run = Run(args.binary, "switch\nwhite\nblack\nhelp\nlist\ndepth 4\nnopost\npost\nquit\n")
out = run.dialogue()
check.true("switch reply", out.startswith("white:computer is now playing WHITE.\nwhite:white:white:commands:\n"),
           repr(out[:120]))
check.true("help ends with the last command", "setup [Set position up from FEN or EPD String]\nwhite:" in out)
check.log_ends_with("colours and depth", run, [
    "Brimvaldine is now playing BLACK.\n", "DEPTH set to: 4\n", "Exiting.\n", "Closing log.\n"])

# Commands refused in the idle state and the never-implemented ones ("o-o" is
# read as a move while idle).
run = Run(args.binary, "?\nexit\n.\nreset\nrandom\nmaterial\nreverse\nboth\nclock\nget\nhint\nquit\n")
check.equal("refusals", run.stderr,
            "".join(f"Error (command not legal now): {w}\n\n" for w in ["?", "exit", ".", "reset"]) +
            "".join(f"Error (command not implemented): {w}\n\n"
                    for w in ["random", "material", "reverse", "both", "clock", "get", "hint"]))

# The end of standard input while idle ends the program as quit does, once.
for text in ["", "bd\n", "switch"]:
    run = Run(args.binary, text)
    check.equal(f"EOF status after {text!r}", run.status, 0)
    check.equal(f"EOF stderr after {text!r}", run.stderr, "EOF encountered while reading input.\n")
    check.log_ends_with(f"EOF after {text!r}", run, [
        "EOF encountered while reading input.\n", "Exiting.\n", "Closing log.\n"])

# The loop-speed measurement.
run = Run(args.binary, "bogomips\nquit\n")
check.true("bogomips", re.fullmatch(r"white:Calculating bogomips number\.\.(?:ok - \d+\.\d\d BogoMips|failed)\nwhite:",
                                    run.dialogue()) is not None, run.dialogue())

# SIGINT, however often, changes nothing.
engine = Engine(args.binary)
engine.wait_for(r"white:")
for _ in range(3):
    engine.proc.send_signal(signal.SIGINT)
engine.send("bd")
out, _ = engine.wait_for(re.escape(diagram_from_fen(START_FEN)) + "white:")
engine.send("quit")
status, err, log = engine.finish()
check.equal("interrupted status", status, 0)
check.true("interrupted log ends normally", log.endswith("Closing log.\n"), log)

check.finish()
