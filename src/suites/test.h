// EPD test suites, the board self-tests, the benchmark and the loop-speed measurement.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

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

// Run-wide record of a solving run (mode 1), zeroed at the start of the run.
struct solve_run_tag {
  std::vector<std::uint8_t> failed;  // MAX_TEST_POSITIONS flags, 1 = failed
  std::vector<int> all_times;        // MAX_TEST_POSITIONS, seconds to solution, -1 failed
  std::vector<int> all_nps_ply;      // MAX_SOLVE_PLIES, average evaluations per depth
  std::vector<int> ply_completed;    // MAX_SOLVE_PLIES, positions that completed the depth
  long pos = 0;                      // positions so far (0-based number of the current one)
  int correct = 0;                   // positions solved so far
};

extern test_stats_tag test_stat;
// Counted down by bogomips; kept in memory so the loop is not optimised away.
extern volatile std::uint32_t bogo_cnt;
// Leaves of the last search_fixed walks, counted in full width (the int
// gamestat.full_evals cannot hold the deeper counts).
extern std::uint64_t fixed_leaf_count;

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

// Built-in benchmark positions (EPD lines), ended by a null entry.
extern const std::array<const char*, 7> epdset;
// Benchmark: seconds of thinking per position, in the tenths of time_per_move.
constexpr int BENCH_TIME_PER_MOVE = 300;

// The search of a suite position: iterate to depth as the engine's own move,
// every finished iteration counted in test_stat.ply_total and, up to
// MAX_SOLVE_PLIES, recorded in pss (through the search's report, which is as
// it was again afterwards). Returns iterate's score.
int iterate_recorded(int depth, pos_solve_stat_tag& pss);
// Records iteration ply (0-based) of one position: the PV's first move m, the
// elapsed time in seconds and gamestat.evals. Returns 1; a null record or a ply
// beyond the record is fatal.
int update_pss(pos_solve_stat_tag* pss, int ply, const move_t* m, double time);
// 1 when the first move of the principal variation is one of the moves in buf
// (cut up in place), else 0.
int solution_correct(char* buf);
// Adds one position's record to the run's time grid and depth averages; 1, or 2
// when the solution appeared only in the iteration the clock interrupted.
int update_test_stats(const pos_solve_stat_tag* pss, int* all_times, int* all_nps, int* completed, int solved_correct);

// The per-position step of each mode, run on the position just set up from the file.
// Each returns what the mode adds to the run's counter.
std::uint64_t see_one_position();
std::uint64_t movegen_one_position();
std::uint64_t search_one_position();
std::uint64_t make_one_position();
std::uint64_t eval_one_position();
// Mode 1: searches and scores the current position; advances run.pos.
void solve_one_position(solve_run_tag& run);
// Mode 1: the totals, failure list, time grid and depth averages after the run.
void print_solve_summary(const solve_run_tag& run, double seconds);
