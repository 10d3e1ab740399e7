"""A short run of the UCI stress client: a few games of random moves, take-backs
by position, every kind of go, stop, ponder with ponderhit or stop and isready
at random moments, every bestmove checked by the client's own referee, and
every line shown against it: both searches, up to four lines."""

from brim_driver import arguments, run_stress_client

run_stress_client("stress_uci", arguments().binary, games=3, searches=("classic", "strong"), multipv=4)
