// The strong search: a second node search that a user selects instead of the
// classic one. It runs under the same iterative deepening, thinking lines,
// input polling, limits and MultiPV passes; it adds reductions, pruning,
// history ordering and a time manager of its own.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "search/iterate.h"

constexpr int SEARCH_CLASSIC = 0, SEARCH_STRONG = 1;
// Which node search the next iterations use; classic unless the user asked.
extern int search_kind;

// The name of a search kind ("classic", "strong") and back, in any case of the
// letters; -1 for no such name.
const char* search_kind_name(int kind);
int search_kind_of(const char* name);

// Value of the position at current_ply within the window, from the side to
// move's view; n is the remaining depth, index the first free entry of
// move_array. At the root it leaves the line and the thinking lines as the
// classic search does.
int strong_search(int alpha, int beta, int n, int index);

// The classic search selected again, and the strong search's tables cleared.
void reset_strong_search();
// Everything the strong search has learnt in this thread (history, counter
// moves, static value correction, its stacks and time manager) forgotten, as
// in a thread that has not searched yet; the search kind stays.
void strong_forget();
// Before the first iteration of a search: ages the history and the static
// value correction, clears the counter moves and sets up the time manager.
void strong_begin();
// The root search of one iteration with a window around guess that widens on
// each failure; state and saved_move as aspiration_search leaves them.
int strong_aspiration(int depth, int guess, local_search_state_tag& state, move_t& saved_move);
