#include "search/mstimer.h"

#include <chrono>
#include <ctime>

#include "board/data.h"
#include "board/thread_state.h"
#include "search/report.h"
#include "search/strong_params.h"
#include "search/thread_state.h"
#include "search/threads.h"

std::int64_t time_check_interval = TIME_CHECK_INTERVAL;
search_goal_tag search_goal{};
bool strong_clock = false;
std::int64_t clock_target = 0;

namespace {

using wall_clock = std::chrono::steady_clock;

wall_clock::time_point wall_timestamp{};  // when the current thinking began
wall_clock::time_point wall_stop{};       // when it must end, under a game clock

// The evaluations between two clock tests are set for this program's usual
// speed; on a slower machine or build they take longer, and the move comes
// late by up to one interval. Under a game clock each test sees the wall-clock
// time the last interval took and shortens the next ones when it was more than
// this part of the budget.
constexpr std::int64_t TESTS_PER_BUDGET = 64;
std::chrono::microseconds test_span_wanted{};
wall_clock::time_point last_test_at{};
std::int64_t last_test_evals = 0;
// The helpers' largest recent cost per move (µs), whether the last budget
// leaves room for them, and the last wall-clock budget.
std::int64_t helper_cost_us = 0;
bool helpers_fit = true;
std::int64_t last_wall_budget = 0;
// When the running search last read its input.
wall_clock::time_point last_input_poll{};

// What the interface's last "time" said and when it came, and what the engine
// spent by the wall clock from then to its reply (-1: no reply since).
bool clock_known = false;
int reported_left = 0;
wall_clock::time_point reported_at{};
int own_share = -1;
int lag = 0;
// More than this (ms) is no lag but something else: a new control, a paused clock.
constexpr int MAX_LAG = 1000;

// Evaluations per millisecond of budget between two clock tests. The
// optimised build evaluates about 2500 in a millisecond, so a test comes every
// hundredth or so of the budget; builds with sanitizers, ten times slower, still
// test every fifteenth. A test costs about a microsecond.
constexpr std::int64_t EVALS_PER_MS = 20;
// Below this the tests would cost more than they find.
constexpr std::int64_t MIN_CHECK_INTERVAL = 64;

}  // namespace

void init_game_time() {
  if (srch->game_time.time_per_move == 0) srch->game_time.time_per_move = DEFAULT_TIME_PER_MOVE;
  srch->game_time.next_time_check = 0;
  srch->game_time.timestamp = 0;
  srch->game_time.stop_time = 0;
  srch->game_time.time_allocated = 0;
  srch->game_time.kind = limit_kind_tag::OWN_TIME_PER_MOVE;
  srch->game_time.fixed_time = 0;
  srch->game_time.increment = 0;
  srch->game_time.moves = 0;
  srch->game_time.total = 300;
  srch->game_time.left = 300000;
  srch->game_time.o_left = 300000;
  // A new game starts a new clock; what the interface costs stays known.
  clock_known = false;
  own_share = -1;
}

void reset_clock_for_test() {
  srch->game_time = game_time_tag{};
  time_check_interval = TIME_CHECK_INTERVAL;
  wall_timestamp = wall_clock::time_point{};
  wall_stop = wall_clock::time_point{};
  test_span_wanted = std::chrono::microseconds{};
  last_test_at = wall_clock::time_point{};
  last_test_evals = 0;
  last_input_poll = wall_clock::time_point{};
  helper_cost_us = 0;
  helpers_fit = true;
  last_wall_budget = 0;
  clock_known = false;
  reported_left = 0;
  reported_at = wall_clock::time_point{};
  own_share = -1;
  lag = 0;
  search_goal = search_goal_tag{};
  strong_clock = false;
  clock_target = 0;
}

void clock_reported(int left) {
  const wall_clock::time_point now = wall_clock::now();
  if (clock_known && own_share >= 0) {
    // The increment is added after each move; a control with a number of moves
    // refills the clock, which shows as a negative charge and is passed over.
    const long long charged = static_cast<long long>(reported_left) + srch->game_time.increment - left;
    const long long theirs = charged - own_share;
    if (charged >= 0 && theirs <= MAX_LAG) lag = theirs > 0 ? static_cast<int>(theirs) : 0;
  }
  clock_known = true;
  reported_left = left;
  reported_at = now;
  own_share = -1;
}

void reply_sent() {
  if (!clock_known) return;
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(wall_clock::now() - reported_at).count();
  // xboard's clock counts whole hundredths: the share rounded up to them.
  own_share = static_cast<int>((spent + 9) / 10 * 10);
}

int interface_lag() { return lag; }

void helper_cost_measured(std::chrono::microseconds cost) {
  const std::int64_t faded = helper_cost_us - helper_cost_us / 16;
  helper_cost_us = cost.count() > faded ? cost.count() : faded;
}

std::int64_t helper_overhead() { return (2 * helper_cost_us + 999) / 1000; }

bool helpers_fit_budget() { return helpers_fit; }

std::int64_t wall_budget() { return last_wall_budget; }

namespace {
// Chosen when thinking begins, so that one search reads one clock.
bool thread_clock = false;
}  // namespace

std::uint64_t get_time() {
  // Other threads' time is not the main thread's thinking time: with helpers
  // the clock is the calling thread's own processor time.
  timespec ts{};
  clock_gettime(thread_clock ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000U + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000U;
}

std::chrono::steady_clock::time_point wall_thinking_began() { return wall_timestamp; }

void timestamp() {
  thread_clock = search_threads() > 1;
  srch->game_time.timestamp = get_time();
  wall_timestamp = wall_clock::now();
}

double time_diff(std::uint64_t t1, std::uint64_t t2) {
  const std::uint64_t d = t2 > t1 ? t2 - t1 : t1 - t2;
  return static_cast<double>(d) / 1000.0;
}

std::int64_t elapsed_ms() { return static_cast<std::int64_t>(get_time() - srch->game_time.timestamp); }

double elapsed_seconds() {
  const std::int64_t ms = elapsed_ms();
  return static_cast<double>(ms < 0 ? -ms : ms) / 1000.0;
}

std::int64_t check_interval_for(std::int64_t budget) {
  if (budget >= TIME_CHECK_INTERVAL / EVALS_PER_MS) return TIME_CHECK_INTERVAL;
  const std::int64_t interval = budget * EVALS_PER_MS;
  return interval < MIN_CHECK_INTERVAL ? MIN_CHECK_INTERVAL : interval;
}

std::int64_t clock_reserve(int left) {
  if (left <= 0) return 0;
  const std::int64_t share = left / CLOCK_RESERVE_SHARE;
  const std::int64_t reserve = share > MIN_CLOCK_RESERVE ? share : MIN_CLOCK_RESERVE;
  // A clock of a few hundredths of a second: half of it for the move, half kept.
  const std::int64_t half = (static_cast<std::int64_t>(left) + 1) / 2;
  return reserve < half ? reserve : half;
}

std::int64_t clock_budget(int left, int moves, int increment) {
  std::int64_t budget = moves > 0 ? left / moves : left >> 5;
  budget += static_cast<std::int64_t>(increment) * 8 / 10;
  // The last move of a control (or an increment larger than what is left)
  // would spend the whole clock and lose on time by the engine's own overshoot
  // and the interface's lag.
  const std::int64_t most = static_cast<std::int64_t>(left) - clock_reserve(left);
  if (budget > most) budget = most;
  // A clock already run out (or a negative increment) leaves nothing to spend;
  // stored as it is, it would wrap to an endless budget. The first iteration
  // always completes, so even nothing still finds a move.
  return budget < 0 ? 0 : budget;
}

clock_plan_tag strong_clock_plan(int left, int moves, int increment) {
  using namespace strong_params;
  // Without a number of moves the game is taken to last about TIME_MOVES_TO_GO more.
  const std::int64_t to_go = moves > 0 ? moves : TIME_MOVES_TO_GO;
  std::int64_t target = left / to_go + static_cast<std::int64_t>(increment) * 8 / 10;
  // Room to think longer when the best move keeps changing, short of a big
  // share of the clock.
  const std::int64_t longest = TIME_HARD_FACTOR * target;
  std::int64_t hard = longest < left / TIME_HARD_SHARE ? longest : left / TIME_HARD_SHARE;
  if (hard < target) hard = target;
  const std::int64_t most = static_cast<std::int64_t>(left) - clock_reserve(left);
  if (hard > most) hard = most;
  if (target > hard) target = hard;
  if (hard < 0) hard = 0;
  if (target < 0) target = 0;
  return {target, hard};
}

namespace {}  // namespace

void strong_time_reset() {
  srch->last_best = 0;
  srch->stable_iterations = 0;
  srch->previous_score = 0;
}

bool strong_stop_after_iteration(int depth, std::int32_t best_from_to, int score, bool own_move) {
  using namespace strong_params;
  if (best_from_to == srch->last_best)
    ++srch->stable_iterations;
  else
    srch->stable_iterations = 0;
  srch->last_best = best_from_to;
  const int drop = srch->previous_score - score;
  srch->previous_score = score;
  // Only the engine's own move under a game clock: other limits are the user's.
  if (!own_move || srch->game_time.kind != limit_kind_tag::GAME_CLOCK || depth < TIME_MIN_DEPTH) return false;
  // The soft limit: a share of the clock's target, less when the best move
  // stays, more when it changes or the score falls. The hard limit is the
  // clock test inside the search.
  double share = 1.0;
  if (srch->stable_iterations >= TIME_STABLE_LONG)
    share = TIME_SHARE_STABLE_LONG;
  else if (srch->stable_iterations >= TIME_STABLE_SHORT)
    share = TIME_SHARE_STABLE_SHORT;
  else
    share = TIME_SHARE_CHANGED;
  if (drop > TIME_SCORE_DROP) share *= TIME_DROP_FACTOR;
  // After a ponder hit the time counts from the start of pondering, as the stop time does.
  const std::int64_t spent = elapsed_ms();
  if (spent < 0) return false;
  return static_cast<double>(spent) >= share * static_cast<double>(clock_target);
}

std::int64_t move_budget(const search_limits_tag& limits) {
  std::int64_t budget = 0;
  switch (limits.kind) {
    case limit_kind_tag::OWN_TIME_PER_MOVE: budget = 100LL * limits.time_per_move; break;
    case limit_kind_tag::FIXED_TIME_PER_MOVE: budget = limits.fixed_time; break;
    case limit_kind_tag::GAME_CLOCK:
      budget = strong_clock ? strong_clock_plan(limits.left, limits.moves, limits.increment).hard
                            : clock_budget(limits.left, limits.moves, limits.increment);
      break;
    case limit_kind_tag::NO_LIMIT: budget = NO_LIMIT_BUDGET; break;
  }
  return budget < 0 ? 0 : budget;
}

void allocate_time(int obey_ponder) {
  const std::int64_t budget = move_budget(srch->game_time);
  clock_target = strong_clock && srch->game_time.kind == limit_kind_tag::GAME_CLOCK
                     ? strong_clock_plan(srch->game_time.left, srch->game_time.moves, srch->game_time.increment).target
                     : budget;
  // Process time alone measures the engine's own time per move; every limit an
  // interface set is also held in wall-clock time, with tests fitted to it.
  const bool wall_limit = srch->game_time.kind != limit_kind_tag::OWN_TIME_PER_MOVE;
  time_check_interval = wall_limit ? check_interval_for(budget) : TIME_CHECK_INTERVAL;
  // Counted from the evaluations done so far: a ponder hit arrives deep into a search.
  srch->game_time.next_clock_test = brd.gamestat.evals + time_check_interval;
  srch->game_time.input_polls = input_poll_kind::UNDECIDED;
  schedule_next_poll();

  srch->game_time.time_allocated = static_cast<std::uint64_t>(budget);
  const std::uint64_t now = get_time();
  const wall_clock::time_point wall_now = wall_clock::now();
  // Little time: the main thread alone. Helpers cost their overhead on top.
  const bool timed =
      srch->game_time.kind == limit_kind_tag::GAME_CLOCK || srch->game_time.kind == limit_kind_tag::FIXED_TIME_PER_MOVE;
  const std::int64_t overhead = helper_overhead();
  helpers_fit = !timed || (clock_target >= HELPERS_MIN_TARGET && clock_target >= HELPER_COST_SHARE * overhead);
  // The interface's own share of the move comes out of the budget as it counts it.
  std::int64_t wall_budget = budget;
  if (srch->game_time.kind == limit_kind_tag::GAME_CLOCK) wall_budget = budget > lag ? budget - lag : 0;
  if (timed && helpers_fit && search_threads() > 1) wall_budget = wall_budget > overhead ? wall_budget - overhead : 0;
  last_wall_budget = wall_budget;
  const auto budget_span = std::chrono::milliseconds(wall_budget);
  wall_stop = wall_now + budget_span;
  test_span_wanted = std::chrono::microseconds(wall_budget * 1000 / TESTS_PER_BUDGET);
  last_test_at = wall_now;
  last_test_evals = brd.gamestat.evals;
  if (obey_ponder != 0) {
    // Reported in hundredths; the budget without a limit as it is.
    search_report.time_allocated(static_cast<long>(budget >= NO_LIMIT_BUDGET ? budget : budget / 10));
    // Counted from the start of pondering; wraps like the unsigned clock does.
    srch->game_time.time_allocated = static_cast<std::uint64_t>(budget) + srch->game_time.timestamp - now;
    const auto after = static_cast<long>(srch->game_time.time_allocated);
    search_report.time_after_ponder(budget >= NO_LIMIT_BUDGET ? after : after / 10);
    wall_stop = wall_timestamp + budget_span;
  }
  srch->game_time.stop_time = now + srch->game_time.time_allocated;
}

bool ponder_hit_budget() {
  allocate_time(1);
  return time_check() != 0;
}

namespace {

void fit_interval_to_speed(wall_clock::time_point now) {
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(now - last_test_at);
  const std::int64_t evals = brd.gamestat.evals - last_test_evals;
  last_test_at = now;
  last_test_evals = brd.gamestat.evals;
  if (span <= test_span_wanted || evals <= 0) return;
  std::int64_t fitted = evals * test_span_wanted.count() / span.count();
  if (fitted < MIN_CHECK_INTERVAL) fitted = MIN_CHECK_INTERVAL;
  if (fitted < time_check_interval) time_check_interval = fitted;
}

}  // namespace

bool time_is_up() {
  if (get_time() >= srch->game_time.stop_time) return true;
  if (srch->game_time.kind == limit_kind_tag::OWN_TIME_PER_MOVE) return false;
  const wall_clock::time_point now = wall_clock::now();
  if (now >= wall_stop) return true;
  fit_interval_to_speed(now);
  return false;
}

int time_check() {
  if (time_is_up()) return 1;
  srch->game_time.next_clock_test += time_check_interval;
  schedule_next_poll();
  return 0;
}

void schedule_next_poll() {
  const std::int64_t input = brd.gamestat.evals + INPUT_POLL_EVALS;
  const bool by_clock = srch->game_time.input_polls == input_poll_kind::AT_CLOCK_TESTS;
  srch->game_time.next_time_check =
      by_clock || input >= srch->game_time.next_clock_test ? srch->game_time.next_clock_test : input;
  fit_check_to_node_limit();
}

bool clock_test_due() {
  return brd.gamestat.evals > srch->game_time.next_clock_test ||
         (search_goal.nodes > 0 && brd.gamestat.evals >= search_goal.nodes);
}

bool input_poll_due() {
  const wall_clock::time_point now = wall_clock::now();
  if (now - last_input_poll < INPUT_POLL_SPAN) return false;
  last_input_poll = now;
  return true;
}

void fit_check_to_node_limit() {
  // The search looks once the count has passed the check point.
  if (search_goal.nodes > 0 && srch->game_time.next_time_check >= search_goal.nodes)
    srch->game_time.next_time_check = search_goal.nodes - 1;
}

bool node_limit_reached() { return search_goal.nodes > 0 && brd.gamestat.evals >= search_goal.nodes; }
