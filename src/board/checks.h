// Whether a move gives check, told before it is made.
#pragma once

#include "board/board.h"

// Whether the quiet move m of turn, not yet made in the position of
// move_flags[current_ply], checks the enemy king: directly or by uncovering a
// slider. A rook's check by castling goes unseen: the search asks only to spare
// checks from being pruned unmade.
bool quiet_move_gives_check(const move_t& m);
