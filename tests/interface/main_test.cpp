#include "interface/main.h"

#include <gtest/gtest.h>

#include "../search/search_fixture.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/thread_state.h"
#include "search/iterate.h"
#include "search/transref.h"

namespace {

using ComputerMoveTest = SearchTest;

// With no line of the search's own to play (an interrupted search whose root
// was only ever cut off by table bounds), the engine still moves: the table's
// move when it is legal, else the first legal one. It used to end the program.
TEST_F(ComputerMoveTest, NoLineFromTheSearchStillMoves) {
  struct {
    bool table_move;
    std::int32_t expected;
  } cases[] = {{true, make_from_to(0x06, 0x25)}, {false, 0}};
  for (const auto& c : cases) {
    setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    ASSERT_EQ(init_the_game(the_game), 1);
    tt_clear();
    if (c.table_move) {
      ASSERT_EQ(tt_store(brd.move_flags[0].hash, c.expected, 20, 3, TT_LOWER), 2);
    }
    brd.principal_variation[0][0] = move_t{make_from_to(0x64, 0x44), SPECIAL_NONE, 0, 0};  // e7e5: not White's
    iterate_stats.max_depth_reached = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(computer_move(1), 1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(the_game->current_move, 1U);
    const move_t played = the_game->history[0].m;
    if (c.expected != 0) {
      EXPECT_EQ(played.from_to, c.expected);
    }
    EXPECT_EQ(brd.turn, BLACK);
  }
}

}  // namespace
