// Start-up, the game loop and the engine's activity state.
#pragma once

#include "board/board.h"

// What the engine is doing; the values are logged and compared, never computed with.
enum class global_search_state_tag : int {
  IDLING = 0,     // waiting for input
  SEARCHING = 1,  // thinking about its own move
  PONDERING = 2,  // thinking on the opponent's time
  ANALYZING = 3,  // analysis mode
};
using enum global_search_state_tag;

extern global_search_state_tag global_search_state;
// Number of a command that arrived while thinking and must wait until idle; 0 = none.
extern int saved_command;
// The opponent's move as read; from_to 0 = none.
extern move_t user_move;
// The reply the engine expects and ponders on.
extern move_t ponder_move;
// Stop flag of every search: non-zero makes every node return at once.
extern int abort_search;

// The real entry point, called from the program's main().
// 0 after a test or benchmark run, -1 when no hash table could be allocated.
int engine_main(int argc, char** argv);
[[noreturn]] void play();
// Plays the opponent's (legal) move at the root and announces a draw.
void opponent_move(move_t& m);
// 1: move played, the game goes on; 0: game over or no move could be played.
int computer_move(int force);
void sig_int(int dummy_arg);
[[noreturn]] void quit();
