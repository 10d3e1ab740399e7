// Fixed-depth searches of the benchmark positions are deterministic: their node
// count is pinned here, so that any change of search or evaluation shows. Update
// SIGNATURE only together with a change meant to alter the search, and say why.
#include <gtest/gtest.h>

#include <cstdint>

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

// All six positions searched to GOLDEN_DEPTH.
long long bench_nodes() { return SearchTest::benchmark_nodes(GOLDEN_DEPTH, SIZE_MAX); }

TEST_F(GoldenTest, FixedDepthNodeCountOfTheBenchmarkPositions) {
  const long long first = bench_nodes();
  EXPECT_EQ(first, SIGNATURE);
  // Set-up must clear everything a search leaves behind: the second run is the same.
  EXPECT_EQ(bench_nodes(), first);
}

}  // namespace
