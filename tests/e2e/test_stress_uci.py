"""A short run of the UCI stress client: a few games of random moves, take-backs
by position, every kind of go, stop, ponder with ponderhit or stop and isready
at random moments, every bestmove checked by the client's own referee."""

from brim_driver import arguments, run_stress_client

run_stress_client("stress_uci", arguments().binary, games=3)
