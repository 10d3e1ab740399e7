#include "search/mstimer.h"

#include <sys/times.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "board/data.h"

game_time_tag game_time{};
std::int64_t time_check_interval = TIME_CHECK_INTERVAL;

namespace {

using wall_clock = std::chrono::steady_clock;

wall_clock::time_point wall_timestamp{};  // when the current thinking began
wall_clock::time_point wall_stop{};       // when it must end, under a game clock

// Evaluations per hundredth of a second of budget between two clock tests. The
// optimised build evaluates about 25000 in a hundredth, so a test comes every
// hundredth or so of the budget; builds with sanitizers, ten times slower, still
// test every fifteenth. A test costs about a microsecond.
constexpr std::int64_t EVALS_PER_HUNDREDTH = 200;
// Below this the tests would cost more than they find.
constexpr std::int64_t MIN_CHECK_INTERVAL = 64;

}  // namespace

void init_game_time() {
  if (game_time.time_per_move == 0) game_time.time_per_move = DEFAULT_TIME_PER_MOVE;
  game_time.next_time_check = 0;
  game_time.timestamp = 0;
  game_time.stop_time = 0;
  game_time.time_allocated = 0;
  game_time.increment = 0;
  game_time.moves = 0;
  game_time.use_game_time = 0;
  game_time.total = 300;
  game_time.left = 30000;
  game_time.o_left = 30000;
  game_time.st_time = 0;
}

std::uint64_t get_time() {
  struct tms t{};
  times(&t);
  static const long ticks = [] {
    const long v = sysconf(_SC_CLK_TCK);
    return v > 0 ? v : 100;
  }();
  const auto used = static_cast<std::uint64_t>(t.tms_utime) + static_cast<std::uint64_t>(t.tms_stime);
  // Convert to hundredths whatever the system's tick rate.
  return ticks == 100 ? used : used * 100U / static_cast<std::uint64_t>(ticks);
}

void timestamp() {
  game_time.timestamp = get_time();
  wall_timestamp = wall_clock::now();
}

double time_diff(std::uint64_t t1, std::uint64_t t2) {
  const std::uint64_t d = t2 > t1 ? t2 - t1 : t1 - t2;
  return static_cast<double>(d) / 100.0;
}

std::int64_t check_interval_for(std::int64_t budget) {
  if (budget >= TIME_CHECK_INTERVAL / EVALS_PER_HUNDREDTH) return TIME_CHECK_INTERVAL;
  const std::int64_t interval = budget * EVALS_PER_HUNDREDTH;
  return interval < MIN_CHECK_INTERVAL ? MIN_CHECK_INTERVAL : interval;
}

void allocate_time(int obey_ponder) {
  std::int64_t budget;
  if (game_time.use_game_time == 0) {
    budget = 10LL * game_time.time_per_move;
  } else if (game_time.st_time > 0) {
    budget = game_time.st_time;
  } else if (game_time.moves > 0) {
    budget = game_time.left / game_time.moves + 80LL * game_time.increment;
  } else {
    budget = (game_time.left >> 5) + 80LL * game_time.increment;
  }
  // A clock already run out (or a negative increment) leaves nothing to spend;
  // stored as it is, it would wrap to an endless budget.
  if (budget < 0) budget = 0;
  time_check_interval = game_time.use_game_time != 0 ? check_interval_for(budget) : TIME_CHECK_INTERVAL;
  // Counted from the evaluations done so far: a ponder hit arrives deep into a search.
  game_time.next_time_check = gamestat.evals + time_check_interval;

  game_time.time_allocated = static_cast<std::uint64_t>(budget);
  const std::uint64_t now = get_time();
  const wall_clock::time_point wall_now = wall_clock::now();
  const auto budget_span = std::chrono::milliseconds(budget * 10);
  wall_stop = wall_now + budget_span;
  if (obey_ponder != 0) {
    std::printf("allocated were %ld 1/100 s\n", static_cast<long>(budget));
    // Counted from the start of pondering; wraps like the unsigned clock does.
    game_time.time_allocated = static_cast<std::uint64_t>(budget) + game_time.timestamp - now;
    std::printf("due to ponder this is %ld 1/100 s\n", static_cast<long>(game_time.time_allocated));
    wall_stop = wall_timestamp + budget_span;
  }
  game_time.stop_time = now + game_time.time_allocated;
}

bool time_is_up() {
  if (get_time() >= game_time.stop_time) return true;
  return game_time.use_game_time != 0 && wall_clock::now() >= wall_stop;
}

int time_check() {
  if (time_is_up()) return 1;
  game_time.next_time_check += time_check_interval;
  return 0;
}
