// The full-width alpha-beta search of one node, its poll of the clock and the
// input, and the list of root moves a search may be restricted to.
#pragma once

#include <array>

#include "board/board.h"

// Iterations the running iterative deepening has finished; the clock stops the
// engine's own search only once there is a move to play.
extern int iterations_completed;
// Iterations finished with all their lines (the MultiPV passes too).
extern int depths_completed;

// Fail-hard value of the position at current_ply from the side to move's view;
// n is the remaining depth, index the first free entry of move_array.
int search(int alpha, int beta, int n, int index);

// Looks at the clock and the input; a node search calls it once the evaluation
// count has passed game_time.next_time_check.
void poll_clock_and_input();

// While the engine ponders or analyses only the input ends the search, and asking
// the system at every node took about 40 % of the time: every this many nodes
// ask, a fraction of a millisecond apart.
constexpr int IDLE_POLL_NODES = 64;

// The root moves the search may choose from: a plain list the search owns and
// reads at its root. Whoever starts a search may fill it for that search (the
// book's candidates when it plays the best book line after a search, UCI's
// "go searchmoves") and empties it afterwards; count 0: every move. exact: a
// promotion is allowed only as the piece its move names; otherwise any
// promotion on those squares is.
constexpr int MAX_ROOT_MOVES = 256;
struct root_move_set {
  std::array<move_t, MAX_ROOT_MOVES> moves{};
  int count = 0;
  bool exact = false;
};
extern root_move_set root_moves;
// Fills root_moves with the first MAX_ROOT_MOVES of moves.
void restrict_root_moves(const move_t* moves, int n, bool exact = false);
void clear_root_restriction();
// True when a restriction is set.
bool root_restriction_set();
// True when a restriction is set and m is not among its moves.
bool root_move_excluded(const move_t& m);
