"""Command-line options: their log lines, the faults and the help texts."""

from brim_driver import BANNER, NO_BOOK_STDERR, Checks, Run, arguments

args = arguments()
check = Checks()


def not_understood(binary):
    # Start-up goes on after the complaint, and looks for its book.
    return ("\nI couldn't fully understand the options.\nType \"quit\" and try \"%s --help\".\n\n" % binary
            + NO_BOOK_STDERR)


# Long options without a short letter log their index and argument.
run = Run(args.binary, "quit\n", ["--time", "2.5", "--max", "7", "--nokiller", "-p"])
check.equal("options status", run.status, 0)
check.equal("options stderr", run.stderr, "")
msgs = run.log_messages()
expected = ["readopt: read_options() 3 long option time\n", " with arg 2.5\n", "Time per move: 2 s.\n",
            "readopt: read_options() 2 long option maxdepth\n", " with arg 7\n", "setting maxdepth to 7\n",
            "readopt: read_options() 8 long option nokiller\n", "No killers.\n", "No pondering allowed\n"]
check.equal("option log lines", msgs[1:1 + len(expected)], expected)

run = Run(args.binary, "quit\n", ["--time", "0.05"])
check.true("a twentieth of a second logs 0 s", "Time per move: 0 s.\n" in run.log_messages())

# "--n" is ambiguous; "-z" stops the reading before later options.
run = Run(args.binary, "quit\n", ["--n"])
check.true("ambiguous --n reported by the parser", "--n" in run.stderr and "ambiguous" in run.stderr, run.stderr)
check.true("ambiguous --n not understood", run.stderr.endswith(not_understood(args.binary)), run.stderr)
check.equal("ambiguous --n status", run.status, 0)

run = Run(args.binary, "quit\n", ["-z", "--nokiller", "--time", "3"])
check.true("-z reported", "invalid option" in run.stderr and run.stderr.endswith(not_understood(args.binary)),
           run.stderr)
check.true("options after -z are not read",
           all("killers" not in m and "Time per move" not in m for m in run.log_messages()))

run = Run(args.binary, "quit\n", ["one", "two"])
check.equal("stray words", run.stderr, "non-option ARGV-elements: \none \ntwo \n" + not_understood(args.binary))

run = Run(args.binary, "quit\n", ["--maxdepth"])
check.true("missing argument", "requires an argument" in run.stderr, run.stderr)

# Without a transposition table.
run = Run(args.binary, "quit\n", ["--transref", "0"])
msgs = run.log_messages()
check.true("no table logged", "No transposition table.\n" in msgs and
           "main: Skipping initialization of main hash table.\n" in msgs, "".join(msgs))

# A test mode without a test file ends the program before any game is set up.
run = Run(args.binary, "quit\n", ["-t", "see"])
check.equal("test without file status", run.status, 1)
check.equal("test without file stderr", run.stderr,
            "\nYou need to specify a test file or use \"bench\". Exiting.\n\n")
check.true("test without file: no prompt", "white:" not in run.dialogue(), run.stdout)

# Help and version end the program after the banner.
run = Run(args.binary, "", ["-h"])
check.equal("help status", run.status, 0)
check.true("help text", run.stdout.startswith(BANNER + "Usage: %s [options]\nOptions:\n" % args.binary) and
           run.stdout.endswith("(options may be abbreviated as long as uniquely identified)\n"), run.stdout[:300])
run = Run(args.binary, "", ["--vers"])
check.equal("version status", run.status, 0)
check.true("licence", run.stdout.startswith(BANNER) and "WARRANTY" in run.stdout, run.stdout)

check.finish()
