"""A short run of the UCI stress client: a few games of random moves, take-backs
by position, every kind of go, stop, ponder with ponderhit or stop and isready
at random moments, every bestmove checked by the client's own referee."""

import os
import subprocess
import sys

from brim_driver import arguments

args = arguments()
tools = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
run = subprocess.run([sys.executable, os.path.join(tools, "stress_uci.py"), "--binary", args.binary,
                      "--games", "3", "--seed", "11"], capture_output=True, text=True, timeout=300)
print(run.stdout[-4000:], run.stderr[-2000:])
sys.exit(0 if run.returncode == 0 and "stress_uci: seed 11" in run.stdout else 1)
