// What one search thread owns of the evaluation: its pawn table, the largest
// positional score the lazy evaluation allows for, and the material
// signatures the endgame code reads back. Each thread reaches its own through evs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "board/chess.h"
#include "eval/network_file.h"
#include "eval/pawntable.h"

// The network's accumulators of one thread, per ply of the search (the strong
// search never goes deeper than MAX_PV - 1). What each ply knows besides its
// accumulators: the position they were computed for, and the move that led to
// the ply, noted by the search as it makes the move; a ply's accumulators are
// computed from its parent's when the ply is first evaluated.
constexpr std::size_t NETWORK_PLIES = MAX_PV + 2;

struct network_ply {
  // The signature of the position the accumulators hold, and the network they
  // were computed with (0: none yet).
  std::uint64_t key = 0;
  std::uint32_t generation = 0;
  // The move that led here from the position with signature parent_key to the
  // one with child_key; from_to 0 for a null move.
  std::uint32_t from_to = 0;
  std::uint64_t parent_key = 0;
  std::uint64_t child_key = 0;
  std::uint8_t special = 0;
  std::uint8_t captured = 0;
  std::uint8_t promoted = 0;
  std::uint8_t piece = 0;  // the man on the to-square after the move
  std::uint8_t mover = 0;  // 0 White, 1 Black
};

struct network_stack {
  // Ply p, perspective q (0 White, 1 Black) at (2 p + q) H, for the loaded
  // network's H; room for the largest H a file may have.
  alignas(64) std::array<std::int16_t, NETWORK_PLIES * 2 * NETWORK_MAX_HIDDEN> acc{};
  // Beyond the plies: a position evaluated from scratch.
  alignas(64) std::array<std::int16_t, 2 * NETWORK_MAX_HIDDEN> scratch{};
  std::array<network_ply, NETWORK_PLIES> ply{};
};

struct eval_state {
  // The pawn table: entries depend on the pawns alone; null while there is none.
  table_ptr<ph_entry_t> ptable;
  std::uint32_t ph_sizemask = 0;  // 0 while there is no pawn table
  // Largest positional part of a full evaluation seen since set-up: the lazy margin.
  int max_pos_score = 100;
  // 7-bit mat_dist indexes of both sides at the position being evaluated (-1:
  // none); set by evaluate, read again by evaluate_endgame.
  int wpiece_7sig = -1;
  int bpiece_7sig = -1;
  // The network's accumulators.
  network_stack net{};
};

// The calling thread's evaluation state (search/record.h owns the records).
extern constinit thread_local eval_state* evs;
