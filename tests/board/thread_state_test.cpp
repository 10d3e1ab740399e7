// A thread's board state started from another thread's root.
#include <gtest/gtest.h>

#include <cstddef>
#include <thread>

#include "board/execute.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "board_fixture.h"

namespace {

using namespace board_test;

// Where p points: its index in s's piece list, or -1 outside it.
std::ptrdiff_t index_in(const board_state& s, const plistentry_t* p) {
  if (p < s.PList.data() || p >= s.PList.data() + s.PList.size()) return -1;
  return p - s.PList.data();
}

// A helper copies the root after a capture: its board and the root's per-ply
// record must point into its own piece list, at the same entries, or its
// unmaking and captures would write into the other thread's position.
TEST(ThreadState, AdoptedRootPointsIntoItsOwnPieceList) {
  init_engine();
  ASSERT_TRUE(set_position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
  // e5xf7 as generated, with its captured piece; made at ply 0 and left there,
  // so that the root's record holds a pointer to the taken pawn's entry.
  const int generated = generate_moves(brd.turn, 0);
  move_t capture{};
  for (int i = 0; i < generated; ++i)
    if (brd.move_array[static_cast<std::size_t>(i)].from_to == make_from_to(0x44, 0x65))
      capture = brd.move_array[static_cast<std::size_t>(i)];
  ASSERT_NE(move_captured(capture), 0);
  ASSERT_EQ(make_move(capture, 0), 1);
  const board_state& root = brd;
  ASSERT_GE(index_in(root, root.move_flags[0].just_deleted_entry), 0);
  const int root_moves = generate_moves(root.turn, 0);

  std::thread helper([&root, root_moves] {
    adopt_board(root);
    EXPECT_EQ(brd.turn, root.turn);
    EXPECT_EQ(brd.current_ply, root.current_ply);
    EXPECT_EQ(brd.move_flags[0].hash, root.move_flags[0].hash);
    EXPECT_EQ(brd.repetition_head_w, root.repetition_head_w);
    EXPECT_EQ(brd.repetition_head_b, root.repetition_head_b);
    for (std::size_t s = 0; s < brd.BOARD.size(); ++s) {
      if (root.BOARD[s] == nullptr) {
        EXPECT_EQ(brd.BOARD[s], nullptr) << s;
        continue;
      }
      EXPECT_EQ(index_in(brd, brd.BOARD[s]), index_in(root, root.BOARD[s])) << s;
      EXPECT_EQ(*brd.BOARD[s], *root.BOARD[s]) << s;
    }
    EXPECT_EQ(index_in(brd, brd.move_flags[0].just_deleted_entry),
              index_in(root, root.move_flags[0].just_deleted_entry));
    EXPECT_EQ(brd.gamestat.evals, 0);
    // It plays on from there as the root's own thread would.
    EXPECT_EQ(generate_moves(brd.turn, 0), root_moves);
  });
  helper.join();
}

}  // namespace
