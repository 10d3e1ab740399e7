#include "search/mstimer.h"

#include <sys/times.h>
#include <unistd.h>

#include <cstdio>

game_time_tag game_time{};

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

void timestamp() { game_time.timestamp = get_time(); }

double time_diff(std::uint64_t t1, std::uint64_t t2) {
  const std::uint64_t d = t2 > t1 ? t2 - t1 : t1 - t2;
  return static_cast<double>(d) / 100.0;
}

void allocate_time(int obey_ponder) {
  game_time.next_time_check = TIME_CHECK_INTERVAL;
  std::int64_t budget;
  if (game_time.use_game_time == 0) {
    budget = 10LL * game_time.time_per_move;
  } else if (game_time.moves > 0) {
    budget = game_time.left / game_time.moves + 80LL * game_time.increment;
  } else {
    budget = (game_time.left >> 5) + 80LL * game_time.increment;
  }
  game_time.time_allocated = static_cast<std::uint64_t>(budget);
  const std::uint64_t now = get_time();
  if (obey_ponder != 0) {
    std::printf("allocated were %ld 1/100 s\n", static_cast<long>(budget));
    // Counted from the start of pondering; wraps like the unsigned clock does.
    game_time.time_allocated = static_cast<std::uint64_t>(budget) + game_time.timestamp - now;
    std::printf("due to ponder this is %ld 1/100 s\n", static_cast<long>(game_time.time_allocated));
  }
  game_time.stop_time = now + game_time.time_allocated;
}

int time_check() {
  if (get_time() >= game_time.stop_time) return 1;
  game_time.next_time_check += TIME_CHECK_INTERVAL;
  return 0;
}
