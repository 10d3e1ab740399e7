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

# "--n" is ambiguous; after "-z" or "--nosuch" the later options still count.
run = Run(args.binary, "quit\n", ["--n"])
check.true("ambiguous --n reported by the parser", "--n" in run.stderr and "ambiguous" in run.stderr, run.stderr)
check.true("ambiguous --n not understood", run.stderr.endswith(not_understood(args.binary)), run.stderr)
check.equal("ambiguous --n status", run.status, 0)

run = Run(args.binary, "quit\n", ["-z", "--nokiller", "--time", "3"])
check.true("-z reported", "invalid option -- 'z'" in run.stderr and run.stderr.endswith(not_understood(args.binary)),
           run.stderr)
check.true("options after -z are read",
           "No killers.\n" in run.log_messages() and "Time per move: 3 s.\n" in run.log_messages(), run.log)

# The strength asked for after an unknown option is the one played at, and
# the option not understood is named.
run = Run(args.binary, "uci\nquit\n", ["--nosuch", "--elo", "1400"])
check.true("--nosuch named", "unrecognized option '--nosuch'" in run.stderr and
           run.stderr.endswith(not_understood(args.binary)), run.stderr)
check.true("--elo after --nosuch read", "setting elo to 1400\n" in run.log_messages(), run.log)
check.true("--elo after --nosuch: UCI_Elo 1400 and limited",
           "option name UCI_LimitStrength type check default true\n" in run.stdout and
           "option name UCI_Elo type spin default 1400 " in run.stdout, run.stdout[-900:])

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
# Every line of the usage text as it was, then one line for each option added
# since (--uci and --search were there already), then the closing line.
USAGE = ("Usage: %s [options]\n"
         "Options:\n"
         "-h | --help                  \t\tThis screen.\n"
         "-v | --version               \t\tProgram version.\n"
         "-p | --ponder                \t\tPermanent brain off.\n"
         "-x | --xboard                \t\tForce XBoard/WinBoard mode.\n"
         "--uci                        \t\tUCI mode from the start.\n"
         "-f | --file <filename>       \t\tRead from epd testfile.\n"
         "--fulleval                   \t\tNo lazy evals.\n"
         "--null                       \t\tNever use null move.\n"
         "--book {on,off,<book_file_name>}\n"
         "-t | --test {solve,see,eval,search,movegen,make} \n"
         "\tIn conjunction with file.\n"
         "--bench                      \t\tSome standard numbers\n"
         "--maxdepth <max_dep>         \t\tMax. full width search depth.\n"
         "--time <max_time>         \t\ttime per move in [1/10s]\n"
         "\n"
         "--nokiller                  \t\t Killers off.\n"
         "--transref <size>         \tmain size 2exp(size), 0 == off\n"
         "--search {classic,strong}    \t\tSearch: classic (default), or strong (reductions, pruning).\n") % args.binary
ADDED = ["--threads <n>", "--multipv <lines>", "--elo <rating>", "--skill <setting>", "--seed <n>",
         "--eval {network,classic}", "--net <file>", "bench [depth]"]
help_text = run.stdout[len(BANNER):]
check.true("help: the lines as they were", help_text.startswith(USAGE), help_text)
added = help_text[len(USAGE):].splitlines()[:-1]
check.equal("help: one line for each added option", [line.split("\t")[0].rstrip() for line in added], ADDED)
check.true("help: the ranges", "--threads <n>                \t\tSearch threads, 1 to " in help_text and
           "Play at that rating, 600 to 2000.\n" in help_text and "strength setting, 0 to 100.\n" in help_text and
           "best lines, 1 to 32 (default 1).\n" in help_text, help_text)
run = Run(args.binary, "", ["--vers"])
check.equal("version status", run.status, 0)
check.true("licence", run.stdout.startswith(BANNER) and "WARRANTY" in run.stdout, run.stdout)

check.finish()
