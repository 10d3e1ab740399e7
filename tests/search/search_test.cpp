#include "search/search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "board/data.h"
#include "board/execute.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "interface/commands.h"
#include "interface/input.h"
#include "interface/main.h"
#include "search/iterate.h"
#include "search/quies.h"
#include "search/thread_state.h"
#include "search/transref.h"
#include "search_fixture.h"
#include "suites/test.h"

namespace {

using AlphaBetaTest = SearchTest;

struct ScoreCase {
  const char* name;
  const char* fen;
  int depth;
  int score;          // from the side to move's point of view
  std::int32_t move;  // expected first move, 0 when any
};

// Mates are scored by the ply at which they happen: 30000 - ply for the winner.
TEST_F(AlphaBetaTest, MatesAndStalemateAreScoredByPly) {
  const ScoreCase cases[] = {
      {"mate in one", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3, 29999, make_from_to(0x00, 0x70)},
      {"mate in two", "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 4, 29997, 0},
      // Qg8+ Rxg8 Nf7#: only the check extension brings the mated node into a depth-3 search.
      {"smothered mate", "r6k/6pp/7N/8/2Q5/8/8/2K5 w - - 0 1", 3, 29997, make_from_to(0x32, 0x76)},
      {"mated in one", "7k/5K2/8/p7/8/8/8/6R1 b - - 0 1", 3, -29998, 0},
      {"checkmated", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 2, -30000, 0},
      {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 2, 0, 0},
  };
  for (const ScoreCase& c : cases) {
    setup(c.fen);
    const int score = iterate(c.depth, SEARCHING);
    srch->global_search_state = IDLING;
    EXPECT_EQ(score, c.score) << c.name;
    EXPECT_EQ(iterate_stats.max_depth_reached, 1) << c.name;
    const int reason = c.score > 29750 ? 30000 : (c.score < -29750 ? -30000 : 0);
    EXPECT_EQ(iterate_stats.reason, reason) << c.name;
    if (c.move != 0) {
      EXPECT_EQ(brd.principal_variation[0][0].from_to, c.move) << c.name;
    }
    if (c.score == -30000 || c.score == 0) {
      EXPECT_EQ(brd.principal_variation[0][0].from_to, 0) << c.name;
    }
  }
}

TEST_F(AlphaBetaTest, MateScoresAreAnnouncedInMoves) {
  brd.gameopt.options |= OPT_POST;
  struct {
    const char* fen;
    int depth;
    const char* line_start;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, " 2.  MAT001"},
      {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 4, " 4.  MAT002"},
      {"7k/5K2/8/p7/8/8/8/6R1 b - - 0 1", 3, " 3. -MAT001"},
  };
  for (const auto& c : cases) {
    setup(c.fen);
    ::testing::internal::CaptureStdout();
    iterate(c.depth, SEARCHING);
    const std::string out = ::testing::internal::GetCapturedStdout();
    srch->global_search_state = IDLING;
    EXPECT_NE(out.find(std::string("\n") + c.line_start), std::string::npos) << c.fen << "\n" << out;
  }
}

// Knights out and back twice: the position after the next Nf3 has been seen before.
TEST_F(AlphaBetaTest, RepetitionInsideTheSearchIsADraw) {
  setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  for (auto [from, to] : {std::pair{0x06, 0x25}, {0x76, 0x55}, {0x25, 0x06}, {0x55, 0x76}}) {
    move_t m{make_from_to(from, to), 0, 0, 0};
    ASSERT_EQ(make_root_move(the_game, m), 1);
  }
  const move_t nf3{make_from_to(0x06, 0x25), 0, 0, 0};
  ASSERT_EQ(make_move(nf3, 0), 1);
  brd.current_ply = 1;
  brd.turn = BLACK;

  struct {
    int alpha, beta;
    bool pv_cut;
  } windows[] = {{-100, 100, true}, {10, 100, false}, {-100, -10, false}};
  for (const auto& w : windows) {
    brd.principal_variation[1][0] = move_t{0x1234, 0, 0, 0};
    EXPECT_EQ(search(w.alpha, w.beta, 3, 100), 0);
    EXPECT_EQ(brd.principal_variation[1][0].from_to == 0, w.pv_cut) << w.alpha << " " << w.beta;
  }
  brd.current_ply = 0;
  brd.turn = WHITE;
  undo_move(nf3, 0);
}

// Up a queen the first window fails high, down a queen it fails low; each
// re-search ends with the iteration's "." line.
TEST_F(AlphaBetaTest, AspirationMarkersComeInOrder) {
  brd.gameopt.options |= OPT_POST;
  struct {
    const char* fen;
    char first;
  } cases[] = {{"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", '+'}, {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", '-'}};
  for (const auto& c : cases) {
    setup(c.fen);
    ::testing::internal::CaptureStdout();
    iterate(4, SEARCHING);
    const std::string out = ::testing::internal::GetCapturedStdout();
    srch->global_search_state = IDLING;
    std::vector<std::string> seq;
    for (const std::string& m : markers(out))
      if (m.back() != '&') seq.push_back(m);
    ASSERT_GE(seq.size(), 3U) << out;
    EXPECT_EQ(seq[0], std::string("1") + c.first) << out;
    EXPECT_EQ(seq[1], "1.") << out;
    int expect_depth = 1;
    for (std::size_t k = 0; k < seq.size(); ++k) {
      const int depth = std::stoi(seq[k].substr(0, seq[k].size() - 1));
      const char mark = seq[k].back();
      ASSERT_EQ(depth, expect_depth) << out;
      if (mark == '+' || mark == '-') {
        ASSERT_LT(k + 1, seq.size()) << out;
        EXPECT_EQ(seq[k + 1], std::to_string(depth) + ".") << out;
      } else {
        EXPECT_EQ(mark, '.') << out;
        ++expect_depth;
      }
    }
    EXPECT_EQ(expect_depth, 5) << out;
  }
}

// A budget of nothing stops the search at its first clock test.
TEST_F(AlphaBetaTest, AbortPrintsTheInterruptedDepthWithTheLastScore) {
  brd.gameopt.options |= OPT_POST;
  setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  srch->game_time.time_per_move = 0;
  ::testing::internal::CaptureStdout();
  iterate(30, SEARCHING);
  const std::string out = ::testing::internal::GetCapturedStdout();
  srch->global_search_state = IDLING;
  EXPECT_EQ(iterate_stats.max_depth_reached, 0);
  const std::vector<std::string> seq = markers(out);
  ASSERT_FALSE(seq.empty());
  EXPECT_EQ(seq.back().back(), 'i') << out;
  EXPECT_NE(brd.principal_variation[0][0].from_to, 0);
  EXPECT_GT(brd.gamestat.evals, TIME_CHECK_INTERVAL);
}

// A game clock with nothing left: the clock is tested long before the fixed
// interval, but only once the first iteration has given a move to play.
TEST_F(AlphaBetaTest, EmptyGameClockStopsSoonAfterTheFirstIteration) {
  brd.gameopt.options |= OPT_POST;
  setup("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  srch->game_time.kind = limit_kind_tag::GAME_CLOCK;
  srch->game_time.left = 0;
  ::testing::internal::CaptureStdout();
  iterate(30, SEARCHING);
  const std::string out = ::testing::internal::GetCapturedStdout();
  srch->global_search_state = IDLING;
  EXPECT_EQ(iterate_stats.max_depth_reached, 0);
  EXPECT_NE(out.find(" 1. "), std::string::npos) << out;  // the first iteration completed
  EXPECT_NE(brd.principal_variation[0][0].from_to, 0);
  EXPECT_LT(brd.gamestat.evals, TIME_CHECK_INTERVAL);
}

// Past 2^31 evaluations (a long analysis or ponder) input is still polled.
TEST_F(AlphaBetaTest, InputIsPolledPastTwoToTheThirtyFirstEvaluations) {
  setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  brd.gamestat.evals = std::int64_t{INT32_MAX} - 50;
  type("exit");
  iterate(9, ANALYZING);
  EXPECT_EQ(iterate_stats.max_depth_reached, 0);  // stopped by the line, not the depth
  EXPECT_EQ(srch->global_search_state, IDLING);
  EXPECT_GT(brd.gamestat.evals, std::int64_t{INT32_MAX} + INPUT_POLL_EVALS / 2);
}

// A line that comes while the search runs ("?" here, "stop" or "isready" in
// UCI) is read within a few hundred evaluations, not at the clock test
// 166,666 evaluations on; a line already waiting when the search began (a
// script's) is read at that clock test, as it always was.
TEST_F(AlphaBetaTest, InputIsReadBetweenClockTests) {
  setup("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  for (const bool waiting : {false, true}) {
    for (const limit_kind_tag kind : {limit_kind_tag::FIXED_TIME_PER_MOVE, limit_kind_tag::GAME_CLOCK}) {
      srch->game_time.kind = kind;
      srch->game_time.fixed_time = 60000;
      srch->game_time.left = 60000 * 32;
      srch->game_time.moves = 0;
      brd.gamestat.evals = 0;
      if (waiting) type("?");
      // Typed a few milliseconds into the search.
      std::thread typist;
      if (!waiting)
        typist = std::thread([this] {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          type("?");
        });
      timestamp();
      iterate(30, SEARCHING);
      if (typist.joinable()) typist.join();
      srch->global_search_state = IDLING;
      EXPECT_EQ(iterate_stats.max_depth_reached, 0) << waiting;  // stopped by the line
      EXPECT_NE(brd.principal_variation[0][0].from_to, 0) << waiting;
      if (waiting) {
        EXPECT_GT(brd.gamestat.evals, TIME_CHECK_INTERVAL);
      } else {
        EXPECT_LT(brd.gamestat.evals, TIME_CHECK_INTERVAL);
      }
    }
  }
}

TEST_F(AlphaBetaTest, AnAbortedSearchReturnsAtOnceAndStoresNothing) {
  setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  srch->abort_search = 1;
  EXPECT_EQ(search(-100, 100, 3, 0), 0);
  EXPECT_EQ(brd.gamestat.search_nps, 0);
  std::int32_t ft = 0;
  int score = 0, h = 0, flag = 0;
  EXPECT_EQ(tt_retrieve(brd.move_flags[0].hash, ft, score, h, flag), 0);
  srch->abort_search = 0;
}

TEST_F(AlphaBetaTest, CompletedSearchStoresTheRootInTheTable) {
  setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  srch->global_search_state = SEARCHING;
  allocate_time(0);
  const int score = search(-50000, 50000, 2, 0);
  std::int32_t ft = 0;
  int stored = 0, h = 0, flag = 0;
  ASSERT_EQ(tt_retrieve(brd.move_flags[0].hash, ft, stored, h, flag), 1);
  EXPECT_EQ(flag, TT_EXACT);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(stored, score);
  EXPECT_EQ(ft, brd.principal_variation[0][0].from_to);

  // With the table off nothing is stored or found.
  tt_clear();
  brd.gameopt.options &= ~OPT_TRANSREF;
  search(-50000, 50000, 2, 0);
  brd.gameopt.options |= OPT_TRANSREF;
  EXPECT_EQ(tt_retrieve(brd.move_flags[0].hash, ft, stored, h, flag), 0);
}

// A stored exact value cuts off only searches no deeper than it; a deeper search
// still tries its move first, as the first "&" line shows.
TEST_F(AlphaBetaTest, TableEntryCutsOffShallowSearchesAndOrdersDeeperOnes) {
  setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  brd.gameopt.options |= OPT_POST;
  srch->global_search_state = SEARCHING;
  allocate_time(0);
  const std::int32_t a2a3 = make_from_to(0x10, 0x20);
  struct {
    int n;
    bool cutoff;
  } cases[] = {{3, true}, {2, true}, {4, false}};
  for (const auto& c : cases) {
    tt_clear();
    ASSERT_EQ(tt_store(brd.move_flags[0].hash, a2a3, 123, 3, TT_EXACT), 2);
    ::testing::internal::CaptureStdout();
    const int score = search(-50000, 50000, c.n, 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (c.cutoff) {
      EXPECT_EQ(score, 123) << c.n;
      EXPECT_EQ(brd.principal_variation[0][0].from_to, a2a3);
      EXPECT_EQ(brd.principal_variation[0][0].special, SPECIAL_HASHMOVE);
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(out.rfind(" 4&", 0), 0U) << out;
      // The first root move searched is the table move.
      EXPECT_LT(out.find("a2a3"), out.find('\n')) << out;
    }
  }
}

// Beyond the last principal-variation row or too near the end of the move stack a
// node gives the static value (kept inside the window) instead of running off.
TEST_F(AlphaBetaTest, NodesBeyondTheStacksTakeTheStaticValue) {
  setup("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1");
  srch->global_search_state = SEARCHING;
  allocate_time(0);
  brd.current_ply = 0;
  const int stat = evaluate(-50000, 50000);
  struct {
    unsigned ply;
    int index;
  } limits[] = {{LAST_SEARCH_PLY, 0}, {0, MOVE_ARRAY_SIZE - 100}};
  for (const auto& l : limits) {
    // The same position stands at the deep ply: copy its record there.
    brd.move_flags[l.ply] = brd.move_flags[0];
    brd.current_ply = l.ply;
    const int before = brd.gamestat.search_nps;
    EXPECT_EQ(search(-50000, 50000, 5, l.index), stat);
    EXPECT_EQ(brd.gamestat.search_nps, before + 1);
    EXPECT_EQ(search(stat + 10, stat + 20, 5, l.index), stat + 10);
    EXPECT_EQ(search(stat - 20, stat - 10, 5, l.index), stat - 10);
    EXPECT_EQ(quies(-50000, 50000, l.index), stat);
    EXPECT_EQ(brd.principal_variation[l.ply][0].from_to, 0);
  }
  brd.current_ply = 0;
  for (const move_t& m : brd.move_array) EXPECT_EQ(m.from_to, 0);
}

// A null move needs a child depth above 2 and is never tried at the root: at depth 4
// only the root qualifies, so switching it off changes nothing; at depth 5 it does.
TEST_F(AlphaBetaTest, NullMoveStaysOffTheRootAndShallowNodes) {
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 1";
  struct {
    int depth;
    bool same;
  } cases[] = {{3, true}, {4, true}, {5, false}};
  for (const auto& c : cases) {
    int counts[2] = {0, 0};
    for (int null_on = 0; null_on < 2; ++null_on) {
      reset_phase_for_test();
      brd.gameopt.options = null_on != 0 ? (brd.gameopt.options | OPT_NULLMOVE) : (brd.gameopt.options & ~OPT_NULLMOVE);
      setup(fen);
      iterate(c.depth, SEARCHING);
      srch->global_search_state = IDLING;
      counts[null_on] = nodes();
    }
    EXPECT_EQ(counts[0] == counts[1], c.same) << "depth " << c.depth << ": " << counts[0] << " " << counts[1];
  }
  reset_phase_for_test();
}

// The test record holds 40 iterations; a deeper limit still completes and counts them.
TEST_F(AlphaBetaTest, MoreThanFortyIterationsAreCountedNotRecorded) {
  setup("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
  reset_test_stats();
  pos_solve_stat_tag pss{};
  EXPECT_EQ(iterate_recorded(50, pss), -30000);
  srch->global_search_state = IDLING;
  EXPECT_EQ(iterate_stats.max_depth_reached, 1);
  EXPECT_EQ(test_stat.ply_total, 50U);
}

}  // namespace

namespace {

move_t legal_move(int from, int to) {
  const int end = generate_moves(brd.turn, 0);
  move_t found{};
  for (int i = 0; i < end; ++i) {
    const move_t& m = brd.move_array[static_cast<std::size_t>(i)];
    if (move_from(m) == from && move_to(m) == to) found = m;
  }
  clear_move_list(0, end);
  return found;
}

}  // namespace

// A restricted root chooses among its moves only, even when the table already
// holds the unrestricted verdict, and leaves no verdict of its own there.
TEST_F(AlphaBetaTest, RestrictedRootSearchesOnlyItsMoves) {
  // White wins the queen with Rxd5; Kh1 and a3 are the moves allowed, after
  // which Black takes the rook.
  setup("6k1/8/8/3q4/8/8/P7/3R2K1 w - - 0 1");
  srch->global_search_state = SEARCHING;
  allocate_time(0);
  iterate(4, SEARCHING);
  ASSERT_EQ(move_to(brd.principal_variation[0][0]), 0x43) << "the free queen is taken";

  const move_t allowed[] = {legal_move(0x06, 0x07), legal_move(0x10, 0x20)};  // Kh1, a3
  ASSERT_NE(allowed[0].from_to, 0);
  ASSERT_NE(allowed[1].from_to, 0);
  restrict_root_moves(allowed, 2);
  EXPECT_TRUE(root_move_excluded(legal_move(0x03, 0x43)));
  EXPECT_FALSE(root_move_excluded(allowed[1]));
  std::int32_t ft = 0;
  int before = 0, h = 0, flag = 0;
  ASSERT_EQ(tt_retrieve(brd.move_flags[0].hash, ft, before, h, flag), 1);
  const int restricted = iterate(4, SEARCHING);
  const std::int32_t chosen = brd.principal_variation[0][0].from_to;
  EXPECT_TRUE(chosen == allowed[0].from_to || chosen == allowed[1].from_to) << chosen;
  EXPECT_LT(restricted, 0) << "the queen is no longer won";
  int after = 0;
  ASSERT_EQ(tt_retrieve(brd.move_flags[0].hash, ft, after, h, flag), 1);
  EXPECT_EQ(after, before) << "the root entry is the unrestricted one";

  clear_root_restriction();
  EXPECT_FALSE(root_move_excluded(legal_move(0x03, 0x43)));
  iterate(4, SEARCHING);
  EXPECT_EQ(move_to(brd.principal_variation[0][0]), 0x43);
}

// A bound cutoff at the root leaves the root's own line: the table's move for
// a lower bound, none for an upper bound, never the line of an earlier position.
TEST_F(AlphaBetaTest, RootBoundCutoffsReplaceAnEarlierLine) {
  setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  srch->global_search_state = SEARCHING;
  allocate_time(0);
  const std::int32_t a2a3 = make_from_to(0x10, 0x20);
  const std::int32_t stale = make_from_to(0x64, 0x44);  // e7e5: no move of White's
  struct {
    int flag;
    int stored;
    int alpha, beta;
    std::int32_t expected;
  } cases[] = {{TT_LOWER, 500, -100, 100, a2a3}, {TT_UPPER, -500, -100, 100, 0}};
  for (const auto& c : cases) {
    tt_clear();
    ASSERT_EQ(tt_store(brd.move_flags[0].hash, c.flag == TT_LOWER ? a2a3 : 0, c.stored, 3, c.flag), 2);
    brd.principal_variation[0][0] = move_t{stale, SPECIAL_NONE, 0, 0};
    brd.principal_variation[0][1] = move_t{stale, SPECIAL_NONE, 0, 0};
    const int score = search(c.alpha, c.beta, 2, 0);
    EXPECT_EQ(score, c.flag == TT_LOWER ? c.beta : c.alpha);
    EXPECT_EQ(brd.principal_variation[0][0].from_to, c.expected) << c.flag;
    if (c.expected != 0) {
      EXPECT_EQ(brd.principal_variation[0][1].from_to, 0);
    }
  }
}

namespace {

using DepthLimitTest = SearchTest;

int command(const char* line) {
  std::snprintf(static_inbuf.data(), static_inbuf.size(), "%s", line);
  return do_command(read_command(static_inbuf.data()), nullptr);
}

}  // namespace

// The start-up default and a new game give the same depth limit, whatever was set before.
TEST_F(DepthLimitTest, NewGameBringsBackTheDefault) {
  EXPECT_EQ(brd.gameopt.maxdepth, DEFAULT_MAXDEPTH);
  static_assert(DEFAULT_MAXDEPTH == 35);
  for (const char* line : {"depth 5\n", "sd 60\n"}) {
    ASSERT_EQ(command(line), 1) << line;
    EXPECT_NE(brd.gameopt.maxdepth, DEFAULT_MAXDEPTH) << line;
    ASSERT_EQ(command("new\n"), 1) << line;
    EXPECT_EQ(brd.gameopt.maxdepth, DEFAULT_MAXDEPTH) << line;
  }
}
