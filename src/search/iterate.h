// Iterative deepening with an aspiration window: the iterations of one search
// and what an iteration cut short leaves.
#pragma once

#include "board/board.h"
#include "search/state.h"

struct iterate_stats_tag {
  int max_depth_reached;  // 1 when the last iterate ran every requested iteration
  int reason;             // with max_depth_reached: 30000 mating, -30000 mated, else 0
};

extern iterate_stats_tag iterate_stats;

// The kind of root search an iteration is running.
enum class local_search_state_tag : int {
  REGULAR_SEARCH = 0,
  FAIL_HIGH_SEARCH = 1,
  FAIL_LOW_SEARCH = 2,
};

// Half-width of the aspiration window around the previous iteration's score.
constexpr int ASPIRATION_WINDOW = 40;
// Root windows stay inside this.
constexpr int ROOT_INFINITY = 50000;

// One root search of depth with the window around guess, and the re-search on
// the side where it failed. state: the kind of search running when it ended
// (the one an abort cut short); saved_move: the move a fail low set out to refute.
// The search the running iterations use (SEARCH_CLASSIC or SEARCH_STRONG).
int running_search_kind();

int aspiration_search(int depth, int guess, local_search_state_tag& state, move_t& saved_move);
// Searches depths 1..depth in state g_state; returns the score for the side to
// move. Each finished iteration is handed to search_report.iteration.
int iterate(int depth, global_search_state_tag g_state);
// A castling word is read for the side to move at the node that happened to poll,
// which may be either side; this makes it castling of the side to move at the root.
void correct_castling_reply(move_t& m);
