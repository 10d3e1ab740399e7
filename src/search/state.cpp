/*
 * Defines the waiting command and moves, one zero-initialised copy for all threads.
 */
#include "search/state.h"

int saved_command = 0;
move_t user_move{};
move_t ponder_move{};
