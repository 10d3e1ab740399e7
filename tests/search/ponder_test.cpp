// ponder() on the board of a game: nothing to ponder, the expected reply, another reply.
#include <gtest/gtest.h>

#include <string>

#include "board/data.h"
#include "board/execute.h"
#include "board/thread_state.h"
#include "interface/input.h"
#include "interface/main.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/thread_state.h"
#include "search_fixture.h"

namespace {

class PonderTest : public SearchTest {
 protected:
  // The engine (White) has just played e2e4 and expects e7e5.
  void SetUp() override {
    SearchTest::SetUp();
    setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    input_pending = 0;
    move_t e4{make_from_to(0x14, 0x34), 0, 0, 0};
    ASSERT_EQ(make_root_move(the_game, e4), 1);
    brd.principal_variation[0][0] = e4;
    brd.principal_variation[0][1] = move_t{make_from_to(0x64, 0x44), 0, 0, 0};
    brd.principal_variation[0][2] = move_t{};
  }
};

TEST_F(PonderTest, NothingToPonderOnReturnsAtOnce) {
  for (const std::int32_t reply : {0, make_from_to(0x64, 0x24)}) {  // none; e7e3 is no move
    brd.principal_variation[0][1] = move_t{reply, 0, 0, 0};
    const unsigned before = the_game->current_move;
    EXPECT_EQ(ponder(), PONDER_NOTHING);
    EXPECT_EQ(the_game->current_move, before);
    EXPECT_EQ(brd.gamestat.search_nps, 0);
  }
}

TEST_F(PonderTest, AnotherReplyStopsThePonderingAndWaits) {
  type("d7d5");
  ::testing::internal::CaptureStdout();
  const int result = ponder();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, PONDER_OTHER_MOVE);
  EXPECT_EQ(user_move.from_to, make_from_to(0x63, 0x43));
  EXPECT_EQ(user_move.special, SPECIAL_DOUBLE_PUSH);  // completed by the legality check
  EXPECT_EQ(srch->global_search_state, IDLING);
  EXPECT_EQ(the_game->current_move, 1U);  // the expected reply was taken back
  EXPECT_EQ(brd.turn, BLACK);
}

TEST_F(PonderTest, TheExpectedReplyBecomesOurOwnSearch) {
  srch->game_time.time_per_move = 1;  // a tenth of a second, counted from the start of pondering
  type("e7e5");
  ::testing::internal::CaptureStdout();
  const int result = ponder();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, PONDER_HIT);
  EXPECT_EQ(srch->global_search_state, SEARCHING);
  EXPECT_EQ(the_game->current_move, 2U);  // the reply stays on the board
  EXPECT_EQ(brd.turn, WHITE);
  EXPECT_NE(brd.principal_variation[0][0].from_to, 0);
  EXPECT_NE(out.find("allocated were 10 1/100 s\n"), std::string::npos) << out;
  EXPECT_NE(out.find("due to ponder this is "), std::string::npos) << out;
}

}  // namespace
