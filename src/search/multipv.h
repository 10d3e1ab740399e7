// Several best lines at once (MultiPV) and the root moves an analysis leaves
// out. Each iteration searches its first line as the single-line search does,
// then the best line among the root moves not shown yet, and so on; the lines
// of one depth are reported together, best first.
#pragma once

#include <array>

#include "board/board.h"
#include "board/chess.h"
#include "search/state.h"

constexpr int MULTIPV_MIN = 1;
constexpr int MULTIPV_MAX = 32;

// Lines a search reports; 1 is the single-line search, untouched.
extern int multipv_lines;
// Sets multipv_lines; false, with nothing changed, when k is out of range.
bool set_multipv_lines(int k);

// One reported line: the depth its pass finished, the deepest ply it saw, its
// score and its moves, ended by an empty move.
struct pv_line_tag {
  int depth = 0;
  int seldepth = 0;
  int score = 0;
  std::array<move_t, MAX_PV> moves{};
};

// ---------------------------------------------------------- root exclusion
// Two kinds of root moves are left out: those the user excluded in analysis
// (of one root position; a move elsewhere forgets them), and those already
// shown in an earlier line of the running depth.

// False when m is no legal move at the root (then nothing changes); m is
// completed from the legal moves.
bool exclude_root_move(move_t& m);
bool include_root_move(move_t& m);
void exclude_all_root_moves();
void include_all_root_moves();
// Forgets the user's exclusions when the root is no longer their position.
void exclusions_follow_position();
// True while the running search leaves any root move out.
bool multipv_root_restricted();
// True when the running search leaves m out of the root.
bool multipv_root_excluded(const move_t& m);

// ------------------------------------------------------------ the search
// Iterative deepening calls these.

// At the start of a search in state: reads the setting, counts the root moves
// there are to search.
void multipv_begin(global_search_state_tag state);
// True when the root has legal moves but all of them are left out.
bool multipv_nothing_to_search();
// True while single search lines are held back: several lines are reported
// together once their depth is done.
bool multipv_holds_posts();
// The lines after the first of depth (which the search just finished with
// best_score, its line in principal_variation[0]), then their report. Leaves
// the best line in principal_variation[0] and returns its score. A pass cut
// short leaves its slot the line of the depth before.
int multipv_further_lines(int depth, int best_score);
// The lines of the last report, best first (none before the first, and none
// from a single-line search); valid until the next search begins.
int multipv_reported_lines(const pv_line_tag*& lines);
// Forgets the last search's lines, so that lines posted outside a search are
// not held back for a report that will not come (a new game, a fresh state).
void multipv_forget();
