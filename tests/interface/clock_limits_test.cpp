// The limits the clock commands and UCI's "go" leave for the next search, and
// the budget they give.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/thread_state.h"
#include "interface/commands.h"
#include "interface/input.h"
#include "interface/main.h"
#include "interface/uci.h"
#include "search/mstimer.h"
#include "search/thread_state.h"

namespace {

// A line as the xboard interface sends it, or "go ..." as a UCI GUI does.
void apply(const std::string& line) {
  // rfind with position 0 can match only at the start of the line, so this is a prefix test. A go
  // line bypasses do_command: uci_read_go gets what follows the two letters, which is an empty
  // string for a bare "go".
  if (line.rfind("go", 0) == 0) {
    uci_go_tag go;
    uci_read_go(line.c_str() + 2, go);
    uci_set_clock(go);
    return;
  }
  // The line goes into the shared input buffer with a newline put back on its end, as a line read
  // from standard input would have; snprintf cuts one that is longer than the buffer.
  std::snprintf(static_inbuf.data(), static_inbuf.size(), "%s\n", line.c_str());
  // ASSERT_EQ needs a function that returns void. A failure leaves apply alone, and the caller
  // goes on to its own checks.
  ASSERT_EQ(do_command(read_command(static_inbuf.data()), nullptr), 1) << line;
}

struct limits_case {
  const char* what;
  int time_per_move;  // 1/10 s from the command line, 0 for the default
  // Decides whose clock in a go line counts: with wtime 60000, btime 30000 and winc 2000 White has
  // 3475 ms and Black 937.
  unsigned side;
  std::vector<std::string> lines;
  limit_kind_tag kind;
  std::int64_t budget;    // ms
  // For limits set by an interface the rows have 20 evaluations per millisecond of budget, so 300
  // ms gives 6000. A budget of 1 ms has 64 instead of 20, and long ones such as 9375 ms stay at
  // TIME_CHECK_INTERVAL.
  std::int64_t interval;  // evaluations to the first clock test
};

}  // namespace

TEST(ClockLimits, CommandsGiveTheirBudget) {
  using K = limit_kind_tag;
  // A control of 40 moves in 5 minutes gives 300000 / 40 = 7500 ms; sudden death divides by 32, so
  // 9375. An increment adds four fifths of itself: 60000 / 32 + 1600 = 3475. The xboard time
  // command counts in hundredths of a second, so "time 12000" is 120000 ms. A reserve caps the
  // budget when the clock is short for the move: 30000 - 30000 / 16 = 28125, while a clock of 1234
  // keeps back 100 and leaves 1134, and one of 100 keeps back half and leaves 50.
  const limits_case cases[] = {
      {"nothing: the default time per move", 0, WHITE, {}, K::OWN_TIME_PER_MOVE, 10000, TIME_CHECK_INTERVAL},
      {"a time per move from the command line", 55, WHITE, {}, K::OWN_TIME_PER_MOVE, 5500, TIME_CHECK_INTERVAL},
      {"st", 0, WHITE, {"st 5"}, K::FIXED_TIME_PER_MOVE, 5000, 100000},
      {"st, then the clock", 0, WHITE, {"st 5", "time 1234"}, K::FIXED_TIME_PER_MOVE, 5000, 100000},
      {"st in tenths, both clocks", 0, WHITE, {"st 0.3", "time 100", "otim 100"}, K::FIXED_TIME_PER_MOVE, 300, 6000},
      {"st in milliseconds", 0, WHITE, {"st 0.125"}, K::FIXED_TIME_PER_MOVE, 125, 2500},
      {"st without a number: 40 moves on the clock", 0, WHITE, {"st"}, K::GAME_CLOCK, 7500, 150000},
      {"st without a number keeps the time per move", 0, WHITE, {"st 5", "st"}, K::FIXED_TIME_PER_MOVE, 5000, 100000},
      {"level", 0, WHITE, {"level 40 5 0"}, K::GAME_CLOCK, 7500, 150000},
      {"level, then the clock", 0, WHITE, {"level 40 5 0", "time 12000"}, K::GAME_CLOCK, 3000, 60000},
      {"sudden death", 0, WHITE, {"level 0 5 0"}, K::GAME_CLOCK, 9375, TIME_CHECK_INTERVAL},
      {"sudden death with increment", 0, WHITE, {"level 0 1 2", "time 6000"}, K::GAME_CLOCK, 3475, 69500},
      {"an increment of half a second", 0, WHITE, {"level 0 1 0.5"}, K::GAME_CLOCK, 1875 + 400, 45500},
      {"an increment of a tenth, then the clock",
       0,
       WHITE,
       {"level 0 0:10 0.1", "time 1000", "otim 1000"},
       K::GAME_CLOCK,
       312 + 80,
       7840},
      {"a base in minutes and seconds", 0, WHITE, {"level 40 0:30 0"}, K::GAME_CLOCK, 750, 15000},
      {"a base of minutes and seconds", 0, WHITE, {"level 0 2:30 0"}, K::GAME_CLOCK, 4687, 93740},
      {"an increment beyond the clock", 0, WHITE, {"level 0 2 12", "time 500"}, K::GAME_CLOCK, 4688, 93760},
      {"the last move of a control", 0, WHITE, {"level 1 1 0", "time 3000"}, K::GAME_CLOCK, 28125, TIME_CHECK_INTERVAL},
      {"st after a level", 0, WHITE, {"level 20 2 0", "st 3"}, K::FIXED_TIME_PER_MOVE, 3000, 60000},
      {"a level after st", 0, WHITE, {"st 3", "level 20 2 0"}, K::GAME_CLOCK, 6000, 120000},
      {"a level without a base keeps st's seconds",
       0,
       WHITE,
       {"st 300", "level 0"},
       K::GAME_CLOCK,
       9375,
       TIME_CHECK_INTERVAL},
      {"st clears the increment a level keeps",
       0,
       WHITE,
       {"level 0 5 2", "st 5", "level 40 5"},
       K::GAME_CLOCK,
       7500,
       150000},
      {"UCI clock, white", 0, WHITE, {"go wtime 60000 btime 30000 winc 2000 binc 0"}, K::GAME_CLOCK, 3475, 69500},
      {"UCI clock, black", 0, BLACK, {"go wtime 60000 btime 30000 winc 2000 binc 0"}, K::GAME_CLOCK, 937, 18740},
      {"UCI increment of a tenth",
       0,
       WHITE,
       {"go wtime 10000 btime 10000 winc 100 binc 100"},
       K::GAME_CLOCK,
       312 + 80,
       7840},
      {"UCI black's increment of 999 ms",
       0,
       BLACK,
       {"go wtime 1 btime 6400 binc 999"},
       K::GAME_CLOCK,
       200 + 799,
       19980},
      {"UCI clock to the millisecond", 0, WHITE, {"go wtime 1234 btime 1234 movestogo 1"}, K::GAME_CLOCK, 1134, 22680},
      {"UCI movestogo", 0, WHITE, {"go wtime 90000 btime 90000 movestogo 20"}, K::GAME_CLOCK, 4500, 90000},
      {"UCI last move to go", 0, WHITE, {"go wtime 1000 btime 1000 movestogo 1"}, K::GAME_CLOCK, 900, 18000},
      {"UCI black's increment",
       0,
       BLACK,
       {"go wtime 100 btime 100000 binc 1000 movestogo 5"},
       K::GAME_CLOCK,
       20800,
       TIME_CHECK_INTERVAL},
      {"UCI increment beyond the clock", 0, WHITE, {"go winc 5000 wtime 100 btime 100"}, K::GAME_CLOCK, 50, 1000},
      // movetime holds unless the clock given with it runs out first: then the
      // clock less its reserve, as the budget of the last move of a control.
      {"UCI movetime within the clock",
       0,
       WHITE,
       {"go wtime 60000 btime 60000 movetime 2000"},
       K::FIXED_TIME_PER_MOVE,
       2000,
       40000},
      {"UCI movetime past the clock",
       0,
       WHITE,
       {"go wtime 500 btime 60000 movetime 2000"},
       K::FIXED_TIME_PER_MOVE,
       400,
       8000},
      {"UCI movetime past black's clock",
       0,
       BLACK,
       {"go wtime 60000 btime 500 movetime 2000"},
       K::FIXED_TIME_PER_MOVE,
       400,
       8000},
      {"UCI movetime before the clock",
       0,
       WHITE,
       {"go movetime 25000 wtime 1000 btime 1000"},
       K::FIXED_TIME_PER_MOVE,
       900,
       18000},
      {"UCI movetime on a clock run out", 0, WHITE, {"go wtime 0 btime 0 movetime 500"}, K::FIXED_TIME_PER_MOVE, 1, 64},
      {"UCI movetime 0", 0, WHITE, {"go movetime 0"}, K::FIXED_TIME_PER_MOVE, 1, 64},
      {"UCI infinite", 0, WHITE, {"go infinite"}, K::NO_LIMIT, NO_LIMIT_BUDGET, TIME_CHECK_INTERVAL},
      {"UCI ponder", 0, WHITE, {"go ponder"}, K::NO_LIMIT, NO_LIMIT_BUDGET, TIME_CHECK_INTERVAL},
      {"UCI ponder on a clock", 0, WHITE, {"go ponder wtime 30000 btime 30000"}, K::GAME_CLOCK, 937, 18740},
      {"UCI depth", 0, WHITE, {"go depth 5"}, K::NO_LIMIT, NO_LIMIT_BUDGET, TIME_CHECK_INTERVAL},
      {"UCI go alone", 0, WHITE, {"go"}, K::OWN_TIME_PER_MOVE, 10000, TIME_CHECK_INTERVAL},
  };
  // The classic budgets: no strong search's clock plan left over from a test before.
  reset_clock_for_test();
  srch->global_search_state = IDLING;
  for (const limits_case& c : cases) {
    srch->game_time = game_time_tag{};
    // Goes in after the tag is emptied and before init_game_time, so that the command-line value
    // is there when the limits are set up. A 0 ends as a budget of 10000 ms, 55 as 5500.
    srch->game_time.time_per_move = c.time_per_move;
    init_game_time();
    brd.gamestat.evals = 0;
    brd.turn = c.side;
    for (const std::string& line : c.lines) apply(line);
    EXPECT_EQ(srch->game_time.kind, c.kind) << c.what;
    EXPECT_EQ(move_budget(srch->game_time), c.budget) << c.what;
    // The budget is checked twice: above as move_budget returns it, here as allocate_time leaves
    // it in the unsigned time_allocated.
    allocate_time(0);
    EXPECT_EQ(srch->game_time.time_allocated, static_cast<std::uint64_t>(c.budget)) << c.what;
    EXPECT_EQ(time_check_interval, c.interval) << c.what;
  }
}

// A set-up keeps the limits an interface set and drops only the engine's own.
TEST(ClockLimits, SetUpKeepsTheInterfacesLimits) {
  srch->global_search_state = IDLING;
  // One line for each of three kinds: a fixed time, a game clock and no limit. The engine's own
  // time per move is left out, since that is what a set-up drops.
  for (const char* line : {"st 5", "level 40 5 0", "go infinite"}) {
    srch->game_time = game_time_tag{};
    init_game_time();
    apply(line);
    // A copy by value, taken before setboard runs, so that the comparison below is with the limits
    // as the interface left them.
    const search_limits_tag before = srch->game_time;
    testing::internal::CaptureStdout();  // the board diagram
    apply("setboard 8/8/8/4k3/8/8/8/4K3 w - - 0 1");
    testing::internal::GetCapturedStdout();
    // The kind and the budget are what has to survive; the other fields are not compared.
    EXPECT_EQ(srch->game_time.kind, before.kind) << line;
    EXPECT_EQ(move_budget(srch->game_time), move_budget(before)) << line;
  }
}
