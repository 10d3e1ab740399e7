// The null move's zugzwang guard: which side has a piece besides king and pawns.
#include "board/material.h"

#include <gtest/gtest.h>

#include <string>

#include "board/data.h"
#include "board/execute.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "board_fixture.h"

namespace {

using namespace board_test;

TEST(Material, PiecesBesidesKingAndPawns) {
  struct Case {
    const char* fen;
    bool white, black;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, false},
      {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", false, false},
      {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", true, false},
      {"4kb2/8/8/8/8/8/8/4K3 b - - 0 1", false, true},
      {"3rk3/8/8/8/8/8/8/3QK3 w - - 0 1", true, true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true, true},
  };
  init_engine();
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position(c.fen)) << c.fen;
    EXPECT_EQ(has_pieces(0, WHITE), c.white) << c.fen;
    EXPECT_EQ(has_pieces(0, BLACK), c.black) << c.fen;
  }
}

// Read at the ply asked: the capture of the last piece shows one ply on, and
// the ply before keeps it.
TEST(Material, ReadAtThePlyAsked) {
  init_engine();
  ASSERT_TRUE(set_position("4k3/8/8/8/8/2p5/3N4/4K3 b - - 0 1"));
  const int end = generate_moves(brd.turn, 0);
  bool found = false;
  for (int i = 0; i < end && !found; ++i) {
    const move_t m = brd.move_array[static_cast<std::size_t>(i)];
    if (move_from(m) != 0x22 || move_to(m) != 0x13) continue;
    found = true;
    ASSERT_NE(make_move(m, 0), 0);
    EXPECT_TRUE(has_pieces(0, WHITE));
    EXPECT_FALSE(has_pieces(1, WHITE));
    EXPECT_FALSE(has_pieces(1, BLACK));
    undo_move(m, 0);
  }
  clear_move_list(0, end);
  EXPECT_TRUE(found);
}

}  // namespace
