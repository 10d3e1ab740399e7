// The clock: process time in milliseconds, the clock record and the move budget.
#pragma once

#include <chrono>
#include <cstdint>

// What ends the next search, as the command line, the clock commands and UCI's
// "go" set it.
enum class limit_kind_tag {
  OWN_TIME_PER_MOVE,    // time_per_move, when no interface gave a limit
  FIXED_TIME_PER_MOVE,  // fixed_time ("st", UCI's movetime), whatever the clock says
  GAME_CLOCK,           // left, moves and increment
  NO_LIMIT,             // only the depth or the interface's word ends it
};

// The limits of the next search, with all that the move budget reads.
struct search_limits_tag {
  limit_kind_tag kind;
  int time_per_move;  // 1/10 s
  int fixed_time;     // ms
  int moves;          // moves per control, <= 0 for none
  int total;          // s, base time: kept by a "level" that omits it
  int left;           // ms, our clock
  int o_left;         // ms, the opponent's clock
  int increment;      // ms per move
};

// Limits of the next search that no clock counts (UCI's "go nodes" and "go
// mate"); zero: none. They combine with the clock and the depth: the first
// limit reached ends the search.
struct search_goal_tag {
  std::int64_t nodes = 0;  // evaluations, the unit of the node counts reported
  int mate_moves = 0;      // a mate in this many moves or fewer found ends the search
  // The node limit waits until the first depth is done with all its lines, so
  // that even a tiny budget chooses among searched moves.
  bool nodes_after_first_depth = false;
};
extern search_goal_tag search_goal;

// How a search reads its input: UNDECIDED until its first poll.
enum class input_poll_kind { UNDECIDED, BY_TIME, AT_CLOCK_TESTS };

// The limits and the running search's clock.
struct game_time_tag : search_limits_tag {
  std::int64_t next_time_check;  // evaluations: the search polls the clock or the input past this
  std::int64_t next_clock_test;  // evaluations: the poll reads the clock past this
  input_poll_kind input_polls;   // how the running search reads its input
  std::uint64_t timestamp;       // ms of process time, when the current thinking began
  std::uint64_t stop_time;       // ms of process time
  std::uint64_t time_allocated;  // ms
};

constexpr std::int64_t TIME_CHECK_INTERVAL = 166666;
// Between clock tests the search looks every INPUT_POLL_EVALS evaluations
// whether INPUT_POLL_SPAN has passed on the wall clock and reads the input
// then: "isready" and "stop" are answered within a few milliseconds however
// slowly the search runs. Polls only read; the tree searched is the same.
// Input already waiting at the search's first poll (a script's lines, sent
// with the command that started it) is read at the clock tests, as it always
// was, and so is all input of that search; pondering and analysis poll as
// they did, from their first clock test on.
constexpr std::int64_t INPUT_POLL_EVALS = 256;
constexpr std::chrono::microseconds INPUT_POLL_SPAN{1000};
constexpr int DEFAULT_TIME_PER_MOVE = 100;  // 1/10 s
// The budget without a limit: beyond any game.
constexpr std::int64_t NO_LIMIT_BUDGET = 2147483647;

// Evaluations between two clock tests of the current search: TIME_CHECK_INTERVAL,
// or fewer when a game clock leaves a budget too small for that many.
extern std::int64_t time_check_interval;

void init_game_time();
// For tests: the clock record and what the clock has learned (the interface's
// lag, the last report) as in a fresh process.
void reset_clock_for_test();
// Process time (user + system) in milliseconds.
std::uint64_t get_time();
// When the current thinking began, by the wall clock.
std::chrono::steady_clock::time_point wall_thinking_began();
// Thinking begins now: process time into game_time.timestamp, and the wall clock.
void timestamp();
// |t2 - t1| in seconds.
double time_diff(std::uint64_t t1, std::uint64_t t2);
// Process time in ms since the current thinking began (game_time.timestamp),
// read now; below 0 should the clock read earlier than that.
std::int64_t elapsed_ms();
// The same in seconds, as the thinking lines show it: never below 0.
double elapsed_seconds();
// The budget of a search under these limits, in milliseconds.
std::int64_t move_budget(const search_limits_tag& limits);
// The budget of game_time's limits, the stop time and the first clock test of
// the search; with obey_ponder the budget counts from the start of pondering.
void allocate_time(int obey_ponder);
// A ponder hit: the search goes on as the engine's own, with its budget counted
// from the start of pondering. True when that budget is already spent.
bool ponder_hit_budget();
// Milliseconds of a game clock of left that a move never spends: room for the
// interface's lag and for the engine's overshoot past its budget.
constexpr std::int64_t MIN_CLOCK_RESERVE = 100;
constexpr int CLOCK_RESERVE_SHARE = 16;  // and at least this part of the clock
std::int64_t clock_reserve(int left);
// The budget of a move under a game clock, in ms: left / moves (left / 32
// without a number of moves) plus 0.8 of the increment, but never more than
// left less its reserve, and never below 0. All in milliseconds.
std::int64_t clock_budget(int left, int moves, int increment);
// The strong search's time manager under a game clock: a target to aim at,
// which the end of each iteration compares with the time spent, and a hard
// limit, the budget that the clock test inside the search holds. Both in
// milliseconds, both within left less its reserve.
struct clock_plan_tag {
  std::int64_t target;
  std::int64_t hard;
};
clock_plan_tag strong_clock_plan(int left, int moves, int increment);
// Set before a search is budgeted: its game-clock budget follows the plan above
// instead of clock_budget.
extern bool strong_clock;
// The target of the last budget (the budget itself unless strong_clock), ms.
extern std::int64_t clock_target;
// After a completed iteration of the strong search with this best root move and
// score: true when its time manager would rather play the move now than start
// the next iteration. It stops early only for the engine's own_move (not
// pondering, not analysing) under a game clock.
bool strong_stop_after_iteration(int depth, std::int32_t best_from_to, int score, bool own_move);
// The strong search's time manager as before its first iteration.
void strong_time_reset();
// True when the budget is spent: in process time, and under a game clock also
// in wall-clock time, which is what the interface's clock counts.
bool time_is_up();
// 1 when the stop time has come; otherwise moves the next clock test on.
int time_check();
// The next poll: the next clock test, or sooner the next look at the input.
void schedule_next_poll();
// Whether the poll comes at a clock test: past the next one, or at the node
// limit.
bool clock_test_due();
// Whether INPUT_POLL_SPAN has passed since the input was last read (and it is
// read now).
bool input_poll_due();
// The interval for a budget of this many milliseconds under a game clock.
std::int64_t check_interval_for(std::int64_t budget);
// The next check point no later than the node limit, so that the search stops
// close to it; no change without one.
void fit_check_to_node_limit();
// True when the search has counted the nodes of its limit.
bool node_limit_reached();

// An interface's clock runs on while the interface itself is busy (drawing and
// animating a move) before it reads the engine's reply, and it charges that to
// the engine. Its "time" reports show what each reply cost by its count; the
// part the engine did not spend itself is taken off the wall-clock share of
// the next budgets.
// "time" arrived with the engine's clock as the interface counts it, in ms.
void clock_reported(int left);
// The engine's move has just been sent.
void reply_sent();
// The estimate of the interface's own share of a move, in milliseconds.
int interface_lag();

// Helper threads cost each move they help with the wall-clock time of waking
// them and of waiting for them to stop, more on a loaded machine. A move with
// helpers keeps that much more of its wall-clock budget unspent: twice the
// largest cost of the last moves (fading by a sixteenth a move), in ms.
void helper_cost_measured(std::chrono::microseconds cost);
std::int64_t helper_overhead();
// Below this target (ms), or below HELPER_COST_SHARE times the overhead, a
// search under a game clock or a fixed time is the main thread's alone: its
// few milliseconds gain little from helpers, and their cost could pass the flag.
constexpr std::int64_t HELPERS_MIN_TARGET = 50;
constexpr std::int64_t HELPER_COST_SHARE = 10;
// Whether the search last budgeted leaves room for helpers.
bool helpers_fit_budget();
// The wall-clock budget of the last search budgeted (ms), after the
// interface's lag and the helpers' overhead; NO_LIMIT_BUDGET without a limit.
std::int64_t wall_budget();
