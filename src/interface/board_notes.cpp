/*
 * Links the board to the rest of the engine: the handlers installed here print its notes and reset
 * killers, game clock and, unless the options keep them, the tables.
 */
#include "interface/board_notes.h"

#include "board/data.h"
#include "board/hooks.h"
#include "board/repeat.h"
#include "board/thread_state.h"
#include "eval/pawntable.h"
#include "interface/chessio.h"
#include "search/history.h"
#include "search/mstimer.h"
#include "search/transref.h"

namespace {

void print_board_note(board_note what, char detail) {
  switch (what) {
    case board_note::unknown_special_move: print_unknown_special_move(); break;
    case board_note::unexpected_fen_char: print_unexpected_fen_char(detail); break;
  }
}

// What the previous position leaves behind outside the board.
void clear_for_new_position() {
  if (!(brd.gameopt.options & OPT_KEEP_TABLES)) {
    // The pawn table is cleared apart from this option, and only the calling thread's, since
    // ph_clear works through evs.
    if (brd.gameopt.options & OPT_TRANSREF) tt_clear();
    ph_clear();
  }
  if (brd.gameopt.options & OPT_KILLERS) reset_killers();
  init_game_time();
}

}  // namespace

void install_front_end_board_hooks() {
  board_hooks_t hooks;
  hooks.note = print_board_note;
  hooks.position_reset = clear_for_new_position;
  install_board_hooks(hooks);
}

int game_draw(const position_hash_t& hash_value) {
  const int draw = draw_by_repetition(hash_value);
  // Other draw results are passed on without a message.
  if (draw == 50) print_fifty_move_rule();
  return draw;
}
