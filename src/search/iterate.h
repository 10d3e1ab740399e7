// Iterative deepening with an aspiration window, and pondering.
#pragma once

#include "interface/main.h"

struct pos_solve_stat_tag;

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

// Results of ponder().
constexpr int PONDER_NOTHING = 0;         // nothing to ponder, or ended without a reply
constexpr int PONDER_NEW_OR_ILLEGAL = 1;  // "new" arrived, or the reply was illegal
constexpr int PONDER_OTHER_MOVE = 2;      // another legal move waits in user_move
constexpr int PONDER_HIT = 3;             // the search went on as our own; result in the PV
constexpr int PONDER_GO = 4;              // "go" arrived

// One root search of depth with the window around guess, and the re-search on
// the side where it failed. state: the kind of search running when it ended
// (the one an abort cut short); saved_move: the move a fail low set out to refute.
// The search the running iterations use (SEARCH_CLASSIC or SEARCH_STRONG).
int running_search_kind();

int aspiration_search(int depth, int guess, local_search_state_tag& state, move_t& saved_move);
// Searches depths 1..depth in state g_state; returns the score for the side to move.
// pss, when not null, collects per-iteration results for the test suites.
int iterate(int depth, global_search_state_tag g_state, pos_solve_stat_tag* pss);
// A castling word is read for the side to move at the node that happened to poll,
// which may be either side; this makes it castling of the side to move at the root.
void correct_castling_reply(move_t& m);
// Thinks on the opponent's time about the expected reply; returns 0..4 (above).
int ponder();
