// The check test for quiet moves not yet made, against making them.
#include "board/checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/helpers.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "board_fixture.h"

namespace {

using namespace board_test;

// The test that lets quiet moves past the late-move count go unmade must see
// every check they give: compared with making each quiet move, in positions
// full of pins, batteries and kings on open lines, and one move on from them.
TEST(Checks, QuietMoveChecksAgreeWithMakingTheMove) {
  init_engine();
  std::vector<std::string> fens = read_fen_file(std::string(BRIM_FIXTURES) + "/board_attacks.epd");
  ASSERT_GT(fens.size(), 30U);
  // A man that steps along the line between its slider and the enemy king,
  // before or after its square, still blocks it.
  fens.push_back("4k3/8/8/8/8/4K3/8/4R3 w - - 0 1");
  fens.push_back("3k4/8/8/8/3P4/8/8/3R2K1 w - - 0 1");
  for (const char* name : {"perftsuite.epd", "double-check.epd", "special.epd"})
    for (const auto& c : read_perft_file(shared_perft(name))) fens.push_back(c.fen);
  long checked = 0, checks = 0;
  const auto compare_quiet_moves = [&](const std::string& where, unsigned ply, int index) {
    const int end = generate_moves(brd.turn, index);
    for (int i = index; i < end; ++i) {
      const move_t m = brd.move_array[static_cast<std::size_t>(i)];
      const bool castling = entry_piece(*brd.BOARD[static_cast<std::size_t>(move_from(m))]) == KING &&
                            (move_to(m) - move_from(m) == 2 || move_from(m) - move_to(m) == 2);
      if (m.cap_pro != 0 || castling) continue;
      const unsigned saved_ply = brd.current_ply;
      brd.current_ply = ply;
      const bool predicted = quiet_move_gives_check(m);
      if (make_move(m, ply) != 0) {
        brd.turn = opponent(brd.turn);
        brd.current_ply = ply + 1;
        const bool actual = king_in_check_at(ply + 1) != 0;
        brd.turn = opponent(brd.turn);
        ASSERT_EQ(predicted, actual) << where << " " << move_text(m);
        ++checked;
        if (actual) ++checks;
      }
      undo_move(m, ply);
      brd.current_ply = saved_ply;
    }
    clear_move_list(index, end);
  };
  for (const auto& fen : fens) {
    ASSERT_TRUE(set_position(fen)) << fen;
    compare_quiet_moves(fen, 0, 0);
    const int end = generate_moves(brd.turn, 0);
    for (int i = 0; i < end; ++i) {
      const move_t m = brd.move_array[static_cast<std::size_t>(i)];
      if (make_move(m, 0) != 0) {
        brd.turn = opponent(brd.turn);
        compare_quiet_moves(fen + " after " + move_text(m), 1, end);
        brd.turn = opponent(brd.turn);
      }
      undo_move(m, 0);
    }
    clear_move_list(0, end);
  }
  EXPECT_GT(checked, 10000);
  EXPECT_GT(checks, 300);
  std::printf("%ld quiet moves compared, %ld of them checks\n", checked, checks);
}

}  // namespace
