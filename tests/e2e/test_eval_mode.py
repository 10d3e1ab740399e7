"""The evaluation breakdown "-t eval -f FILE": board, every term, the total."""

import os

from brim_driver import BOARD_RULE, Checks, Run, arguments, diagram_from_fen

args = arguments()
check = Checks()

MIDDLEGAME = "r3k3/1p1R2pp/p4n2/2P5/1PB1P3/5N2/5PP1/3Q2K1 w - -"
ENDING = "8/8/4k3/3p4/3P4/P3K3/P7/8 w - -"
BN_MATE = "8/8/8/8/3KN3/8/8/5B1k b - -"

# Worked out by hand from the terms: see the unit tests for the arithmetic.
expected_blocks = [
    diagram_from_fen(MIDDLEGAME)
    + "Material: 1375 (wpieces: 2125 bpieces: 850 wpawn 500 bpawn 400)\n"
    "static pawn score: 3\n"
    "w advanced weak pawn on b4 [+3]\n"
    "fixed lightly w backward pawn b4 [-5]\n"
    "white passed pawn on e4, bonus 8\n"
    "advanced weak b pawn on b7 [+1]\n"
    "fixed lightly backward b pawn on b7 [-5]\n"
    "white pawn mask 00600000 00120000 00000004 00000000\n"
    "black pawn mask 00000000 00000000 00010000 000000c2\n"
    "half open files w: 76 b: c3\n"
    "*******************\n"
    "Pawn score: 0.13\n"
    "total score after pawn eval: 1388\n"
    "white rook d7 open file bonus 5\n"
    "white rook d7 rook 7th rank bonus 10\n"
    "Bishop bonus (white) 1\n"
    "Knight bonus (white) 3\n"
    "Queen bonus (white) 0\n"
    "Knight bonus (black) 3\n"
    "total score after static piece eval: 1404\n"
    "================\n"
    "total score: 14.16\n\n",
    diagram_from_fen(ENDING)
    + "Endgame_mat: 200 (wpieces: 0 bpieces: 0 wpawn 300 bpawn 100)\n"
    "static pawn score: 0\n"
    "Doubled white pawn on a-file, penalty: 5\n"
    "w pawn on d4 isolated [-10]\n"
    "w pawn on a3 isolated [-10]\n"
    "w isolated pawn half-open a3 [-10]\n"
    "white passed pawn on a3, bonus 4\n"
    "w pawn on a2 isolated [-10]\n"
    "w isolated pawn half-open a2 [-10]\n"
    "white passed pawn on a2, bonus 2\n"
    "black pawn on d5 is isolated [-10]\n"
    "white pawn mask 00010000 00080001 00000000 00000000\n"
    "black pawn mask 00000000 00000000 00000008 00000000\n"
    "half open files w: 09 b: 08\n"
    "*******************\n"
    "Pawn score: -0.39\n"
    "Ending: white king position: 8 \n"
    "black king position: 8\n"
    "Total ending score: 161 (material: 200, position: -39)\n"
    "total score: 1.61\n\n",
    # Black to move: the score is turned to Black's point of view.
    diagram_from_fen(BN_MATE)
    + "Endgame_mat: 705 (wpieces: 705 bpieces: 0 wpawn 0 bpawn 0)\n"
    "Rip-off eval"
    "white will mate (bmat = 0)"
    "white_bishop: 1\n"
    "bn_mater: 715\n"
    "total score: -7.15\n\n",
]

run = Run(args.binary, "", ["-t", "eval", "-f", os.path.abspath(os.path.join(args.fixtures, "eval_positions.epd"))])
check.equal("exit status", run.status, 0)
check.equal("stderr", run.stderr, "")
out = run.dialogue()
start = out.find(BOARD_RULE)
end = out.find("Total test duration: ")
check.true("board and total present", start >= 0 and end > start, out)
check.equal("positions", out[start:end], "".join(expected_blocks))
check.true("no total line for the eval mode", "total positions" not in out, out)
check.true("duration line ends the run", out[end:].endswith("s\n") and out[end:].count("\n") == 1, out[end:])

check.finish()
