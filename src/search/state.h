// The engine's activity state: what it is doing, the stop flag every search
// node reads, and what arrived from the opponent while it was thinking. The
// search reads and sets these; the front end sets them between searches.
#pragma once

#include <atomic>

#include "board/board.h"

// What the engine is doing; the values are logged and compared, never computed with.
enum class global_search_state_tag : int {
  IDLING = 0,     // waiting for input
  SEARCHING = 1,  // thinking about its own move
  PONDERING = 2,  // thinking on the opponent's time
  ANALYZING = 3,  // analysis mode
};
using enum global_search_state_tag;

// Number of a command that arrived while thinking and must wait until idle; 0 = none.
extern int saved_command;
// The opponent's move as read; from_to 0 = none.
extern move_t user_move;
// The reply the engine expects and ponders on.
extern move_t ponder_move;
