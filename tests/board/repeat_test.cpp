// Repetitions in the search and in the game, and the fifty-move rule.
#include <gtest/gtest.h>

#include "board/execute.h"
#include "board/helpers.h"
#include "board/movegen.h"
#include "board/repeat.h"
#include "board/thread_state.h"
#include "board_fixture.h"

namespace {

using namespace board_test;

move_t coordinate(const char* t) {
  return move_t{make_from_to((t[0] - 'a') + 16 * (t[1] - '1'), (t[2] - 'a') + 16 * (t[3] - '1')), 0, 0, 0};
}

// Plays moves in the search (not the game), asking repetition_check at each node.
std::vector<int> search_path(const std::vector<const char*>& moves) {
  std::vector<int> answers;
  for (const char* t : moves) {
    move_t m = coordinate(t);
    EXPECT_EQ(verify_move(m, brd.current_ply, brd.turn), 1) << t;
    EXPECT_EQ(make_move(m, brd.current_ply), 1) << t;
    ++brd.current_ply;
    brd.turn = opponent(brd.turn);
    answers.push_back(repetition_check(brd.current_ply, &brd.move_flags[brd.current_ply].hash));
  }
  return answers;
}

TEST(Repetition, SearchPathBackToTheRootAfterFourPlies) {
  init_engine();
  ASSERT_TRUE(setup_board(nullptr));
  EXPECT_EQ(repetition_check(0, brd.move_flags[0].hash), 0);
  // Back after two plies of one side only is no repetition; after four it is.
  const auto answers = search_path({"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_EQ(answers, (std::vector<int>{0, 0, 0, 1}));
}

TEST(Repetition, FiftyMoveRuleInTheSearch) {
  init_engine();
  ASSERT_TRUE(setup_board(nullptr));
  brd.move_flags[0].reverse_cnt = 99;
  // The node after the next reversible move has a count of 100.
  const auto answers = search_path({"g1f3"});
  EXPECT_EQ(answers, (std::vector<int>{2}));
}

// A FEN's half-move clock counts towards the fifty-move rule; the positions
// before the FEN are unknown, so only those from the set-up on can repeat.
TEST(Repetition, HalfMoveClockOfTheFen) {
  const struct {
    const char* fen;
    std::vector<const char*> path;
    std::vector<int> answers;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {"a1a2", "e8d8", "a2a1", "d8e8"}, {0, 0, 0, 1}},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 60 80", {"a1a2", "e8d8", "a2a1", "d8e8"}, {0, 0, 0, 1}},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 96 80", {"a1a2", "e8d8", "a2a1", "d8e8"}, {0, 0, 0, 2}},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 98 80", {"a1a2", "e8d8"}, {0, 2}},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 99 80", {"a1a2"}, {2}},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 150 80", {"a1a2"}, {2}},
  };
  for (const auto& c : cases) {
    init_engine();
    ASSERT_TRUE(set_position(c.fen)) << c.fen;
    EXPECT_EQ(search_path(c.path), c.answers) << c.fen;
  }
}

TEST(Repetition, ThirdOccurrenceInTheGame) {
  init_engine();
  ASSERT_TRUE(setup_board(nullptr));
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::vector<int> draws;
  for (int i = 0; i < 12; ++i) {
    move_t m = coordinate(cycle[i % 4]);
    ASSERT_EQ(make_root_move(the_game, m), 1);
    draws.push_back(draw_by_repetition(&brd.move_flags[0].hash));
  }
  // Each of the four positions comes a third time at plies 8 to 11; the start
  // position's fourth time, at ply 12, is not reported again.
  EXPECT_EQ(draws, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0}));
}

void play_in_game(const char* t) {
  move_t m = coordinate(t);
  ASSERT_EQ(make_root_move(the_game, m), 1) << t;
}

// Rook and king moves from a bare-kings position, `cycles` rounds of four
// reversible plies, then everything after ply 4 taken back.
void long_run_taken_back(int cycles) {
  init_engine();
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"));
  for (const char* t : {"a1a2", "e8d8", "a2a1", "d8e8", "a1b1", "e8f8"}) play_in_game(t);
  for (int i = 0; i < cycles; ++i)
    for (const char* t : {"b1b2", "f8e8", "b2b1", "e8f8"}) play_in_game(t);
  for (int i = 0; i < 2 + 4 * cycles; ++i) ASSERT_EQ(unmake_root_move(the_game), 1);
  ASSERT_EQ(the_game->current_move, 4U);
}

// A run long enough to fill the lists, taken back: the positions before it
// must still be found, in the game and in the search.
TEST(Repetition, TakeBacksAfterALongRunKeepTheEarlierPositions) {
  for (const int cycles : {20, 41, 60, 200}) {
    long_run_taken_back(cycles);
    EXPECT_EQ(brd.repetition_head_w, 3U) << cycles;
    EXPECT_EQ(brd.repetition_head_b, 2U) << cycles;
    std::vector<int> draws;
    for (const char* t : {"a1a2", "e8d8", "a2a1", "d8e8"}) {
      play_in_game(t);
      draws.push_back(draw_by_repetition(&brd.move_flags[0].hash));
    }
    EXPECT_EQ(draws, (std::vector<int>{0, 0, 0, 1})) << cycles;

    long_run_taken_back(cycles);
    // Each of these positions was reached in the game before the run.
    EXPECT_EQ(search_path({"a1a2", "e8d8", "a2a1", "d8e8"}), (std::vector<int>{1, 1, 1, 1})) << cycles;
  }
}

// A mate given on the hundredth reversible ply ends the game as a mate, in
// the game and in the search, where the node of a quiet move is a draw.
TEST(Repetition, MateOnTheHundredthPlyIsNoDraw) {
  init_engine();
  ASSERT_TRUE(set_position("7k/8/6K1/8/8/8/8/R7 w - - 99 120"));
  ASSERT_EQ(search_path({"a1a8"}), (std::vector<int>{2}));
  EXPECT_TRUE(mated_at(1, 40));
  EXPECT_EQ(move_list_length(40), 0);
  ASSERT_TRUE(set_position("7k/8/6K1/8/8/8/8/R7 w - - 99 120"));
  ASSERT_EQ(search_path({"a1a7"}), (std::vector<int>{2}));
  EXPECT_FALSE(mated_at(1, 40));
  ASSERT_TRUE(set_position("7k/8/6K1/8/8/8/8/R7 w - - 99 120"));
  ASSERT_EQ(search_path({"a1b1"}), (std::vector<int>{2}));
  EXPECT_FALSE(mated_at(1, 40));

  ASSERT_TRUE(set_position("7k/8/6K1/8/8/8/8/R7 w - - 99 120"));
  testing::internal::CaptureStdout();
  play_in_game("a1a8");
  EXPECT_EQ(draw_by_repetition(brd.move_flags[0].hash), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The board only reports the fifty-move rule; announcing it is the front end's.
TEST(Repetition, FiftyMoveRuleInTheGameIsReportedSilently) {
  init_engine();
  ASSERT_TRUE(setup_board(nullptr));
  brd.move_flags[0].reverse_cnt = 100;
  testing::internal::CaptureStdout();
  EXPECT_EQ(draw_by_repetition(brd.move_flags[0].hash), 50);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Repetition, IrreversibleMoveLeavesOnlyTheNewPosition) {
  init_engine();
  ASSERT_TRUE(setup_board(nullptr));
  for (const char* t : {"g1f3", "g8f6", "e2e4"}) {
    move_t m = coordinate(t);
    ASSERT_EQ(make_root_move(the_game, m), 1);
  }
  EXPECT_EQ(brd.repetition_head_w, 0U);
  ASSERT_EQ(brd.repetition_head_b, 1U);
  EXPECT_EQ(brd.repetition_list_b[0], brd.move_flags[0].hash);
}

TEST(Repetition, ScratchSlotsStayInsideTheList) {
  init_engine();
  ASSERT_TRUE(setup_board(nullptr));
  const position_hash_t h = brd.move_flags[0].hash;
  // A node far deeper than the list reaches is neither stored nor compared.
  brd.move_flags[200].reverse_cnt = 50;
  const auto before = brd.repetition_list_w;
  EXPECT_EQ(repetition_check(199, h), 0);
  EXPECT_EQ(brd.repetition_list_w, before);
}

}  // namespace
