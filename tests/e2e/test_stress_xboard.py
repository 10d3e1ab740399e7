"""A short run of the xboard stress client: a few games of random moves, pings,
take-backs, set-ups and force/go, every engine move checked by the client's own
referee, and every line shown against it: both searches, up to four lines."""

from brim_driver import arguments, run_stress_client

run_stress_client("stress_xboard", arguments().binary, games=4, searches=("classic", "strong"), multipv=4)
