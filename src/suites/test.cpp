/*
 * Keeps the run totals; apart from the reset, the functions here return at once, with zero where a
 * value is due.
 */
#include "suites/test.h"

#include "board/data.h"

test_stats_tag test_stat{};
volatile std::uint32_t bogo_cnt = 0;

// Assigning a value-initialised temporary zeroes both totals and pos together.
void reset_test_stats() { test_stat = test_stats_tag{}; }
void do_test() {}
double solve_from_file() { return 0.0; }
std::uint64_t search_fixed(int, int) { return 0; }
std::uint32_t bogomips() { return 0; }
int bench() { return 0; }
void solve_one_position(long, int&) {}
void eval_one_position() {}
