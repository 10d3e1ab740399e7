// The static evaluation: material, pawn structure, pieces, kings, and the
// knowledge of endgames and bare-piece mates. Every function returns its score
// in centipawns from the side to move's point of view, except eval_pawns, which
// counts from White's.
#pragma once

#include <cstdint>

// The evaluation of the current position (move_flags[current_ply]). alpha and beta
// only steer the lazy exit: a value returned by it always lies outside the window.
int evaluate(int alpha, int beta);

// The pawn structure from White's point of view, from the pawn table when it can.
// weak_passed: weak and passed file masks (White weak 0..7, Black weak 8..15,
// White passed 16..23, Black passed 24..31); pw_ho / pb_ho: files on which White /
// Black has a pawn. All three are written on every call.
int eval_pawns(std::uint32_t& weak_passed, std::uint8_t& pw_ho, std::uint8_t& pb_ho);

// Called by evaluate in ENDGAME and PAWNLESS, after it has stored both 7-bit indexes.
int evaluate_endgame(int alpha, int beta);
// No pawns on the board; wpi / bpi are White's and Black's piece material.
int evaluate_mate(int wpi, int bpi);
// King, knight and bishop against king: (705, 0) when White mates, (0, 705) for Black.
int evaluate_bn_mate(int wpi, int bpi);
