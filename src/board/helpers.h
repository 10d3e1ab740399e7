// Move-list helpers, a from-scratch material scan and the debug invariant checker.
#pragma once

#include <cstdint>
#include <string>

#include "board/board.h"

// What one piece adds to a material signature: pawns in centipawns in the top
// half, then a count each of queens, rooks, bishops and knights; kings nothing.
constexpr std::uint32_t material_amount(int p) {
  switch (p) {
    case PAWN: return 0x640000U;
    case QUEEN: return 0x1000U;
    case ROOK: return 0x100U;
    case BISHOP: return 0x10U;
    case KNIGHT: return 1U;
    default: return 0U;
  }
}

// Number of moves from index up to the first empty record (or the end of move_array).
int move_list_length(int index);
// Index of the first move in [index1, index2) with this from_to, or -1.
int find_move(std::int32_t from_to, int index1, int index2);
// Material signatures of the current board, computed from PList.
void scan_material(std::uint32_t& w_material, std::uint32_t& b_material);
// The first legal move of the side to move at the root; empty when there is none.
move_t first_legal_move();
// The number of legal moves of the side to move at the root.
int legal_move_count();
// Whether the side to move at ply (current_ply) is checkmated: a mate made
// on the hundredth reversible ply beats the fifty-move draw. move_array from
// index on is scratch and is cleared again.
bool mated_at(unsigned ply, int index);
// Leaf count of all legal move sequences of length depth from the current position.
std::uint64_t perft(int depth, int index);
// 1 when BOARD, PList, the counters, the king squares, the material and both
// signatures of move_flags[current_ply] agree with a from-scratch computation;
// otherwise 0 with the first disagreement described in why (when given).
int check_board(std::string* why = nullptr);
