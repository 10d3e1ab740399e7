// What one search thread owns of the evaluation: its pawn table, the largest
// positional score the lazy evaluation allows for, and the material
// signatures the endgame code reads back. Each thread reaches its own through evs.
#pragma once

#include <cstdint>

#include "eval/pawntable.h"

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
};

// The calling thread's evaluation state (search/record.h owns the records).
extern constinit thread_local eval_state* evs;
