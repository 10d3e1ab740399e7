// Scoring of test-suite positions: solution words, the time to solution and the
// depth averages, and the failure list of the summary.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>

#include "board/data.h"
#include "board/thread_state.h"
#include "interface/main.h"
#include "search/mstimer.h"
#include "search/thread_state.h"
#include "search_fixture.h"
#include "suites/test.h"

namespace {

using SolveTest = SearchTest;

// White: Qb3 can take on b7, Nf3 and Nc3 are quiet knight moves, Re1 can take
// the rook on e8 with check, the pawn on f7 can promote on f8.
constexpr const char* SOLVE_POS = "r3r2k/1p3P2/8/8/8/1Q6/7K/1N2R1N1 w - - 0 1";

TEST_F(SolveTest, SolutionWordsMatchThePlayedMove) {
  setup(SOLVE_POS);
  struct Case {
    const char* solution;
    move_t played;
    int expected;
  } cases[] = {
      {"Nc3 Nf3", {make_from_to(0x06, 0x25), 0, 0, 0}, 1},  // either listed move
      {"Nc3 Nf3", {make_from_to(0x01, 0x22), 0, 0, 0}, 1},
      {"Nc3 Nf3", {make_from_to(0x17, 0x16), 0, 0, 0}, 0},   // any other move
      {"Rxe8+", {make_from_to(0x04, 0x74), 0, ROOK, 0}, 1},  // marks are left out
      {"Re8", {make_from_to(0x04, 0x74), 0, ROOK, 0}, 1},
      {"f8=Q+", {make_from_to(0x65, 0x75), SPECIAL_PROMOTION, QUEEN << 8, 0}, 1},
      {"f8=Q+", {make_from_to(0x65, 0x75), SPECIAL_PROMOTION, KNIGHT << 8, 0}, 0},  // wrong piece
      {"Qxb7", {make_from_to(0x21, 0x61), 0, PAWN, 0}, 1},
      {"none", {make_from_to(0x21, 0x61), 0, PAWN, 0}, 0},
      {"", {make_from_to(0x21, 0x61), 0, PAWN, 0}, 0},
  };
  for (const Case& c : cases) {
    brd.principal_variation[0][0] = c.played;
    std::array<char, 64> buf{};
    std::snprintf(buf.data(), buf.size(), "%s", c.solution);
    EXPECT_EQ(solution_correct(buf.data()), c.expected) << c.solution << " " << std::hex << c.played.from_to;
  }
}

TEST_F(SolveTest, UnreadableWordsAreReportedAndSkipped) {
  setup(SOLVE_POS);
  brd.principal_variation[0][0] = move_t{make_from_to(0x06, 0x25), 0, 0, 0};
  for (const char* text : {"Zz9 Nf3", "Qa1aaaaaaaaaaaaaaaaaaaaaaaaaaa Nf3"}) {
    std::array<char, 64> buf{};
    std::snprintf(buf.data(), buf.size(), "%s", text);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(solution_correct(buf.data()), 1) << text;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Could not parse solution:\n", 0), 0U) << err;
  }
}

// Iterations 2 to 5 found the final move, iteration 1 another: the solution
// counts from iteration 2. Entry 0 is never looked at.
TEST(UpdateTestStats, TimeToSolutionIsTheStartOfTheFinalRun) {
  struct Case {
    std::array<int, 6> moves;
    int expected_time;
  } cases[] = {
      {{0x11, 0x22, 0x33, 0x33, 0x33, 0x33}, 12},
      {{0x33, 0x33, 0x33, 0x33, 0x33, 0x33}, 11},
      {{0x33, 0x22, 0x22, 0x22, 0x22, 0x33}, 15},
  };
  for (const Case& c : cases) {
    pos_solve_stat_tag pss{};
    for (int k = 0; k < 6; ++k) {
      pss.sol_move[k] = c.moves[static_cast<std::size_t>(k)];
      pss.sol_time[k] = 10 + k;
      pss.sol_nodes[k] = 100 * (k + 1);
    }
    brd.principal_variation[0][0] = move_t{0x33, 0, 0, 0};
    std::array<int, MAX_SOLVE_PLIES> nps{};
    std::array<int, MAX_SOLVE_PLIES> completed{};
    int time = 0;
    EXPECT_EQ(update_test_stats(&pss, &time, nps.data(), completed.data(), 1), 1);
    EXPECT_EQ(time, c.expected_time);
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(completed[static_cast<std::size_t>(k)], 1);
      EXPECT_EQ(nps[static_cast<std::size_t>(k)], 100 * (k + 1));
    }
    EXPECT_EQ(completed[6], 0);
  }
}

TEST(UpdateTestStats, FailuresAndLateSolutions) {
  pos_solve_stat_tag pss{};
  pss.sol_move[0] = 0x11;
  pss.sol_move[1] = 0x11;
  pss.sol_nodes[0] = 5;
  pss.sol_nodes[1] = 50;
  std::array<int, MAX_SOLVE_PLIES> nps{};
  std::array<int, MAX_SOLVE_PLIES> completed{};
  int time = 0;
  EXPECT_EQ(update_test_stats(&pss, &time, nps.data(), completed.data(), 0), 1);
  EXPECT_EQ(time, -1);

  // Found only in the iteration the clock cut short: the whole budget.
  srch->game_time.time_allocated = 12500;  // ms
  brd.principal_variation[0][0] = move_t{0x22, 0, 0, 0};
  EXPECT_EQ(update_test_stats(&pss, &time, nps.data(), completed.data(), 1), 2);
  EXPECT_EQ(time, 12);
  EXPECT_EQ(completed[0], 2);
  EXPECT_EQ(completed[1], 2);
}

// The running average stays right where its sum passes the range of int.
TEST(UpdateTestStats, AveragesOfLargeCountsDoNotOverflow) {
  pos_solve_stat_tag pss{};
  pss.sol_move[0] = 0x11;
  pss.sol_nodes[0] = 90000000;
  std::array<int, MAX_SOLVE_PLIES> nps{};
  std::array<int, MAX_SOLVE_PLIES> completed{};
  nps[0] = 90000000;
  completed[0] = 100;
  brd.principal_variation[0][0] = move_t{0x11, 0, 0, 0};
  int time = 0;
  update_test_stats(&pss, &time, nps.data(), completed.data(), 1);
  EXPECT_EQ(nps[0], 90000000);
  EXPECT_EQ(completed[0], 101);
}

TEST(SolveSummary, NineFailuresBreakTheListAfterTheEighth) {
  solve_run_tag run;
  run.failed.assign(MAX_TEST_POSITIONS, 0);
  run.all_times.assign(MAX_TEST_POSITIONS, 0);
  run.all_nps_ply.assign(MAX_SOLVE_PLIES, 0);
  run.ply_completed.assign(MAX_SOLVE_PLIES, 0);
  run.pos = 12;
  run.correct = 3;
  for (int j : {0, 1, 2, 4, 5, 6, 7, 8, 10}) {
    run.failed[static_cast<std::size_t>(j)] = 1;
    run.all_times[static_cast<std::size_t>(j)] = -1;
  }
  run.all_times[3] = 7;
  run.all_nps_ply[0] = 40;
  run.ply_completed[0] = 12;
  reset_test_stats();
  test_stat.pos = 12;
  ::testing::internal::CaptureStdout();
  print_solve_summary(run, 0.0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "\nTotal stats:Correct 3 of 12 \n"
            "Failure list:\n"
            "1\t2\t3\t5\t6\t7\t8\t9\n11\t"
            "\n\n          0   1   2   3   4   5   6   7   8   9\n"
            "       ----------------------------------------\n"
            "   0 |    -   -   -   7   -   -   -   -   -   0\n"
            "   1 |    -   0\n"
            "ply  1: avg. nodes:      40 (  12)\n");
}

}  // namespace
