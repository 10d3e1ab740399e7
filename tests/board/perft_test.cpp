// Leaf counts of published positions, from the shared data when it is present.
#include <gtest/gtest.h>

#include "board/helpers.h"
#include "board_fixture.h"

namespace {

using namespace board_test;

struct suite_t {
  const char* file;
  int max_depth;             // counts at deeper depths are not checked...
  std::uint64_t max_leaves;  // ...unless they stay below this (keeps sanitizer runs short)
  std::size_t positions;     // lines the file must hold
};

[[maybe_unused]] void PrintTo(const suite_t& s, std::ostream* os) { *os << s.file; }

class PerftSuite : public ::testing::TestWithParam<suite_t> {};

TEST_P(PerftSuite, LeafCountsMatch) {
  const suite_t s = GetParam();
  const auto cases = read_perft_file(shared_perft(s.file));
  if (cases.empty()) GTEST_SKIP() << "no perft data at " << shared_perft(s.file);
  EXPECT_EQ(cases.size(), s.positions);
  init_engine();
  int checked = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(set_position(c.fen)) << c.fen;
    for (const auto& [depth, expected] : c.counts) {
      if (depth > s.max_depth && expected > s.max_leaves) continue;
      EXPECT_EQ(perft(depth, 0), expected) << c.fen << " depth " << depth;
      ++checked;
    }
    ASSERT_EQ(board_ok(), "") << "after the walk of " << c.fen;
  }
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(SharedData, PerftSuite,
                         ::testing::Values(suite_t{"cpw-standard.epd", 3, 500000, 7},
                                           suite_t{"perftsuite.epd", 3, 0, 126}, suite_t{"special.epd", 3, 300000, 37},
                                           suite_t{"double-check.epd", 3, 100000, 184}),
                         [](const auto& param_info) {
                           std::string n = param_info.param.file;
                           n = n.substr(0, n.find('.'));
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

// Small cases that need no data: the start position and colour symmetry.
TEST(Perft, StartPositionAndMirror) {
  init_engine();
  ASSERT_TRUE(set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
  EXPECT_EQ(perft(1, 0), 20U);
  EXPECT_EQ(perft(2, 0), 400U);
  EXPECT_EQ(perft(3, 0), 8902U);
  ASSERT_TRUE(set_position("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"));
  const auto a = perft(3, 0);
  ASSERT_TRUE(set_position("r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1"));
  EXPECT_EQ(perft(3, 0), a);
  EXPECT_EQ(a, 9467U);
}

}  // namespace
