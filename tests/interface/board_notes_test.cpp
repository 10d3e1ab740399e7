// The board's hooks as the front end installs them: the notes it prints for
// the board, the state it clears on a new position, and the draws it announces.
#include "interface/board_notes.h"

#include <gtest/gtest.h>

#include "../board/board_fixture.h"
#include "board/execute.h"
#include "board/helpers.h"
#include "board/repeat.h"
#include "board/thread_state.h"

namespace {

using namespace board_test;

move_t coordinate(const char* t) {
  return move_t{make_from_to((t[0] - 'a') + 16 * (t[1] - '1'), (t[2] - 'a') + 16 * (t[3] - '1')), 0, 0, 0};
}

void play_in_game(const char* t) {
  move_t m = coordinate(t);
  ASSERT_EQ(make_root_move(the_game, m), 1) << t;
}

// In the game the FEN's clock goes on counting: the next reversible move
// reaches the fifty-move rule, a capture starts the count again.
TEST(GameDraw, HalfMoveClockOfTheFenInTheGame) {
  init_engine();
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/p7/R3K3 w - - 99 80"));
  testing::internal::CaptureStdout();
  play_in_game("e1d1");
  EXPECT_EQ(brd.move_flags[0].reverse_cnt, 100);
  EXPECT_EQ(game_draw(brd.move_flags[0].hash), 50);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "50 move rule\n");
  ASSERT_EQ(unmake_root_move(the_game), 1);
  EXPECT_EQ(brd.move_flags[0].reverse_cnt, 99);
  play_in_game("a1a2");
  EXPECT_EQ(brd.move_flags[0].reverse_cnt, 0);
  EXPECT_EQ(game_draw(brd.move_flags[0].hash), 0);
}

TEST(GameDraw, FiftyMoveRuleInTheGame) {
  init_engine();
  ASSERT_TRUE(setup_board(nullptr));
  brd.move_flags[0].reverse_cnt = 100;
  testing::internal::CaptureStdout();
  EXPECT_EQ(game_draw(brd.move_flags[0].hash), 50);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "50 move rule\n");
}

}  // namespace
