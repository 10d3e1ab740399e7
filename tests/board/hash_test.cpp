// Keys and signatures: they must come out exactly, since book files store them.
#include <gtest/gtest.h>

#include "board/execute.h"
#include "board/hash.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "board_fixture.h"

namespace {

using namespace board_test;

TEST(Hash, KnownKeysAndStartSignatures) {
  init_engine();
  // The first key holds the generator's first two results.
  EXPECT_EQ(hash_array64[0][0][0], (position_hash_t{0x039B11BF, 0x4890D6A4}));
  // init_engine draws 3072 numbers; the side-to-move key is one of them.
  EXPECT_EQ(hash_array64[0][0][HASH_TURN_CELL], (position_hash_t{0xD721044C, 0xD1FC122D}));
  ASSERT_TRUE(setup_board(nullptr));
  EXPECT_EQ(brd.move_flags[0].hash, (position_hash_t{0xC7840360, 0x1AFCCEB9}));
  EXPECT_EQ(brd.move_flags[0].phash, (position_hash_t{0xB9A3F74E, 0xD229D360}));
}

// Book files hold signatures: keys drawn a second time in one process (a
// second test, a reset) must be the keys of the first draw.
TEST(Hash, DrawnAgainTheKeysAreTheSame) {
  init_hash();
  const hash_key_table_t first = hash_array64;
  init_hash();
  EXPECT_TRUE(hash_array64 == first);
  EXPECT_EQ(hash_array64[0][0][0], (position_hash_t{0x039B11BF, 0x4890D6A4}));
}

TEST(Hash, SideToMoveDiffersByTheTurnKey) {
  init_engine();
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/8/4K2R w K - 0 1"));
  const position_hash_t w = brd.move_flags[0].hash;
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/8/4K2R b K - 0 1"));
  const position_hash_t b = brd.move_flags[0].hash;
  const position_hash_t k = hash_array64[0][0][HASH_TURN_CELL];
  EXPECT_EQ(w.part_one ^ b.part_one, k.part_one);
  EXPECT_EQ(w.part_two ^ b.part_two, k.part_two);
}

// Plays coordinate moves from the current position at successive plies.
void play(const std::vector<std::string>& moves) {
  for (const auto& t : moves) {
    move_t m{};
    m.from_to = make_from_to((t[0] - 'a') + 16 * (t[1] - '1'), (t[2] - 'a') + 16 * (t[3] - '1'));
    const int end = generate_moves(brd.turn, 0);
    const int i = find_move(m.from_to, 0, end);
    ASSERT_GE(i, 0) << t;
    m = brd.move_array[static_cast<std::size_t>(i)];
    clear_move_list(0, end);
    ASSERT_EQ(make_move(m, brd.current_ply), 1) << t;
    ++brd.current_ply;
    brd.turn = opponent(brd.turn);
    ASSERT_EQ(board_ok(), "") << "after " << t;
  }
}

TEST(Hash, TranspositionsMeetAndEnPassantKeyLastsOneMove) {
  init_engine();
  ASSERT_TRUE(setup_board(nullptr));
  play({"g1f3", "g8f6", "b1c3", "b8c6"});
  const position_hash_t a = brd.move_flags[brd.current_ply].hash;
  ASSERT_TRUE(setup_board(nullptr));
  play({"b1c3", "b8c6", "g1f3", "g8f6"});
  EXPECT_EQ(brd.move_flags[brd.current_ply].hash, a);

  // A double push sets the e.p. key even with no pawn to take; the next move drops it.
  ASSERT_TRUE(setup_board(nullptr));
  play({"e2e4"});
  EXPECT_EQ(brd.move_flags[brd.current_ply].e_p_square, 0x24);
  play({"g8f6"});
  EXPECT_EQ(brd.move_flags[brd.current_ply].e_p_square, 0);
  ASSERT_TRUE(setup_board(nullptr));
  play({"g1f3", "g8f6", "e2e4"});
  const position_hash_t with_ep = brd.move_flags[brd.current_ply].hash;
  ASSERT_TRUE(set_position("rnbqkb1r/pppppppp/5n2/8/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 0 2"));
  EXPECT_NE(brd.move_flags[0].hash, with_ep);
  ASSERT_TRUE(set_position("rnbqkb1r/pppppppp/5n2/8/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq e3 0 2"));
  EXPECT_EQ(brd.move_flags[0].hash, with_ep);
}

}  // namespace
