// The search's report: every line the search prints and every input poll go
// through the hooks installed in search_report; the silent record prints
// nothing, reads nothing and searches the same tree; the suites' record holds
// for their search only.
#include "search/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/thread_state.h"
#include "search/search.h"
#include "search/thread_state.h"
#include "search_fixture.h"

namespace {

// What the recording hooks saw, as "depth marker" words and states.
struct seen_tag {
  std::vector<std::string> lines;
  std::vector<int> iterations;
  std::vector<global_search_state_tag> polls;
  int status_calls = 0;
  int stop_after_polls = 0;  // the poll stops the search at this call; 0 never
};
seen_tag seen;

constexpr const char* MARKERS = "&.+-i";

search_report_tag recording_report() {
  search_report_tag r{};
  r.thinking_line = [](int depth, int what, int, float) {
    seen.lines.push_back(std::to_string(depth) + MARKERS[what]);
  };
  r.final_line = [](int depth, int, float) { seen.lines.push_back(std::to_string(depth) + MARKERS[POST_ABORTED]); };
  r.iteration = [](int depth, const move_t& first, double) {
    seen.iterations.push_back(depth);
    EXPECT_NE(first.from_to, 0) << depth;
  };
  r.status = [](int, int, int) { ++seen.status_calls; };
  r.poll = [](global_search_state_tag state) {
    seen.polls.push_back(state);
    if (static_cast<int>(seen.polls.size()) == seen.stop_after_polls) srch->abort_search = 1;
  };
  return r;
}

class ReportTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    seen = seen_tag{};
    brd.gameopt.options |= OPT_POST;
  }
};

constexpr const char* MIDDLEGAME = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// The front end's hooks print the lines; the silent record prints none of
// them, and the search it reports on is the same, node for node.
TEST_F(ReportTest, SilentRecordPrintsNothingAndSearchesTheSameTree) {
  int counts[2] = {0, 0};
  std::string out[2];
  for (const bool silent : {false, true}) {
    ASSERT_EQ(reset_engine_state(TT_BITS), 0);
    brd.gameopt.options |= OPT_POST;
    if (silent) search_report = search_report_tag{};
    setup(MIDDLEGAME);
    timestamp();
    testing::internal::CaptureStdout();
    iterate(4, SEARCHING);
    out[silent] = testing::internal::GetCapturedStdout();
    srch->global_search_state = IDLING;
    counts[silent] = nodes();
  }
  EXPECT_EQ(markers(out[0]).size() >= 4, true) << out[0];
  EXPECT_EQ(out[1], "");
  EXPECT_EQ(counts[0], counts[1]);
}

// A search to depth 4 reports each finished iteration once, to the thinking
// line and to the iteration record, in order, and no final line.
TEST_F(ReportTest, EachIterationIsReportedOnce) {
  search_report = recording_report();
  setup(MIDDLEGAME);
  timestamp();
  iterate(4, SEARCHING);
  srch->global_search_state = IDLING;
  EXPECT_EQ(seen.iterations, (std::vector<int>{1, 2, 3, 4}));
  std::vector<std::string> finished;
  for (const std::string& w : seen.lines) {
    EXPECT_NE(w.back(), 'i') << w;
    if (w.back() == '.') finished.push_back(w);
  }
  EXPECT_EQ(finished, (std::vector<std::string>{"1.", "2.", "3.", "4."}));
}

// The poll is the search's only reader of input: in analysis it is called with
// ANALYZING, the status hook follows the root moves, and a poll that stops the
// search ends it with the final line of the iteration it cut short.
TEST_F(ReportTest, PollOwnsTheInputAndItsStopEndsWithTheFinalLine) {
  search_report = recording_report();
  seen.stop_after_polls = 3;
  setup(MIDDLEGAME);
  timestamp();
  iterate(8, ANALYZING);
  srch->global_search_state = IDLING;
  EXPECT_EQ(iterate_stats.max_depth_reached, 0);
  ASSERT_EQ(seen.polls.size(), 3U);
  for (const global_search_state_tag s : seen.polls) EXPECT_EQ(s, ANALYZING);
  EXPECT_GT(seen.status_calls, 0);
  ASSERT_FALSE(seen.lines.empty());
  EXPECT_EQ(seen.lines.back().back(), 'i') << seen.lines.back();
  EXPECT_EQ(seen.iterations.size() + 1, static_cast<std::size_t>(std::stoi(seen.lines.back())));
}

// The suites record their iterations for their own search only: afterwards the
// report is as it was, and a further search records nothing.
TEST_F(ReportTest, SuiteRecordHoldsForItsSearchOnly) {
  search_report = recording_report();
  reset_test_stats();
  setup(MIDDLEGAME);
  timestamp();
  pos_solve_stat_tag pss{};
  iterate_recorded(3, pss);
  srch->global_search_state = IDLING;
  EXPECT_EQ(test_stat.ply_total, 3U);
  for (int k = 0; k < 3; ++k) EXPECT_NE(pss.sol_move[k], 0) << k;
  EXPECT_EQ(pss.sol_move[3], 0);
  EXPECT_EQ(pss.sol_move[2], brd.principal_variation[0][0].from_to);
  EXPECT_TRUE(seen.iterations.empty());  // the suites' record stood in for ours

  timestamp();
  iterate(3, SEARCHING);
  srch->global_search_state = IDLING;
  EXPECT_EQ(test_stat.ply_total, 3U);
  EXPECT_EQ(seen.iterations, (std::vector<int>{1, 2, 3}));
}

// The root moves are a plain list the search reads: a list filled directly
// (as the book fills it) restricts the root as restrict_root_moves does.
TEST_F(ReportTest, RootMoveListFilledDirectlyRestrictsTheRoot) {
  brd.gameopt.options &= ~OPT_POST;
  setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  root_move_set only{};
  only.moves[0] = move_t{make_from_to(0x06, 0x25), 0, 0, 0};  // g1f3
  only.count = 1;
  root_moves = only;
  timestamp();
  iterate(3, SEARCHING);
  srch->global_search_state = IDLING;
  EXPECT_EQ(brd.principal_variation[0][0].from_to, make_from_to(0x06, 0x25));
  clear_root_restriction();
  EXPECT_FALSE(root_restriction_set());
}

}  // namespace
