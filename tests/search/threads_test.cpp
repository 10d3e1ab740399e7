#include "search/threads.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "board/data.h"
#include "board/execute.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "interface/uci.h"
#include "search/history.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/strong.h"
#include "search/thread_state.h"
#include "search/transref.h"
#include "search_fixture.h"

namespace {

class ThreadsTest : public SearchTest {
 protected:
  // The tests that follow in the same process must find no helper thread
  // (a death test's fork would join threads its child lacks), no helper's
  // node count in the figures they print and neither the clock nor the time
  // plan of the last search: with one thread helpers_start joins the parked
  // helpers and starts nothing, and timestamp() goes back to the process
  // clock.
  void TearDown() override {
    set_search_threads(1);
    helpers_start(1);
    EXPECT_EQ(helper_threads(), 0);
    timestamp();
    search_kind = SEARCH_CLASSIC;
    EXPECT_EQ(reset_engine_state(TT_BITS), 0);
    SearchTest::TearDown();
  }
};

// Positions with captures, promotions, castling and en passant, so that the
// helpers' copies of the root are put to use.
constexpr std::array<const char*, 6> POSITIONS{{
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
    "6k1/5ppp/8/8/8/8/1q3PPP/3R2K1 w - -",
    "8/P7/8/8/8/8/6k1/K7 w - -",
}};

TEST_F(ThreadsTest, FourThreadsPlayLegalMovesInBothSearches) {
  ASSERT_TRUE(set_search_threads(std::min(4, max_search_threads())));
  for (const int kind : {SEARCH_CLASSIC, SEARCH_STRONG}) {
    search_kind = kind;
    for (const char* epd : POSITIONS) {
      setup(epd);
      timestamp();
      iterate(kind == SEARCH_STRONG ? 10 : 6, SEARCHING);
      srch->global_search_state = IDLING;
      EXPECT_TRUE(legal_at_root(brd.principal_variation[0][0])) << epd << " kind " << kind;
      EXPECT_GE(search_nodes(), brd.gamestat.evals) << epd;
    }
  }
}

// The helpers are parked between searches and gone with Threads 1: the
// searches that follow are the single-threaded ones, node for node.
TEST_F(ThreadsTest, BackToOneThreadSearchesAsBefore) {
  const long long before = benchmark_nodes(6, 3);
  ASSERT_EQ(reset_engine_state(TT_BITS), 0);
  brd.gameopt.options &= ~OPT_POST;
  ASSERT_TRUE(set_search_threads(std::min(3, max_search_threads())));
  benchmark_nodes(6, 2);
  ASSERT_TRUE(set_search_threads(1));
  ASSERT_EQ(reset_engine_state(TT_BITS), 0);
  brd.gameopt.options &= ~OPT_POST;
  EXPECT_EQ(benchmark_nodes(6, 3), before);
  EXPECT_EQ(helper_threads(), 0);
}

// A mate is found and reported as one whichever thread's line is played.
TEST_F(ThreadsTest, AMateInTwoIsPlayedWithThreads) {
  ASSERT_TRUE(set_search_threads(std::min(4, max_search_threads())));
  setup("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -");
  timestamp();
  const int score = iterate(5, SEARCHING);
  srch->global_search_state = IDLING;
  std::array<char, 16> text{};
  EXPECT_STREQ(uci_move_text(brd.principal_variation[0][0], text.data()), "d1d8");
  EXPECT_GT(score, MATE_BOUND);
}

// Threads storing and probing the same slots at once: every hit is an entry
// that some store wrote whole, never a mixture.
TEST_F(ThreadsTest, ConcurrentStoresNeverYieldAMixedEntry) {
  constexpr int WRITERS = 4;
  constexpr int ROUNDS = 200000;
  std::atomic<int> mixed{0};
  std::atomic<int> hits{0};
  const int options = brd.gameopt.options;  // the options are each thread's own
  auto worker = [&](int id) {
    brd.gameopt.options = options;
    for (int r = 0; r < ROUNDS; ++r) {
      // Few slots, many signatures: the stores collide all the time.
      const std::uint32_t k = static_cast<std::uint32_t>((r * 7 + id) % 64);
      const position_hash_t sig{k, 0x9E3779B9U * (k + 1)};
      const int value = static_cast<int>(k) * 3 + id;  // the writer (0..2) shows in the score
      tt_store(sig, static_cast<std::int32_t>(k + 0x0100), value, static_cast<int>(k % 20), TT_LOWER);
      const std::uint32_t q = static_cast<std::uint32_t>((r * 13 + id * 5) % 64);
      const position_hash_t probe{q, 0x9E3779B9U * (q + 1)};
      std::int32_t ft = 0;
      int score = 0;
      int h = 0;
      int flag = 0;
      if (tt_retrieve(probe, ft, score, h, flag) != 1) continue;
      hits.fetch_add(1, std::memory_order_relaxed);
      const bool whole = ft == static_cast<std::int32_t>(q + 0x0100) && score / 3 == static_cast<int>(q) &&
                         h == static_cast<int>(q % 20) && flag == TT_LOWER;
      if (!whole) mixed.fetch_add(1, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> pool;
  for (int id = 0; id < WRITERS; ++id) pool.emplace_back(worker, id % 3);
  for (auto& t : pool) t.join();
  EXPECT_GT(hits.load(), 0);
  EXPECT_EQ(mixed.load(), 0);
}

// A new game forgets what the searches of the last one taught, in the main
// thread and in the helpers: the helpers end, to start afresh.
TEST_F(ThreadsTest, NewGameForgetsTheSearchMemory) {
  ASSERT_TRUE(set_search_threads(std::min(3, max_search_threads())));
  search_kind = SEARCH_STRONG;
  setup(POSITIONS[0]);
  timestamp();
  iterate(9, SEARCHING);
  srch->global_search_state = IDLING;
  const auto learnt = [] {
    int n = 0;
    for (const auto& side : srch->History)
      for (const auto& row : side)
        for (const std::int16_t h : row) n += h != 0;
    for (const auto& row : srch->Counter_move)
      for (const std::int32_t m : row) n += m != 0;
    for (const auto& ply : srch->Killer)
      for (const auto& k : ply) n += k.from_to != 0;
    for (const auto& row : brd.principal_variation)
      for (const move_t& m : row) n += m.from_to != 0;
    return n;
  };
  ASSERT_GT(learnt(), 0);
  if (max_search_threads() > 1) {
    ASSERT_GT(helper_threads(), 0);
  }
  forget_search_memory();
  EXPECT_EQ(learnt(), 0);
  EXPECT_EQ(helper_threads(), 0);
}

}  // namespace

// With a few milliseconds for the move the main thread searches alone (the
// helpers' start and stop could cost more than they find); with more, the
// helpers search, and what they cost is measured for the next budgets.
TEST_F(ThreadsTest, LittleTimeLeftSearchesWithTheMainThreadAlone) {
  if (max_search_threads() < 2) GTEST_SKIP() << "one processor";
  ASSERT_TRUE(set_search_threads(4));
  reset_clock_for_test();
  struct Case {
    const char* what;
    limit_kind_tag kind;
    int left, fixed_time;
    bool helpers;
  };
  const Case cases[] = {
      {"sudden death, 1 s left", limit_kind_tag::GAME_CLOCK, 1000, 0, false},
      {"a fixed 20 ms", limit_kind_tag::FIXED_TIME_PER_MOVE, 0, 20, false},
      {"five minutes left", limit_kind_tag::GAME_CLOCK, 300000, 0, true},
      {"a fixed minute", limit_kind_tag::FIXED_TIME_PER_MOVE, 0, 60000, true},
      {"no limit", limit_kind_tag::NO_LIMIT, 0, 0, true},
  };
  for (const int kind : {SEARCH_CLASSIC, SEARCH_STRONG}) {
    search_kind = kind;
    for (const Case& c : cases) {
      setup(POSITIONS[0]);
      srch->game_time.kind = c.kind;
      srch->game_time.left = c.left;
      srch->game_time.moves = 0;
      srch->game_time.fixed_time = c.fixed_time;
      timestamp();
      iterate(4, SEARCHING);
      srch->global_search_state = IDLING;
      EXPECT_TRUE(legal_at_root(brd.principal_variation[0][0])) << c.what;
      EXPECT_EQ(helpers_fit_budget(), c.helpers) << c.what;
      if (!c.helpers) {
        EXPECT_EQ(search_nodes(), brd.gamestat.evals) << c.what << " kind " << kind;
      }
    }
  }
  EXPECT_GE(helper_overhead(), 1);  // measured
  reset_clock_for_test();
}
