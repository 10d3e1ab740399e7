// One record per search thread: what a thread owns while it searches. The
// evaluation and search states are in the record and reached through evs and
// srch; the board state is the thread's own brd (board/thread_state.h says why), which
// the record points to. The main thread's record is static; each helper
// allocates its own and binds it when it starts.
#pragma once

#include "board/thread_state.h"
#include "eval/thread_state.h"
#include "search/thread_state.h"

struct search_thread {
  board_state* board = nullptr;  // the owning thread's brd, once bound
  eval_state eval;
  search_state search;
};

// The main thread's record.
extern search_thread main_thread;

// Points the calling thread's evs and srch at t, and t at its board.
void bind_thread(search_thread& t);

// What the calling thread's searches learnt, forgotten as a fresh thread has
// it: killers, history, counter moves, the strong search's stacks, correction
// table and time-manager fields, the lines, the check and exchange caches.
// The position, options, clock record and pawn table are the callers'.
void forget_thread_memory();
