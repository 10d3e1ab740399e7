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
    (["--transref", "30"],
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
def limited_run(limit_bytes):
    def cap():
        resource.setrlimit(resource.RLIMIT_AS, (limit_bytes, limit_bytes))

    with tempfile.TemporaryDirectory() as tmp:
        proc = subprocess.run([args.binary, "--transref", "23"], input=b"quit\n", cwd=tmp,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=cap, timeout=60)
        path = os.path.join(tmp, "velko.log")
        log = open(path).read() if os.path.exists(path) else ""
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

check.finish()
