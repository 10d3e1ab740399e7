#include "interface/engine_move.h"

#include "board/data.h"
#include "board/execute.h"
#include "board/helpers.h"
#include "book/book.h"
#include "log/logger.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/search.h"
#include "search/transref.h"

namespace {

// A search cut short before it had a line of its own (only table bounds at the
// root) still has to move while there is a legal move.
move_t substitute_root_move() {
  std::int32_t from_to = 0;
  int score = 0, height = -1, flag = 0;
  if (tt_retrieve(move_flags[0].hash, from_to, score, height, flag) == 1 && from_to != 0) {
    move_t m{from_to, SPECIAL_NONE, 0, 0};
    if (complete_root_move(m)) return m;
  }
  return first_legal_move();
}

// The book's move at the head of the principal variation, alone there.
bool move_from_book() {
  if (book() == 0) return false;
  move_t m = principal_variation[0][0];
  if (!complete_root_move(m)) {
    log_msg("engine_move: the book offered a move that is not legal here.\n");
    return false;
  }
  principal_variation[0][0] = m;
  principal_variation[0][1] = move_t{};
  return true;
}

void think(const engine_move_request& request, engine_move_found& found) {
  reset_gamestats();
  timestamp();
  if (request.search_without_moves || first_legal_move().from_to != 0) {
    found.from_book = request.book && move_from_book();
    if (!found.from_book) {
      found.score = iterate(request.depth, request.state, nullptr);
      found.searched = true;
    }
  }
  // The book's best-line strategy limits this search's root only.
  clear_root_restriction();
}

}  // namespace

bool complete_root_move(move_t& m) { return m.from_to != 0 && verify_move(m, 0, turn) != 0; }

engine_move_found find_engine_move(const engine_move_request& request) {
  engine_move_found found;
  if (request.think) think(request, found);
  global_search_state = IDLING;
  found.move = principal_variation[0][0];
  found.line_is_best = complete_root_move(found.move);
  if (!found.line_is_best) {
    found.move = substitute_root_move();
    if (found.move.from_to != 0) {
      log_msg("engine_move: no move from the search; playing the table's or the first legal move.\n");
    }
  }
  return found;
}
