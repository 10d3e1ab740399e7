// Pseudo-legal move generation into the shared move stack. Legality is decided
// when a move is made. The order of the moves is fixed: ordering ties depend on it.
#pragma once

#include <cstdint>

#include "board/board.h"

// All moves of ColorToMove from move_array[index]; returns the index after the last.
int generate_moves(unsigned ColorToMove, int index);
// Captures, en-passant captures and promotions (quiet ones included) only.
int generate_captures(unsigned ColorToMove, int index);

int generate_piece_move(unsigned ctm, int index, int piece, int sq);
int generate_piece_captures(unsigned ctm, int index, int piece, int sq);
int generate_pawn_move(unsigned ctm, int index, int sq);
int generate_pawn_captures(unsigned ctm, int index, int sq);
// These two advance index; they return the new index as well.
int generate_e_p(unsigned ctm, int& index, int e_p_sq);
int generate_castling(unsigned ctm, int& index, int c_flags);
