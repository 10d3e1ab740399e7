// EPD test suites, the board self-tests, the benchmark and the loop-speed measurement.
#pragma once

#include <cstdint>

#include "board/board.h"

constexpr int MAX_TEST_POSITIONS = 3000;
constexpr int MAX_SOLVE_PLIES = 40;

struct test_stats_tag {
  std::uint64_t ply_total;    // iterations completed over all positions
  std::uint64_t nodes_total;  // thousands of nodes over all positions
  int pos;                    // positions of the run, set at the end
};

// What iterative deepening found per iteration k (depth k + 1) of one position.
struct pos_solve_stat_tag {
  int sol_move[MAX_SOLVE_PLIES];   // from_to of the PV's first move; 0 = not finished
  int sol_time[MAX_SOLVE_PLIES];   // seconds, rounded
  int sol_nodes[MAX_SOLVE_PLIES];  // gamestat.evals
};

extern test_stats_tag test_stat;
// Counted down by bogomips; kept in memory so the loop is not optimised away.
extern volatile std::uint32_t bogo_cnt;

void reset_test_stats();
// Runs the test mode of gameopt.test; the caller ends the program afterwards.
void do_test();
// Runs the mode over gameopt.testfile; the duration in seconds (0 without a file).
double solve_from_file();
// Full-width walk to depth from move_array[index]; leaves are counted in
// gamestat.full_evals. Returns the running total of moves generated.
std::uint64_t search_fixed(int depth, int index);
// Loop-speed measurement; the measured value, 0 on failure.
std::uint32_t bogomips();
// Speed benchmark over the built-in positions; returns 0.
int bench();

// Mode 1 on the current position (set up from the file line): searches and scores it.
// pos is the 0-based position number, correct the running count of solved positions.
void solve_one_position(long pos, int& correct);
// Mode 6 on the current position.
void eval_one_position();
