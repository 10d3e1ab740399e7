// The self-test modes 2 to 5 over small fixture files, the tree walk and the
// loop-speed measurement.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board/data.h"
#include "board/hash.h"
#include "board/init.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "search/mstimer.h"
#include "search/thread_state.h"
#include "suites/test.h"

namespace {

// Puts the shared globals into a known start for one test. Mode, depth, file and time are written
// after the resets, so nothing the resets store can replace them.
void prepare(int mode, const char* fixture, int depth) {
  init_hash();
  reset_gameoptions();
  init_the_game(the_game);
  brd.gameopt.test = mode;
  brd.gameopt.maxdepth = depth;
  // An empty fixture still leaves the directory and a slash in testfile, so a test that wants no
  // file has to clear the first byte itself.
  std::snprintf(brd.gameopt.testfile, sizeof brd.gameopt.testfile, "%s/%s", BRIM_FIXTURES, fixture);
  srch->game_time.time_per_move = 100;
}

// Output of one run of the file driver in mode.
std::string run_mode(int mode, const char* fixture, int depth = 2) {
  // The setup runs before the capture starts, so anything it prints stays out of the returned
  // text.
  prepare(mode, fixture, depth);
  testing::internal::CaptureStdout();
  solve_from_file();
  return testing::internal::GetCapturedStdout();
}

constexpr const char* settings =
    "Thinking time per move: 10 seconds.\n"
    "Main hash table size: 5 MBytes (262144 entries).\n"
    "Null moves ON.\n";

// The whole output is compared, so one extra line fails the test. The total is the sum of the
// three walks: 400 + 2039 + 191 = 2630.
TEST(SelfTest, TreeWalkCountsLeavesPerPosition) {
  const std::string out = run_mode(TEST_SEARCH, "board_selftest.epd");
  EXPECT_EQ(out, std::string(settings) +
                     "fixed full tree search to depth 2\n400 leaf nodes visited.\n"
                     "fixed full tree search to depth 2\n2039 leaf nodes visited.\n"
                     "fixed full tree search to depth 2\n191 leaf nodes visited.\n"
                     "total positions: 2630\n");
}

TEST(SelfTest, TreeWalkDepthOneAndTheMoveTotal) {
  prepare(TEST_SEARCH, "board_selftest.epd", 1);
  ASSERT_TRUE(setup_board(nullptr));
  fixed_leaf_count = 0;
  // Holds the running total after the depth 1 walk. The depth 2 walk then adds 20 moves at the
  // root and 400 replies, which is why the difference is checked and not the value itself.
  const std::uint64_t first = search_fixed(1, 0);
  EXPECT_EQ(fixed_leaf_count, 20U);
  EXPECT_EQ(brd.gamestat.full_evals, 20);
  // The move total runs on from call to call.
  EXPECT_EQ(search_fixed(2, 0) - first, 20U + 400U);
  EXPECT_EQ(brd.gamestat.full_evals, 20 + 400);
  EXPECT_EQ(brd.current_ply, 0U);
  EXPECT_EQ(brd.turn, WHITE);
}

TEST(SelfTest, ExchangeListing) {
  const std::string out = run_mode(TEST_SEE, "board_see.epd");
  // With position 0, rfind can match only at the start, which makes this a prefix test.
  EXPECT_EQ(out.rfind(settings, 0), 0U);
  EXPECT_NE(out.find(" see score: 200\nTotal 1 moves generated\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" see score: -800\nTotal 1 moves generated\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Total 0 moves generated\n"), std::string::npos) << out;
  // Only the pawn capture does not lose material.
  const std::string tail = "1 total moves were non-losing captures\n";
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// The speed modes: figures vary, the text around them does not.
TEST(SelfTest, SpeedModesReportTheirCounts) {
  // A position with 5 moves gives 5 * 200000 = 1000000; the three positions together give 38 *
  // 200000 = 7600000.
  std::string out = run_mode(TEST_MOVEGEN, "board_see.epd");
  EXPECT_NE(out.find("200000 gen_moves (1000000 moves) in "), std::string::npos) << out;
  EXPECT_NE(out.find("s \n["), std::string::npos) << out;
  EXPECT_NE(out.find(" Million moves/s]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("total positions: 7600000\n"), std::string::npos) << out;  // 5 + 28 + 5 moves

  out = run_mode(TEST_MAKE, "board_see.epd");
  // The same sums with 50000 rounds: 5 * 50000 = 250000 and 38 * 50000 = 1900000.
  EXPECT_NE(out.find("iterate: 50000: total 250000 moves generated, done and undone\nin "), std::string::npos) << out;
  EXPECT_NE(out.find(" million moves/s]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("total positions: 1900000\n"), std::string::npos) << out;
}

TEST(SelfTest, NoTestFileIsFatal) {
  prepare(TEST_SEARCH, "", 2);
  brd.gameopt.testfile[0] = '\0';
  EXPECT_EQ(solve_from_file(), 0.0);
  // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program,
  // and matches the pattern against the child's stderr.
  EXPECT_EXIT(do_test(), ::testing::ExitedWithCode(1),
              "\nYou need to specify a test file or use \"bench\". Exiting.\n");
}

TEST(SelfTest, MissingFileIsFatal) {
  prepare(TEST_SEARCH, "board_no_such_file.epd", 2);
  EXPECT_EXIT(solve_from_file(), ::testing::ExitedWithCode(1), "fopen .*board_no_such_file.epd failed");
}

TEST(SelfTest, DoTestPrintsTheDuration) {
  prepare(TEST_SEARCH, "board_selftest.epd", 1);
  testing::internal::CaptureStdout();
  do_test();
  const std::string out = testing::internal::GetCapturedStdout();
  // The duration varies from run to run, so only the text before it and the unit that closes it
  // are compared.
  EXPECT_NE(out.find("total positions: 82\nTotal test duration: "), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 2), "s\n");
}

TEST(Bogomips, MeasuresOrGivesUp) {
  testing::internal::CaptureStdout();
  const std::uint32_t value = bogomips();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(out.rfind("Calculating bogomips number..", 0), 0U);
  // Zero stands for a failed measurement. Any other value counts hundredths, and %02u keeps the
  // leading zero: 1205 prints as 12.05.
  if (value == 0) {
    EXPECT_EQ(out, "Calculating bogomips number..failed\n");
  } else {
    char expected[64];
    std::snprintf(expected, sizeof expected, "Calculating bogomips number..ok - %u.%02u BogoMips\n", value / 100,
                  value % 100);
    EXPECT_EQ(out, expected);
  }
}

}  // namespace
