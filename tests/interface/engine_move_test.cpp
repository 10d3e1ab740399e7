#include "interface/engine_move.h"

#include <gtest/gtest.h>

#include "../search/search_fixture.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/helpers.h"
#include "board/thread_state.h"
#include "search/mstimer.h"
#include "search/search.h"
#include "search/thread_state.h"
#include "search/transref.h"

namespace {

using EngineMoveTest = SearchTest;

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

move_t squares(int from, int to) { return move_t{make_from_to(from, to), SPECIAL_NONE, 0, 0}; }

// The move both protocols play after the thinking: the line's first move when
// it is legal, else the root's table move when legal, else the first legal
// move. The UCI side used to go straight to the first legal move.
TEST_F(EngineMoveTest, ChoosesTheLineThenTheTableThenTheFirstLegalMove) {
  const move_t e2e4 = squares(0x14, 0x34);
  const move_t g1f3 = squares(0x06, 0x25);
  const move_t e7e5 = squares(0x64, 0x44);  // not White's
  struct {
    const char* what;
    move_t line;
    std::int32_t table;     // 0: no entry
    std::int32_t expected;  // 0: the first legal move
    bool line_is_best;
  } cases[] = {
      {"legal line", e2e4, g1f3.from_to, e2e4.from_to, true},
      {"illegal line, legal table move", e7e5, g1f3.from_to, g1f3.from_to, false},
      {"no line, legal table move", move_t{}, g1f3.from_to, g1f3.from_to, false},
      {"illegal line, illegal table move", e7e5, e7e5.from_to, 0, false},
      {"no line, no table entry", move_t{}, 0, 0, false},
  };
  for (const auto& c : cases) {
    setup(START);
    tt_clear();
    if (c.table != 0) {
      ASSERT_EQ(tt_store(brd.move_flags[0].hash, c.table, 20, 3, TT_LOWER), 2) << c.what;
    }
    clear_pv();
    brd.principal_variation[0][0] = c.line;
    const std::int32_t first = first_legal_move().from_to;
    ASSERT_NE(first, g1f3.from_to);
    engine_move_request request;
    request.think = false;
    const engine_move_found found = find_engine_move(request);
    EXPECT_EQ(found.move.from_to, c.expected != 0 ? c.expected : first) << c.what;
    EXPECT_EQ(found.line_is_best, c.line_is_best) << c.what;
    EXPECT_FALSE(found.searched) << c.what;
    EXPECT_FALSE(found.from_book) << c.what;
    // Choosing plays nothing and leaves the line alone.
    EXPECT_EQ(brd.principal_variation[0][0].from_to, c.line.from_to) << c.what;
    EXPECT_EQ(brd.turn, WHITE) << c.what;
  }
}

// A table move is known by its squares alone: a pawn's step to the last rank
// is completed to the promotion it is generated as.
TEST_F(EngineMoveTest, TableMoveIsCompletedToALegalMove) {
  setup("8/P6k/8/8/8/8/8/K7 w - - 0 1");
  tt_clear();
  ASSERT_EQ(tt_store(brd.move_flags[0].hash, make_from_to(0x60, 0x70), 20, 3, TT_LOWER), 2);
  clear_pv();
  engine_move_request request;
  request.think = false;
  const engine_move_found found = find_engine_move(request);
  EXPECT_EQ(found.move.from_to, make_from_to(0x60, 0x70));
  EXPECT_EQ(found.move.special, SPECIAL_PROMOTION);
  EXPECT_EQ(move_promotion(found.move), QUEEN);
}

// Without a legal move there is none to play; the xboard side still searches
// for its verdict on the position, the UCI side does not.
TEST_F(EngineMoveTest, NoLegalMove) {
  for (const bool search_without_moves : {true, false}) {
    setup("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1");
    engine_move_request request;
    request.depth = 2;
    request.book = false;
    request.search_without_moves = search_without_moves;
    testing::internal::CaptureStdout();
    const engine_move_found found = find_engine_move(request);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(found.move.from_to, 0);
    EXPECT_EQ(found.searched, search_without_moves);
    EXPECT_EQ(srch->global_search_state, IDLING);
  }
}

// A search for the move: its line's first move, legal, with its score.
TEST_F(EngineMoveTest, SearchedMoveHeadsTheLine) {
  setup("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  engine_move_request request;
  request.depth = 3;
  request.book = false;
  testing::internal::CaptureStdout();
  const engine_move_found found = find_engine_move(request);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(found.searched);
  EXPECT_TRUE(found.line_is_best);
  EXPECT_EQ(found.move.from_to, make_from_to(0x03, 0x73));  // Rd8 mate
  EXPECT_EQ(found.move.from_to, brd.principal_variation[0][0].from_to);
  EXPECT_EQ(found.score, MATE_SCORE - 1);
  EXPECT_EQ(srch->global_search_state, IDLING);
}

// The root filter: a book candidate (its squares) allows every promotion on
// them; a move the GUI named allows only its own piece.
TEST_F(EngineMoveTest, RootFilterTellsPromotionsApartWhenExact) {
  setup("8/4P3/8/8/8/k7/8/K7 w - - 0 1");
  move_t knight = squares(0x64, 0x74);
  knight.special = SPECIAL_PROMOTION;
  knight.cap_pro = KNIGHT << 8;
  move_t queen = knight;
  queen.cap_pro = QUEEN << 8;
  restrict_root_moves(&knight, 1, true);
  EXPECT_FALSE(root_move_excluded(knight));
  EXPECT_TRUE(root_move_excluded(queen));
  restrict_root_moves(&knight, 1);
  EXPECT_FALSE(root_move_excluded(knight));
  EXPECT_FALSE(root_move_excluded(queen));
  clear_root_restriction();
}

// The request's root moves are all the search chooses from, also when it is
// stopped before it has a line; the restriction and the goal end with it.
TEST_F(EngineMoveTest, RootMovesAndNodeLimitOfTheRequest) {
  setup("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  const move_t chosen[] = {squares(0x06, 0x05), squares(0x00, 0x01)};  // not the mate a1a8
  for (const std::int64_t nodes : {1, 50, 3000}) {
    tt_clear();
    engine_move_request request;
    request.depth = 20;
    request.book = false;
    request.nodes = nodes;
    request.root_moves = chosen;
    request.root_move_count = 2;
    const engine_move_found found = find_engine_move(request);
    EXPECT_TRUE(found.move.from_to == chosen[0].from_to || found.move.from_to == chosen[1].from_to) << nodes;
    EXPECT_GE(brd.gamestat.evals, nodes);
    EXPECT_LE(brd.gamestat.evals, nodes + 2000) << nodes;
    EXPECT_FALSE(root_move_excluded(squares(0x00, 0x70))) << nodes;
    EXPECT_EQ(search_goal.nodes, 0) << nodes;
  }
  // Without a line: the table's move when it is one of them, else the first.
  srch->abort_search = 0;  // left by the stopped search; the table takes nothing while it is set
  for (const std::int32_t table : {chosen[1].from_to, squares(0x00, 0x70).from_to}) {
    tt_clear();
    ASSERT_EQ(tt_store(brd.move_flags[0].hash, table, 20, 3, TT_LOWER), 2);
    clear_pv();
    brd.principal_variation[0][0] = move_t{};
    engine_move_request request;
    request.think = false;
    request.root_moves = chosen;
    request.root_move_count = 2;
    const engine_move_found found = find_engine_move(request);
    EXPECT_EQ(found.move.from_to, table == chosen[1].from_to ? chosen[1].from_to : chosen[0].from_to);
  }
}

// A mate goal ends the search at the first iteration that finds such a mate.
TEST_F(EngineMoveTest, MateGoalEndsTheSearch) {
  setup("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  engine_move_request request;
  request.depth = 12;
  request.book = false;
  request.mate_moves = 1;
  const engine_move_found found = find_engine_move(request);
  EXPECT_EQ(found.move.from_to, squares(0x00, 0x70).from_to);
  EXPECT_GT(found.score, MATE_BOUND);
  EXPECT_LT(iterations_completed, 12);
  EXPECT_EQ(search_goal.mate_moves, 0);
}

}  // namespace
