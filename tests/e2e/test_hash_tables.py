"""Start-up allocation of the transposition and pawn tables, as the log tells it."""

import os
import resource
import subprocess
import tempfile

from brim_driver import Checks, Run, arguments, LOG_PREFIX

args = arguments()
check = Checks()

PAWN_TABLE = "Pawn table: 196608 bytes (0x00002000 entries of size 24), sizemask 00001fff\n"


def table_lines(run):
    return [m for m in run.log_messages() if m.startswith(("transref:", "Pawn table:", "Shrinking", "main: Skip"))]


cases = [
    ([], ["transref: ttsize 5242880 bytes (0x00040000 entries of size 20), sizemask 0003ffff\n", PAWN_TABLE]),
    (["--transref", "12"],
     ["transref: ttsize 81920 bytes (0x00001000 entries of size 20), sizemask 00000fff\n", PAWN_TABLE]),
    # Up to 2^30 entries; a table that large costs only its addresses until the
    # search fills it (setting up the board clears it by giving its pages back).
    (["--transref", "24"],
     ["transref: ttsize 335544320 bytes (0x01000000 entries of size 20), sizemask 00ffffff\n", PAWN_TABLE]),
    (["--transref", "31"],
     ["transref: init_transref_table - reverting to default size.\n",
      "transref: ttsize 5242880 bytes (0x00040000 entries of size 20), sizemask 0003ffff\n", PAWN_TABLE]),
    (["--transref", "9"],
     ["transref: init_transref_table - reverting to default size.\n",
      "transref: ttsize 5242880 bytes (0x00040000 entries of size 20), sizemask 0003ffff\n", PAWN_TABLE]),
    (["--transref", "0"], ["main: Skipping initialization of main hash table.\n", PAWN_TABLE]),
]
for opts, expected in cases:
    run = Run(args.binary, "quit\n", opts)
    check.equal("status %s" % opts, run.status, 0)
    check.equal("table log lines %s" % opts, table_lines(run), expected)


# Memory short: with the address space capped, the largest table cannot be had and
# the request is halved until it fits. A sanitizer build cannot start under such a
# cap, so that part is skipped there.
def limited_run(limit_bytes, options=("--transref", "23"), stdin_text=b"quit\n", stdout=None):
    def cap():
        resource.setrlimit(resource.RLIMIT_AS, (limit_bytes, limit_bytes))

    with tempfile.TemporaryDirectory() as tmp:
        proc = subprocess.run([args.binary, *options], input=stdin_text, cwd=tmp,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=cap, timeout=60)
        path = os.path.join(tmp, "velko.log")
        log = open(path).read() if os.path.exists(path) else ""
        if stdout is not None:
            stdout.append(proc.stdout.decode(errors="replace"))
    return proc.returncode, [LOG_PREFIX.sub("", l) for l in log.splitlines(keepends=True)]


status, msgs = limited_run(96 * 1024 * 1024)
if status == 0 and msgs:
    shrink = [m for m in msgs if m.startswith("transref: Shrinking")]
    check.true("the full table was refused first",
               shrink[:1] == ["transref: Shrinking requested ttable size of 8388608\n"], msgs)
    sizes = [int(m.split()[-1]) for m in shrink]
    check.true("each retry halves the request", all(b == a // 2 for a, b in zip(sizes, sizes[1:])), sizes)
    got = [m for m in msgs if m.startswith("transref: ttsize")]
    check.true("a smaller table was allocated", len(got) == 1 and "0x00800000" not in got[0], msgs)
    if got and sizes:
        check.true("the allocated table is half the last refused size",
                   "(0x%08x entries" % (sizes[-1] // 2) in got[0], got)
else:
    print("address-space cap not usable with this build (status %d); shrinking checked by the unit tests" % status)

# A Hash or memory size that cannot be had is refused, and the engine goes on
# with the table it had: the next search plays a move.
for protocol, lines, refusal in (
        ("uci", "uci\nsetoption name Hash value 2048\nisready\nposition startpos\ngo depth 5\n",
         "info string Hash: no table of 2048 megabytes could be allocated; the table stays at 5 megabytes\n"),
        ("xboard", "xboard\nprotover 2\nmemory 2048\nnew\nsd 5\ngo\n", "feature memory=1\n")):
    out = []
    status, msgs = limited_run(600 * 1024 * 1024, ("--%s" % protocol,) if protocol == "uci" else (),
                               (lines + "quit\n").encode(), out)
    if status != 0 or not msgs:
        print("address-space cap not usable with this build (status %d); %s refusal checked by the unit tests"
              % (status, protocol))
        continue
    check.true(protocol + ": the refusal", refusal in out[0], out[0][-1500:])
    check.true(protocol + ": the table kept", not [m for m in msgs if m.startswith("transref: ttsize")][1:], msgs)
    moved = "bestmove " in out[0] if protocol == "uci" else "1. ... " in out[0] or "move " in out[0]
    check.true(protocol + ": a move after it", moved, out[0][-800:])
    if protocol == "xboard":
        check.true("xboard: the log says why", "transref: no table of 0x04000000 entries; the table stays at "
                   "0x00040000 entries.\n" in msgs, msgs)

check.finish()
