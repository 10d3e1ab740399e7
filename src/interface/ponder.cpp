// Pondering between moves: the search on the opponent's time about the reply
// the engine expects, and what the input during it leaves to do.
#include <cstdio>

#include "board/data.h"
#include "board/execute.h"
#include "board/thread_state.h"
#include "interface/chessio.h"
#include "interface/commands.h"
#include "interface/input.h"
#include "interface/main.h"
#include "log/logger.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/thread_state.h"

int ponder() {
  ponder_move = brd.principal_variation[0][1];
  saved_command = 0;
  ponder_reply_text = false;
  user_move.from_to = 0;

  if (ponder_move.from_to == 0) return PONDER_NOTHING;
  if (make_root_move(the_game, ponder_move) == 0) return PONDER_NOTHING;

  reset_gamestats();
  timestamp();
  iterate(brd.gameopt.maxdepth, PONDERING);

  // The input handler saw the expected move: the search ran on as our own.
  if (srch->global_search_state != PONDERING) return PONDER_HIT;

  unmake_root_move(the_game, nullptr);
  srch->global_search_state = IDLING;

  if (ponder_reply_text) {
    if (take_ponder_reply_text(user_move) == 0) return PONDER_NOTHING;
    return PONDER_OTHER_MOVE;
  }

  if (saved_command != 0) {
    do_command(saved_command, nullptr);
    if (saved_command == CMD_NEW) {
      saved_command = 0;
      return PONDER_NEW_OR_ILLEGAL;
    }
    if (saved_command == CMD_GO) {
      if (user_move.from_to != 0) err_msg("warning: both move and go received during pondering.\n");
      saved_command = 0;
      return PONDER_GO;
    }
    saved_command = 0;
  }

  if (user_move.from_to == 0) return PONDER_NOTHING;

  if (user_move.special == SPECIAL_CASTLING) correct_castling_reply(user_move);

  if (verify_move(user_move, 0, brd.turn) != 0) return PONDER_OTHER_MOVE;

  fprint_illegal_move(stderr, user_move, " (while pondering)");
  return PONDER_NEW_OR_ILLEGAL;
}
