#include "interface/engine_move.h"

#include <algorithm>

#include "board/data.h"
#include "board/execute.h"
#include "board/helpers.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "log/logger.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/thread_state.h"
#include "search/transref.h"

namespace {

// Deep enough for a reply to ponder on.
constexpr int FORCED_MOVE_DEPTH = 2;

// A search cut short before it had a line of its own (only table bounds at the
// root) still has to move while there is a legal move.
move_t substitute_root_move() {
  const move_t m = table_root_move();
  return m.from_to != 0 ? m : first_legal_move();
}

// The book's move at the head of the principal variation, alone there.
bool move_from_book() {
  if (book() == 0) return false;
  move_t m = brd.principal_variation[0][0];
  if (!complete_root_move(m)) {
    log_msg("engine_move: the book offered a move that is not legal here.\n");
    return false;
  }
  brd.principal_variation[0][0] = m;
  brd.principal_variation[0][1] = move_t{};
  return true;
}

// One of the request's root moves, when it names some.
bool among_root_moves(const engine_move_request& request, const move_t& m) {
  for (int i = 0; i < request.root_move_count; ++i) {
    const move_t& r = request.root_moves[i];
    if (r.from_to == m.from_to && move_promotion(r) == move_promotion(m)) return true;
  }
  return request.root_move_count == 0;
}

// The fallback of a search restricted to the request's root moves: the table's
// move when it is one of them, else the first of them.
move_t substitute_from_root_moves(const engine_move_request& request) {
  const move_t m = table_root_move();
  return m.from_to != 0 && among_root_moves(request, m) ? m : request.root_moves[0];
}

void think(const engine_move_request& request, engine_move_found& found) {
  reset_gamestats();
  timestamp();
  search_goal = search_goal_tag{request.nodes, request.mate_moves};
  const bool chosen_moves = request.root_move_count > 0;
  if (chosen_moves) restrict_root_moves(request.root_moves, request.root_move_count, true);
  if (request.search_without_moves || first_legal_move().from_to != 0) {
    found.from_book = request.book && !chosen_moves && move_from_book();
    if (!found.from_book) {
      const bool limited = strength_limited && request.play;
      // A level has nothing to choose and nothing to think about with one
      // legal move: it answers at once, with the line and reply of a short
      // search, as the search at full strength gives them.
      const bool forced = limited && request.state == SEARCHING && legal_move_count() == 1;
      if (limited) strength_begin(request.nodes);
      found.score = iterate(forced ? std::min(request.depth, FORCED_MOVE_DEPTH) : request.depth, request.state);
      found.searched = true;
      if (limited) {
        found.score = strength_choose(found.score);
        if (srch->global_search_state == SEARCHING && request.state == SEARCHING) strength_pace();
        strength_end();
      }
    }
  }
  // The restriction (the book's best-line strategy, the chosen moves) and the
  // goal hold for this search only.
  clear_root_restriction();
  search_goal = search_goal_tag{};
}

}  // namespace

move_t table_root_move() {
  std::int32_t from_to = 0;
  int score = 0, height = -1, flag = 0;
  move_t m{};
  if (tt_retrieve(brd.move_flags[0].hash, from_to, score, height, flag) == 1 && from_to != 0) {
    m.from_to = from_to;
    if (!complete_root_move(m)) m = move_t{};
  }
  return m;
}

bool complete_root_move(move_t& m) { return m.from_to != 0 && verify_move(m, 0, brd.turn) != 0; }

engine_move_found find_engine_move(const engine_move_request& request) {
  engine_move_found found;
  if (request.think) think(request, found);
  srch->global_search_state = IDLING;
  found.move = brd.principal_variation[0][0];
  found.line_is_best = complete_root_move(found.move) && among_root_moves(request, found.move);
  if (!found.line_is_best) {
    found.move = request.root_move_count > 0 ? substitute_from_root_moves(request) : substitute_root_move();
    if (found.move.from_to != 0) {
      log_msg("engine_move: no move from the search; playing the table's or the first legal move.\n");
    }
  }
  return found;
}
