// Fixed-depth searches of the benchmark positions are deterministic: their node
// count is pinned here, so that any change of search or evaluation shows. Update
// SIGNATURE only together with a change meant to alter the search, and say why.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "board/data.h"
#include "board/init.h"
#include "interface/main.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search_fixture.h"
#include "suites/test.h"

namespace {

constexpr int GOLDEN_DEPTH = 5;
constexpr long long SIGNATURE = 293498;

using GoldenTest = SearchTest;

// Nodes (full-width plus quiescence) of the six positions searched to GOLDEN_DEPTH.
long long bench_nodes() {
  long long total = 0;
  for (std::size_t k = 0; epdset[k] != nullptr; ++k) {
    std::array<char, 512> buf{};
    std::snprintf(buf.data(), buf.size(), "%s", epdset[k]);
    EXPECT_EQ(setup_board(buf.data()), 1);
    game_time.time_per_move = 1000000;
    timestamp();
    iterate(GOLDEN_DEPTH, SEARCHING, nullptr);
    global_search_state = IDLING;
    EXPECT_EQ(iterate_stats.max_depth_reached, 1) << k;
    total += static_cast<long long>(gamestat.search_nps) + gamestat.quies_nps;
  }
  return total;
}

TEST_F(GoldenTest, FixedDepthNodeCountOfTheBenchmarkPositions) {
  const long long first = bench_nodes();
  EXPECT_EQ(first, SIGNATURE);
  // Set-up must clear everything a search leaves behind: the second run is the same.
  EXPECT_EQ(bench_nodes(), first);
}

}  // namespace
