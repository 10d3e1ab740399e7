"""The dialogue with a graphical interface: protocol start, features, clock and
information commands, a refused set-up, the engine's move in interface form."""

import re

from brim_driver import Checks, Run, arguments, builtin_net_name

args = arguments()
check = Checks()

# Protocol start and the commands that only log.
lines = ["xboard", "protover 2", "accepted ping", "rejected usermove", "ping 3", "new", "force",
         "name Opponent", "rating 2300 2100", "level 40 5 0", "time 30000", "otim 30000",
         "setboard 8/8/8/8/8/8/8/8 w - -", "setboard 4k3/8/8/8/8/8/8/4K2R w K -", "draw",
         "bd", "Nd2", "result 1-0 {resign}", "quit"]
run = Run(args.binary, "\n".join(lines) + "\n")
check.equal("protocol stdout", run.dialogue(),
            "white:\nfeature done=0 ping=1 setboard=1 name=1\n"
            "feature option=\"MultiPV -spin 1 1 32\"\n"
            "feature option=\"Search -combo *classic /// strong\"\n"
            "feature option=\"UCI_LimitStrength -check 0\"\nfeature option=\"UCI_Elo -spin 2000 600 2000\"\n"
            "feature option=\"Evaluation -combo *network /// classic\"\n"
            "feature option=\"EvalFile -file %s\"\n"
            "feature exclude=1\n"
            "feature smp=1\n"
            "feature memory=1\n"
            "feature myname=\"Brimvaldine 2.16.pl1 KW\" done=1\npong 3\n" % builtin_net_name())
check.true("refused set-up on standard error",
           "Error (executing command failed): setboard 8/8/8/8/8/8/8/8 w - -\n\n" in run.stderr, run.stderr)
check.true("no ambiguity message in xboard mode", "Ambiguous command" not in run.stderr, run.stderr)
check.equal("protocol status", run.status, 0)
msgs = run.log_messages()
for expected in ["Xboard protocol version 2.\n", "No action taken: accepted ping\n",
                 "No action taken: rejected usermove\n", "ping-pong 3\n", "name Opponent\n",
                 "rating 2300 2100\n", "Set up 5 0 match.\n", "Got draw offer. Auto-declined!\n",
                 "Game ended. Opponent (2100) - Brimvaldine 2.16.pl1 KW (2300): result 1-0 {resign}\n"]:
    check.true("logged: " + expected.strip(), expected in msgs, "".join(msgs))

# protover 1 announces nothing.
run = Run(args.binary, "xboard\nprotover 1\nquit\n")
check.equal("protover 1", run.dialogue(), "white:\n")

# The engine's move: thinking lines in interface form, then the move line.
run = Run(args.binary, "xboard\nnew\neasy\nst 1\ne2e4\nquit\n")
out = run.dialogue()
check.true("starts with the xboard reply", out.startswith("white:\n"), out[:50])
body = out[len("white:\n"):].splitlines(keepends=True)
check.true("move line last", len(body) > 0 and re.fullmatch(r"1\. \.\.\. [a-h][1-8][a-h][1-8]  \n", body[-1]),
           "".join(body[-3:]))
post = re.compile(r" [ \d]\d[&.+\-i] [ \-\d]{5}\d [ \d]{3}\d [ \d]{7}\d T\d+ .*\n")
check.true("thinking lines in interface form",
           all(post.fullmatch(line) or line.startswith(" " * 31) for line in body[:-1]) and len(body) > 1,
           "".join(body))
check.equal("engine move status", run.status, 0)
check.equal("engine move stderr", run.stderr, "")

# An illegal move from the interface: only standard error hears of it.
run = Run(args.binary, "xboard\nforce\ne2e5\ne2e4\nquit\n")
check.equal("illegal move stdout", run.dialogue(), "white:\n")
check.equal("illegal move stderr", run.stderr, "Illegal move: e2e5  \n")

# "reset" needs fritz mode.
run = Run(args.binary, "xboard\nreset\nfritz\nreset\nquit\n")
check.equal("reset", run.stderr, "Error (command not legal now): reset\n\n")

check.finish()
