// Quiescence search: winning captures below the full-width horizon.
#pragma once

#include "board/chess.h"

// A node needs a principal-variation row for itself and one for its children.
constexpr unsigned LAST_SEARCH_PLY = MAX_PV - 1;
// Room a node keeps free in move_array for its own list (more than any position has).
constexpr int MAX_NODE_MOVES = 256;

// True when a node at current_ply with its moves from index would leave the
// principal-variation rows, the killer rows or the move stack.
bool beyond_search_limits(int index);

// Fail-hard value of the position at current_ply, within [alpha, beta].
// index is the first free entry of move_array.
int quies(int alpha, int beta, int index);
