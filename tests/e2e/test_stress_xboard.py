"""A short run of the xboard stress client: a few games of random moves, pings,
take-backs, set-ups and force/go, every engine move checked by the client's own
referee."""

import os
import subprocess
import sys

from brim_driver import arguments

args = arguments()
tools = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
run = subprocess.run([sys.executable, os.path.join(tools, "stress_xboard.py"), "--binary", args.binary,
                      "--games", "4", "--seed", "11"], capture_output=True, text=True, timeout=300)
print(run.stdout[-4000:], run.stderr[-2000:])
sys.exit(0 if run.returncode == 0 and "stress_xboard: seed 11" in run.stdout else 1)
