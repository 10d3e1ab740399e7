// The game invariant: the position reached by any mix of moves, take-backs and
// set-ups agrees with a fresh set-up of the game followed by its moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/execute.h"
#include "board/init.h"
#include "board/repeat.h"
#include "board/thread_state.h"
#include "board_fixture.h"
#include "interface/moveread.h"

namespace {

using namespace board_test;

std::string game_ok() {
  std::string why;
  return check_game(&why) ? std::string() : why;
}

// Plays a coordinate move ("e2e4") in the game; "u" takes one back.
void play(const std::string& word) {
  if (word == "u") {
    unmake_root_move(the_game);
    return;
  }
  move_t m{};
  ASSERT_EQ(parse_move(word.c_str(), m), 1) << word;
  ASSERT_EQ(make_root_move(the_game, m), 1) << word;
}

struct game_case {
  const char* start;  // nullptr: the start position
  std::vector<std::string> words;
};

TEST(GameCheck, AgreesAfterMovesAndTakeBacks) {
  const game_case cases[] = {
      {nullptr, {}},
      {nullptr, {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1"}},
      // Knights out and back: a repetition list that grows and shrinks.
      {nullptr, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "u", "u", "f6h5"}},
      // Undoing irreversible moves rebuilds the lists from the record.
      {nullptr, {"e2e4", "u"}},
      {nullptr, {"g1f3", "e7e5", "u"}},
      {nullptr, {"g1f3", "g8f6", "e2e4", "b8c6", "u", "u", "u", "u"}},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", {"e5f6", "u", "e5e6", "g7g6"}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1c1", "e8g8", "u", "u", "a1a8", "e8e7", "u", "u"}},
      {"8/P6k/8/8/8/8/6Kp/8 w - - 0 1", {"a7a8q", "h2h1n", "u", "h2h1r", "a8b8"}},
      {"4k3/8/8/8/8/8/8/4K2R w K - 40 60", {"h1h2", "e8d8", "h2h1", "d8e8", "u", "u", "u"}},
      // The 256th reversible ply is no irreversible one when a capture after it is taken back.
      {"4k3/8/8/8/8/8/r7/4K2R w K - 255 200", {"h1h3", "a2a3", "h3a3", "u"}},
  };
  for (const game_case& c : cases) {
    init_engine();
    ASSERT_TRUE(c.start == nullptr ? setup_board(nullptr) == 1 : set_position(c.start)) << c.start;
    for (const std::string& w : c.words) {
      play(w);
      ASSERT_EQ(game_ok(), "") << (c.start ? c.start : "start") << " after " << w;
    }
  }
}

TEST(GameCheck, LeavesThePositionAsItWas) {
  init_engine();
  ASSERT_EQ(setup_board(nullptr), 1);
  for (const char* w : {"d2d4", "d7d5", "c2c4"}) play(w);
  const snapshot_t before = take_snapshot();
  const move_flag_t flags = brd.move_flags[0];
  const auto rep_w = brd.repetition_head_w;
  const auto rep_b = brd.repetition_head_b;
  const unsigned side = brd.turn;
  ASSERT_EQ(check_game(), 1);
  EXPECT_TRUE(take_snapshot() == before);
  EXPECT_EQ(std::memcmp(&flags, &brd.move_flags[0], sizeof flags), 0);
  EXPECT_EQ(brd.repetition_head_w, rep_w);
  EXPECT_EQ(brd.repetition_head_b, rep_b);
  EXPECT_EQ(brd.turn, side);
  EXPECT_EQ(the_game->current_move, 3U);
}

TEST(GameCheck, FindsEachKindOfDisagreement) {
  struct damage_case {
    const char* what;
    void (*damage)();
  };
  const damage_case cases[] = {
      {"hash", [] { brd.move_flags[0].hash.part_one ^= 1; }},
      {"reversible count", [] { brd.move_flags[0].reverse_cnt += 2; }},
      {"castling", [] { brd.move_flags[0].castling_flags &= ~WHITE_OO; }},
      {"side to move", [] { brd.turn = opponent(brd.turn); }},
      {"repetition list",
       [] {
         add_rep_entry(WHITE, position_hash_t{1, 2});
       }},
      {"record", [] { the_game->history[0].m.from_to = make_from_to(0x0C, 0x1C); }},
      {"move count", [] { --the_game->current_move; }},
  };
  for (const damage_case& c : cases) {
    init_engine();
    ASSERT_EQ(setup_board(nullptr), 1);
    for (const char* w : {"e2e4", "c7c5", "g1f3"}) play(w);
    ASSERT_EQ(game_ok(), "");
    c.damage();
    EXPECT_EQ(check_game(), 0) << c.what;
  }
}

TEST(GameCheck, StartTextIsTheLastGoodSetUp) {
  init_engine();
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
  EXPECT_FALSE(set_position("not a position"));
  EXPECT_STREQ(game_start_text(), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(game_ok(), "");
}

}  // namespace
