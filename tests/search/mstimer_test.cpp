#include "search/mstimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>

#include "board/data.h"
#include "interface/main.h"

namespace {

void fresh_clock() {
  ASSERT_EQ(reset_engine_state(), 0);
  gamestat.evals = 0;
}

}  // namespace

TEST(Budget, FixedTimeGameClockAndFaults) {
  struct Case {
    const char* what;
    limit_kind_tag kind;
    int time_per_move, moves, left, increment, fixed_time;
    std::uint64_t budget;
  };
  const Case cases[] = {
      {"default fixed time", limit_kind_tag::OWN_TIME_PER_MOVE, 0, 0, 30000, 0, 0, 1000},
      {"40 moves in 5 minutes", limit_kind_tag::GAME_CLOCK, 100, 40, 30000, 0, 0, 750},
      {"sudden death with increment", limit_kind_tag::GAME_CLOCK, 100, 0, 6000, 2, 0, 347},
      {"sudden death, 5 minutes", limit_kind_tag::GAME_CLOCK, 100, 0, 30000, 0, 0, 937},
      {"st keeps its budget whatever time says", limit_kind_tag::FIXED_TIME_PER_MOVE, 100, 40, 4000, 0, 300, 300},
      // A clock run out or a negative increment leaves nothing, not an endless budget.
      {"negative clock", limit_kind_tag::GAME_CLOCK, 100, 0, -1000, 0, 0, 0},
      {"negative clock in a control", limit_kind_tag::GAME_CLOCK, 100, 40, -400, 0, 0, 0},
      {"negative increment", limit_kind_tag::GAME_CLOCK, 100, 40, 30000, -10, 0, 0},
  };
  for (const Case& c : cases) {
    game_time = game_time_tag{};
    game_time.time_per_move = c.time_per_move;
    init_game_time();
    game_time.kind = c.kind;
    game_time.moves = c.moves;
    game_time.left = c.left;
    game_time.increment = c.increment;
    game_time.fixed_time = c.fixed_time;
    // The process clock may tick between allocate_time's reading and ours.
    const std::uint64_t before = get_time();
    allocate_time(0);
    const std::uint64_t after = get_time();
    EXPECT_EQ(game_time.time_allocated, c.budget) << c.what;
    EXPECT_GE(game_time.stop_time, before + c.budget) << c.what;
    EXPECT_LE(game_time.stop_time, after + c.budget) << c.what;
  }
}

// The budget under a game clock never reaches the end of the clock: the last
// move of a control, or an increment larger than what is left, keeps a reserve
// for the interface's lag and the engine's own overshoot. Elsewhere the formula
// is the plain share.
TEST(Budget, GameClockKeepsAReserve) {
  struct Case {
    const char* what;
    int left, moves, increment;
    std::int64_t budget;
  };
  const Case cases[] = {
      {"40 moves in 5 minutes: the plain share", 30000, 40, 0, 750},
      {"sudden death: the plain share", 30000, 0, 0, 937},
      {"two moves to go: half the clock", 3000, 2, 0, 1500},
      {"last move, 30 s: a sixteenth kept", 3000, 1, 0, 3000 - 187},
      {"last move, 10 minutes", 60000, 1, 0, 60000 - 3750},
      {"last move, 1 s: a tenth of a second kept", 100, 1, 0, 90},
      {"last move with an increment", 3000, 1, 2, 3000 - 187},
      {"last move, 3/10 s", 30, 1, 0, 20},
      {"last move, 1/5 s: half of it", 20, 1, 0, 10},
      {"last move, 5/100 s", 5, 1, 0, 2},
      {"last move, 2/100 s", 2, 1, 0, 1},
      {"last move, 1/100 s", 1, 1, 0, 0},
      {"last move, nothing left", 0, 1, 0, 0},
      {"increment beyond a sudden-death clock", 50, 0, 2, 40},
      {"increment beyond the clock at zero", 0, 0, 2, 0},
      {"increment within the clock", 6000, 0, 2, 347},
      {"a clock run out", -1000, 1, 0, 0},
      {"a clock run out, with an increment", -1000, 0, 5, 0},
      {"the largest clock, last move", INT_MAX, 1, 0, INT_MAX - INT_MAX / 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clock_budget(c.left, c.moves, c.increment), c.budget) << c.what;
    // And so allocate_time, stop time included.
    fresh_clock();
    game_time.kind = limit_kind_tag::GAME_CLOCK;
    game_time.left = c.left;
    game_time.moves = c.moves;
    game_time.increment = c.increment;
    // The process clock may tick between allocate_time's reading and ours.
    const std::uint64_t before = get_time();
    allocate_time(0);
    const std::uint64_t after = get_time();
    EXPECT_EQ(game_time.time_allocated, static_cast<std::uint64_t>(c.budget)) << c.what;
    EXPECT_GE(game_time.stop_time, before + static_cast<std::uint64_t>(c.budget)) << c.what;
    EXPECT_LE(game_time.stop_time, after + static_cast<std::uint64_t>(c.budget)) << c.what;
    if (c.left > 0) {
      EXPECT_LT(c.budget, c.left) << c.what;
    }
  }
  // A fixed time per move ("st", UCI's movetime) is no clock: it keeps its budget.
  fresh_clock();
  game_time.kind = limit_kind_tag::FIXED_TIME_PER_MOVE;
  game_time.moves = 1;
  game_time.left = 300;
  game_time.fixed_time = 300;
  allocate_time(0);
  EXPECT_EQ(game_time.time_allocated, 300U);
}

// The strong search's plan: a target and a hard limit that it never passes,
// both inside the clock less its reserve; the classic budget is untouched.
TEST(Budget, StrongPlanKeepsTheReserve) {
  struct Case {
    const char* what;
    int left, moves, increment;
    std::int64_t target, hard;
  };
  const Case cases[] = {
      {"sudden death, a minute", 6000, 0, 0, 200, 800},
      {"sudden death, 10 s", 1000, 0, 0, 33, 132},
      {"sudden death with an increment", 6000, 0, 2, 360, 1200},
      {"40 moves in 5 minutes", 30000, 40, 0, 750, 3000},
      {"last move of a control", 3000, 1, 0, 3000 - 187, 3000 - 187},
      {"increment beyond the clock", 50, 0, 2, 40, 40},
      {"1/100 s left", 1, 0, 0, 0, 0},
      {"nothing left", 0, 0, 0, 0, 0},
      {"a clock run out", -1000, 0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    const clock_plan_tag plan = strong_clock_plan(c.left, c.moves, c.increment);
    EXPECT_EQ(plan.target, c.target) << c.what;
    EXPECT_EQ(plan.hard, c.hard) << c.what;
    fresh_clock();
    strong_clock = true;
    game_time.kind = limit_kind_tag::GAME_CLOCK;
    game_time.left = c.left;
    game_time.moves = c.moves;
    game_time.increment = c.increment;
    allocate_time(0);
    EXPECT_EQ(game_time.time_allocated, static_cast<std::uint64_t>(c.hard)) << c.what;
    EXPECT_EQ(clock_target, c.target) << c.what;
    strong_clock = false;
    allocate_time(0);
    EXPECT_EQ(game_time.time_allocated, static_cast<std::uint64_t>(clock_budget(c.left, c.moves, c.increment)))
        << c.what;
  }
}

TEST(Budget, PonderHitCountsFromTheStartOfPondering) {
  fresh_clock();
  game_time.kind = limit_kind_tag::GAME_CLOCK;
  game_time.moves = 40;
  game_time.left = 30000;
  game_time.timestamp = get_time() - 500;  // pondering began 5 s ago
  testing::internal::CaptureStdout();
  allocate_time(1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(game_time.stop_time, game_time.timestamp + 750);
  EXPECT_NE(out.find("allocated were 750 1/100 s\n"), std::string::npos) << out;
}

// The budget reads the kind of limit and only the fields of that kind.
TEST(Budget, MoveBudgetReadsTheLimitsOfItsKind) {
  using K = limit_kind_tag;
  struct Case {
    const char* what;
    search_limits_tag limits;
    std::int64_t budget;
  };
  // kind, time_per_move, fixed_time, moves, total, left, o_left, increment
  const Case cases[] = {
      {"own time per move", {K::OWN_TIME_PER_MOVE, 100, 300, 40, 300, 30000, 30000, 2}, 1000},
      {"own time per move below zero", {K::OWN_TIME_PER_MOVE, -5, 0, 0, 0, 0, 0, 0}, 0},
      {"fixed time: the clock is not read", {K::FIXED_TIME_PER_MOVE, 100, 300, 40, 5, 4000, 100, 2}, 300},
      {"fixed time of a hundredth", {K::FIXED_TIME_PER_MOVE, 100, 1, 1, 0, 0, 0, 0}, 1},
      {"game clock: 40 moves in 5 minutes", {K::GAME_CLOCK, 100, 300, 40, 300, 30000, 30000, 0}, 750},
      {"game clock: sudden death with increment", {K::GAME_CLOCK, 100, 0, 0, 60, 6000, 30000, 2}, 347},
      {"game clock: the last move", {K::GAME_CLOCK, 100, 0, 1, 30, 3000, 30000, 0}, 3000 - 187},
      {"game clock run out", {K::GAME_CLOCK, 100, 0, 0, 0, -1000, 30000, 0}, 0},
      {"no limit", {K::NO_LIMIT, 100, 300, 40, 300, 100, 100, 0}, NO_LIMIT_BUDGET},
  };
  for (const Case& c : cases) EXPECT_EQ(move_budget(c.limits), c.budget) << c.what;
}

// A ponder hit gives the search the budget of its limits, counted from the
// start of pondering, and says when that is already spent.
TEST(Budget, PonderHitBudgetOfEachKind) {
  using K = limit_kind_tag;
  struct Case {
    const char* what;
    K kind;
    int fixed_time;
    std::uint64_t budget;
    bool spent;  // after 1/10 s of pondering
  };
  const Case cases[] = {
      {"a game clock's share", K::GAME_CLOCK, 0, 750, false},
      {"a fixed time shorter than the pondering", K::FIXED_TIME_PER_MOVE, 5, 5, true},
      {"a fixed time longer than the pondering", K::FIXED_TIME_PER_MOVE, 900, 900, false},
      {"no limit", K::NO_LIMIT, 0, NO_LIMIT_BUDGET, false},
      {"own time per move", K::OWN_TIME_PER_MOVE, 0, 1000, false},
  };
  for (const Case& c : cases) {
    fresh_clock();
    game_time.kind = c.kind;
    game_time.fixed_time = c.fixed_time;
    game_time.moves = 40;
    game_time.left = 30000;
    // Pondering began 1/10 s of process time ago.
    while (get_time() < 10) {
    }
    timestamp();
    game_time.timestamp = get_time() - 10;
    testing::internal::CaptureStdout();
    const bool spent = ponder_hit_budget();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(spent, c.spent) << c.what;
    EXPECT_EQ(game_time.stop_time, game_time.timestamp + c.budget) << c.what;
    EXPECT_NE(out.find("allocated were " + std::to_string(c.budget) + " 1/100 s\n"), std::string::npos) << out;
  }
}

TEST(Budget, TimeDiffIsADistanceInSeconds) {
  EXPECT_DOUBLE_EQ(time_diff(500, 200), 3.0);
  EXPECT_DOUBLE_EQ(time_diff(200, 500), 3.0);
}

// The first clock test must come early enough for any budget a game clock gives.
TEST(ClockTests, IntervalShrinksWithSmallGameClockBudgets) {
  struct Case {
    limit_kind_tag kind;
    int left;
    std::int64_t interval;
  };
  const Case cases[] = {
      {limit_kind_tag::OWN_TIME_PER_MOVE, 0, TIME_CHECK_INTERVAL},  // fixed time per move: as it always was
      {limit_kind_tag::GAME_CLOCK, 30000, TIME_CHECK_INTERVAL},     // 9.37 s
      {limit_kind_tag::GAME_CLOCK, 32 * 100, 100 * 200},            // 1 s
      {limit_kind_tag::GAME_CLOCK, 32 * 5, 5 * 200},                // 5/100 s
      {limit_kind_tag::GAME_CLOCK, 0, 64},                          // nothing left: the shortest interval
  };
  for (const Case& c : cases) {
    fresh_clock();
    game_time.kind = c.kind;
    game_time.left = c.left;
    allocate_time(0);
    EXPECT_EQ(time_check_interval, c.interval) << c.left;
    EXPECT_EQ(game_time.next_time_check, c.interval) << c.left;
  }
}

// A ponder hit or a long analysis arrives with many evaluations behind it.
TEST(ClockTests, NextCheckCountsOnFromTheEvaluationsSoFar) {
  fresh_clock();
  gamestat.evals = std::int64_t{INT_MAX} + 1000;
  allocate_time(0);
  EXPECT_EQ(game_time.next_time_check, std::int64_t{INT_MAX} + 1000 + TIME_CHECK_INTERVAL);
  EXPECT_EQ(time_check(), 0);
  EXPECT_EQ(game_time.next_time_check, std::int64_t{INT_MAX} + 1000 + 2 * TIME_CHECK_INTERVAL);
  gamestat.evals = 0;
}

// Process time stands still while the machine runs other work (or the engine
// sleeps); the interface's clock does not. Under a game clock the budget holds
// in wall-clock time too; a fixed time per move stays in process time.
TEST(ClockTests, GameClockBudgetEndsInWallClockTime) {
  fresh_clock();
  game_time.kind = limit_kind_tag::FIXED_TIME_PER_MOVE;
  game_time.fixed_time = 2;  // 2/100 s
  timestamp();
  allocate_time(0);
  EXPECT_FALSE(time_is_up());
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(time_is_up());
  EXPECT_EQ(time_check(), 1);

  fresh_clock();
  game_time.time_per_move = 10;  // 1 s
  timestamp();
  allocate_time(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_FALSE(time_is_up());
}

// The evaluations between clock tests suit this program's usual speed; where
// an interval takes more wall-clock time (a slow machine, a sanitizer build, a
// loaded one), the tests come more often, or the move would come late by up to
// an interval.
TEST(ClockTests, IntervalShortensWhenTheMachineIsSlow) {
  fresh_clock();
  game_time.kind = limit_kind_tag::FIXED_TIME_PER_MOVE;
  game_time.fixed_time = 640;  // 6.4 s: a test wanted every 1/10 s
  timestamp();
  allocate_time(0);
  const std::int64_t usual = time_check_interval;
  // At the usual speed: as it was.
  gamestat.evals += usual;
  EXPECT_FALSE(time_is_up());
  EXPECT_EQ(time_check_interval, usual);
  // An interval that took 3/10 s: a third of it, about.
  gamestat.evals += usual;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(time_is_up());
  EXPECT_LT(time_check_interval, usual / 2);
  EXPECT_GE(time_check_interval, 64);
  // A new search starts from the usual interval again.
  allocate_time(0);
  EXPECT_EQ(time_check_interval, usual);
  // A fixed time per move is no clock: its interval stays.
  fresh_clock();
  game_time.time_per_move = 100;
  timestamp();
  allocate_time(0);
  gamestat.evals += TIME_CHECK_INTERVAL;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(time_is_up());
  EXPECT_EQ(time_check_interval, TIME_CHECK_INTERVAL);
  gamestat.evals = 0;
}

TEST(ClockTests, PonderHitBudgetInWallClockCountsFromPonderStart) {
  fresh_clock();
  game_time.kind = limit_kind_tag::FIXED_TIME_PER_MOVE;
  game_time.fixed_time = 5;  // 5/100 s
  timestamp();
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  testing::internal::CaptureStdout();
  allocate_time(1);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(time_is_up());
}

// The interface charges its own work between sending a move and reading the
// reply; what its "time" reports show beyond the engine's own share comes off
// the wall-clock budget of the next move.
TEST(InterfaceLag, LearnedFromTheClockReportsAndTakenOffTheWallBudget) {
  fresh_clock();
  game_time.kind = limit_kind_tag::GAME_CLOCK;
  EXPECT_EQ(interface_lag(), 0);
  clock_reported(6000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  reply_sent();
  clock_reported(6000 - 15);  // charged 15/100 s for a reply of about 2/100 s
  const int lag = interface_lag();
  EXPECT_GE(lag, 8);
  EXPECT_LE(lag, 13);

  // Reports without a reply between them, a control that refills the clock and
  // a charge far beyond any interface's work teach nothing.
  clock_reported(5000);
  EXPECT_EQ(interface_lag(), lag);
  reply_sent();
  clock_reported(9000);
  EXPECT_EQ(interface_lag(), lag);
  reply_sent();
  clock_reported(9000 - 500);
  EXPECT_EQ(interface_lag(), lag);

  // A budget of 15/100 s less the lag ends in wall-clock time before 15/100 s.
  game_time.left = 32 * 15;
  timestamp();
  allocate_time(0);
  EXPECT_EQ(game_time.time_allocated, 15U);
  std::this_thread::sleep_for(std::chrono::milliseconds(10 * (15 - lag) + 30));
  EXPECT_TRUE(time_is_up());
}

TEST(InterfaceLag, FixedTimePerMoveAndStKeepTheirWholeBudget) {
  fresh_clock();
  game_time.kind = limit_kind_tag::GAME_CLOCK;
  clock_reported(6000);
  reply_sent();
  clock_reported(6000 - 50);
  ASSERT_GT(interface_lag(), 40);
  game_time.kind = limit_kind_tag::FIXED_TIME_PER_MOVE;
  game_time.fixed_time = 10;  // 1/10 s
  timestamp();
  allocate_time(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_FALSE(time_is_up());
}
