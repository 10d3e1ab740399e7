/*
 * Checks move ordering as two steps over the shared list brd.move_array: order_moves writes a key
 * beside each generated move, and pick brings the best key of a range to its front. The OrderTest
 * cases set up a position, generate the moves to get the end index, key them, and then look a move
 * up by its squares or pick it. The PickTest cases write records by hand, so they need no
 * position. Both groups work on the same global board, which is why lists are cleared around the
 * handmade records.
 */
#include "search/order.h"

#include <gtest/gtest.h>

#include <string>

#include "board/data.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "search/history.h"
#include "search/thread_state.h"
#include "search/transref.h"
#include "search_fixture.h"

namespace {

using OrderTest = SearchTest;

// Squares are coded with the rank in the high hex digit and the file in the low one, both from 0,
// so 0x43 is d5 and 0x15 is f2.
int index_of(std::int32_t from_to, int end) {
  for (int i = 0; i < end; ++i)
    if (brd.move_array[static_cast<std::size_t>(i)].from_to == from_to) return i;
  return -1;
}

// White: Qd1 can take the undefended knight on d5 (wins), Nc3 can take it too,
// Rh1xh7 loses the rook to the king... the keys only need to follow the exchange values.
constexpr const char* ORDER_POS = "4k3/7r/8/3n4/8/2N5/8/3QK2R w - - 0 1";

TEST_F(OrderTest, TableMoveGetsTheTopKeyEvenWhenItIsACapture) {
  setup(ORDER_POS);
  const int end = generate_moves(brd.turn, 0);
  const std::int32_t qxd5 = make_from_to(0x03, 0x43);
  // A miss returns -1, which the cast to size_t below would turn into a huge index, so the test
  // has to stop here.
  ASSERT_GE(index_of(qxd5, end), 0);
  order_moves(0, end, qxd5, static_cast<std::uint32_t>(TT_LOWER), 3);
  const move_t& m = brd.move_array[static_cast<std::size_t>(index_of(qxd5, end))];
  // As a plain capture this move would get 300 + KEY_CAPTURE_BIAS; the table move's key takes
  // precedence.
  EXPECT_EQ(m.key, KEY_TT_MOVE);
  pick(0, end);
  EXPECT_EQ(brd.move_array[0].from_to, qxd5);
}

TEST_F(OrderTest, QuietTableMoveIsPickedFirst) {
  setup(ORDER_POS);
  const int end = generate_moves(brd.turn, 0);
  const std::int32_t kf2 = make_from_to(0x04, 0x15);
  ASSERT_GE(index_of(kf2, end), 0);
  order_moves(0, end, kf2, static_cast<std::uint32_t>(TT_EXACT), 3);
  pick(0, end);
  EXPECT_EQ(brd.move_array[0].from_to, kf2);
  EXPECT_EQ(brd.move_array[0].key, KEY_TT_MOVE);
}

TEST_F(OrderTest, UpperBoundGivesNoTableMove) {
  setup(ORDER_POS);
  const int end = generate_moves(brd.turn, 0);
  const std::int32_t kf2 = make_from_to(0x04, 0x15);
  // The move is passed exactly as in the test above, but with bound 0 it is keyed like any other
  // quiet move.
  order_moves(0, end, kf2, 0, 3);
  EXPECT_EQ(brd.move_array[static_cast<std::size_t>(index_of(kf2, end))].key, 0);
}

TEST_F(OrderTest, CapturesAreKeyedByExchangeValue) {
  setup(ORDER_POS);
  const int end = generate_moves(brd.turn, 0);
  order_moves(0, end, 0, 0, 3);
  // Knight on d5 undefended: taking it wins 300 with either piece.
  EXPECT_EQ(brd.move_array[static_cast<std::size_t>(index_of(make_from_to(0x03, 0x43), end))].key,
            300 + KEY_CAPTURE_BIAS);
  EXPECT_EQ(brd.move_array[static_cast<std::size_t>(index_of(make_from_to(0x22, 0x43), end))].key,
            300 + KEY_CAPTURE_BIAS);
  // Rxh7 wins a rook, the rook on h7 is undefended.
  EXPECT_EQ(brd.move_array[static_cast<std::size_t>(index_of(make_from_to(0x07, 0x67), end))].key,
            500 + KEY_CAPTURE_BIAS);
  // Quiet moves keep 0.
  EXPECT_EQ(brd.move_array[static_cast<std::size_t>(index_of(make_from_to(0x04, 0x15), end))].key, 0);
}

TEST_F(OrderTest, KillersCountOnlyAboveQuiescence) {
  setup(ORDER_POS);
  const std::int32_t kf2 = make_from_to(0x04, 0x15);
  // Filling the second slot shows that a killer is recognized there too, not just in the first.
  srch->Killer[0][1] = {kf2, 1};
  struct Case {
    int n;
    int options_off;
    std::int32_t key;
  };
  // The same killer counts at n 3, but not at n 0, nor at n 3 with OPT_KILLERS switched off.
  for (const Case c : {Case{3, 0, KEY_KILLER}, Case{0, 0, 0}, Case{3, OPT_KILLERS, 0}}) {
    brd.gameopt.options = OPT_DEFAULT & ~c.options_off & ~OPT_POST;
    // Start each round from a cleared list, so that a key from the round before can't pass for
    // this one's result.
    clear_move_list(0, MOVE_ARRAY_SIZE);
    const int end = generate_moves(brd.turn, 0);
    order_moves(0, end, 0, 0, c.n);
    EXPECT_EQ(brd.move_array[static_cast<std::size_t>(index_of(kf2, end))].key, c.key) << "n " << c.n;
  }
}

TEST_F(OrderTest, MissingTableMoveIsReported) {
  setup(ORDER_POS);
  const int end = generate_moves(brd.turn, 0);
  const std::int32_t absent = make_from_to(0x00, 0x77);  // a1h8: nothing stands on a1
  ::testing::internal::CaptureStdout();
  order_moves(0, end, absent, static_cast<std::uint32_t>(TT_EXACT), 3);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The whole output is compared, so the end index and both hex squares must match and nothing
  // else may be printed.
  EXPECT_EQ(out, "warning: TT move not recognized(ply 0 maxindex:" + std::to_string(end) + " 0x00-0x77\n");
  for (int i = 0; i < end; ++i) EXPECT_NE(brd.move_array[static_cast<std::size_t>(i)].key, KEY_TT_MOVE);
}

TEST(PickTest, EarliestOfEqualKeysWinsAndTheWholeRecordMoves) {
  clear_move_list(0, MOVE_ARRAY_SIZE);
  brd.move_array[0] = {0x0101, 0, 0, 5};
  brd.move_array[1] = {0x0202, SPECIAL_PROMOTION, 0x0200, 80};
  brd.move_array[2] = {0x0303, 0, 0, 80};
  // The keys are 5, 80, 80: index 1 wins the tie and trades places with index 0, leaving 0x0202,
  // 0x0101, 0x0303.
  pick(0, 3);
  EXPECT_EQ(brd.move_array[0].from_to, 0x0202);
  EXPECT_EQ(brd.move_array[0].special, SPECIAL_PROMOTION);
  EXPECT_EQ(brd.move_array[0].cap_pro, 0x0200);
  EXPECT_EQ(brd.move_array[1].from_to, 0x0101);
  EXPECT_EQ(brd.move_array[1].key, 5);
  pick(1, 3);
  EXPECT_EQ(brd.move_array[1].from_to, 0x0303);
}

TEST(PickTest, NothingMovesAtOrBelowTheFloorOrOnAnEmptyRange) {
  clear_move_list(0, MOVE_ARRAY_SIZE);
  brd.move_array[0] = {0x0101, 0, 0, -20000};
  brd.move_array[1] = {0x0202, 0, 0, -30000};
  pick(0, 2);
  EXPECT_EQ(brd.move_array[0].from_to, 0x0101);
  // An empty range, and below one whose start lies past its end, must leave the list alone.
  pick(1, 1);
  pick(2, 1);
  EXPECT_EQ(brd.move_array[1].from_to, 0x0202);
  clear_move_list(0, 2);
}

// The strong search leaves captures out by keying them at or below the floor
// that order.h names: a key one above it still comes forward past them.
TEST(PickTest, TheSharedFloorSeparatesLeftOutKeysFromTheRest) {
  clear_move_list(0, MOVE_ARRAY_SIZE);
  brd.move_array[0] = {0x0101, 0, 0, PICK_FLOOR};
  brd.move_array[1] = {0x0202, 0, 0, PICK_FLOOR - 10000};
  brd.move_array[2] = {0x0303, 0, 0, PICK_FLOOR + 1};
  pick(0, 3);
  EXPECT_EQ(brd.move_array[0].from_to, 0x0303);
  // The first pick swapped the ends, so PICK_FLOOR - 10000 now stands before PICK_FLOOR. The later
  // key is larger but not above the floor, so neither record moves.
  pick(1, 3);
  EXPECT_EQ(brd.move_array[1].from_to, 0x0202);
  EXPECT_EQ(brd.move_array[2].from_to, 0x0101);
  clear_move_list(0, 3);
}

}  // namespace
