// The front end's side of the board's hooks: it prints the board's notes and
// clears the search's and the evaluation's state when a new position is set
// up; and it announces the draws the board finds in the game.
#pragma once

#include "board/board.h"

// Installs the handlers in the board (board/hooks.h).
void install_front_end_board_hooks();
// draw_by_repetition of the game position, with "50 move rule" printed when
// that is the draw.
int game_draw(const position_hash_t& hash_value);
