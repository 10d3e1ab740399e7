#include "search/mstimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "board/data.h"
#include "board/thread_state.h"
#include "interface/main.h"
#include "search/thread_state.h"
#include "search/threads.h"

namespace {

void fresh_clock() {
  ASSERT_EQ(reset_engine_state(), 0);
  brd.gamestat.evals = 0;
}

// Enough process time spent that a thinking start this far back is a real moment.
void spend_process_time(std::uint64_t ms) {
  while (get_time() < ms) {
  }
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
      {"default fixed time", limit_kind_tag::OWN_TIME_PER_MOVE, 0, 0, 300000, 0, 0, 10000},
      {"40 moves in 5 minutes", limit_kind_tag::GAME_CLOCK, 100, 40, 300000, 0, 0, 7500},
      {"sudden death with increment", limit_kind_tag::GAME_CLOCK, 100, 0, 60000, 2000, 0, 3475},
      {"sudden death, 5 minutes", limit_kind_tag::GAME_CLOCK, 100, 0, 300000, 0, 0, 9375},
      {"st keeps its budget whatever time says", limit_kind_tag::FIXED_TIME_PER_MOVE, 100, 40, 40000, 0, 3000, 3000},
      // A clock run out or a negative increment leaves nothing, not an endless budget.
      {"negative clock", limit_kind_tag::GAME_CLOCK, 100, 0, -10000, 0, 0, 0},
      {"negative clock in a control", limit_kind_tag::GAME_CLOCK, 100, 40, -4000, 0, 0, 0},
      {"negative increment", limit_kind_tag::GAME_CLOCK, 100, 40, 300000, -10000, 0, 0},
      // Increments and clocks below a second count to the millisecond.
      {"10 s + 0.1 s", limit_kind_tag::GAME_CLOCK, 100, 0, 10000, 100, 0, 312 + 80},
      {"a clock of 1.234 s", limit_kind_tag::GAME_CLOCK, 100, 40, 1234, 0, 0, 30},
  };
  for (const Case& c : cases) {
    srch->game_time = game_time_tag{};
    srch->game_time.time_per_move = c.time_per_move;
    init_game_time();
    srch->game_time.kind = c.kind;
    srch->game_time.moves = c.moves;
    srch->game_time.left = c.left;
    srch->game_time.increment = c.increment;
    srch->game_time.fixed_time = c.fixed_time;
    // The process clock may tick between allocate_time's reading and ours.
    const std::uint64_t before = get_time();
    allocate_time(0);
    const std::uint64_t after = get_time();
    EXPECT_EQ(srch->game_time.time_allocated, c.budget) << c.what;
    EXPECT_GE(srch->game_time.stop_time, before + c.budget) << c.what;
    EXPECT_LE(srch->game_time.stop_time, after + c.budget) << c.what;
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
      {"40 moves in 5 minutes: the plain share", 300000, 40, 0, 7500},
      {"sudden death: the plain share", 300000, 0, 0, 9375},
      {"two moves to go: half the clock", 30000, 2, 0, 15000},
      {"last move, 30 s: a sixteenth kept", 30000, 1, 0, 30000 - 1875},
      {"last move, 10 minutes", 600000, 1, 0, 600000 - 37500},
      {"last move, 1 s: a tenth of a second kept", 1000, 1, 0, 900},
      {"last move with an increment", 30000, 1, 2000, 30000 - 1875},
      {"last move, 3/10 s", 300, 1, 0, 200},
      {"last move, 1/5 s: half of it", 200, 1, 0, 100},
      {"last move, 5/100 s", 50, 1, 0, 25},
      {"last move, 2/100 s", 20, 1, 0, 10},
      {"last move, 3 ms", 3, 1, 0, 1},
      {"last move, 1 ms", 1, 1, 0, 0},
      {"last move, nothing left", 0, 1, 0, 0},
      {"increment beyond a sudden-death clock", 500, 0, 2000, 400},
      {"increment beyond the clock at zero", 0, 0, 2000, 0},
      {"increment within the clock", 60000, 0, 2000, 3475},
      {"an increment of 1/10 s", 10000, 0, 100, 392},
      {"an increment of 1/2 s", 60000, 0, 500, 1875 + 400},
      {"a clock run out", -10000, 1, 0, 0},
      {"a clock run out, with an increment", -10000, 0, 5000, 0},
      {"the largest clock, last move", INT_MAX, 1, 0, INT_MAX - INT_MAX / 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clock_budget(c.left, c.moves, c.increment), c.budget) << c.what;
    // And so allocate_time, stop time included.
    fresh_clock();
    srch->game_time.kind = limit_kind_tag::GAME_CLOCK;
    srch->game_time.left = c.left;
    srch->game_time.moves = c.moves;
    srch->game_time.increment = c.increment;
    // The process clock may tick between allocate_time's reading and ours.
    const std::uint64_t before = get_time();
    allocate_time(0);
    const std::uint64_t after = get_time();
    EXPECT_EQ(srch->game_time.time_allocated, static_cast<std::uint64_t>(c.budget)) << c.what;
    EXPECT_GE(srch->game_time.stop_time, before + static_cast<std::uint64_t>(c.budget)) << c.what;
    EXPECT_LE(srch->game_time.stop_time, after + static_cast<std::uint64_t>(c.budget)) << c.what;
    if (c.left > 0) {
      EXPECT_LT(c.budget, c.left) << c.what;
    }
  }
  // A fixed time per move ("st", UCI's movetime) is no clock: it keeps its budget.
  fresh_clock();
  srch->game_time.kind = limit_kind_tag::FIXED_TIME_PER_MOVE;
  srch->game_time.moves = 1;
  srch->game_time.left = 3000;
  srch->game_time.fixed_time = 3000;
  allocate_time(0);
  EXPECT_EQ(srch->game_time.time_allocated, 3000U);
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
      {"sudden death, a minute", 60000, 0, 0, 2000, 8000},
      {"sudden death, 10 s", 10000, 0, 0, 333, 1332},
      {"sudden death, 10 s + 0.1 s", 10000, 0, 100, 413, 1652},
      {"sudden death with an increment", 60000, 0, 2000, 3600, 12000},
      {"40 moves in 5 minutes", 300000, 40, 0, 7500, 30000},
      {"last move of a control", 30000, 1, 0, 30000 - 1875, 30000 - 1875},
      {"increment beyond the clock", 500, 0, 2000, 400, 400},
      {"1/100 s left", 10, 0, 0, 0, 0},
      {"nothing left", 0, 0, 0, 0, 0},
      {"a clock run out", -10000, 0, 5000, 0, 0},
  };
  for (const Case& c : cases) {
    const clock_plan_tag plan = strong_clock_plan(c.left, c.moves, c.increment);
    EXPECT_EQ(plan.target, c.target) << c.what;
    EXPECT_EQ(plan.hard, c.hard) << c.what;
    fresh_clock();
    strong_clock = true;
    srch->game_time.kind = limit_kind_tag::GAME_CLOCK;
    srch->game_time.left = c.left;
    srch->game_time.moves = c.moves;
    srch->game_time.increment = c.increment;
    allocate_time(0);
    EXPECT_EQ(srch->game_time.time_allocated, static_cast<std::uint64_t>(c.hard)) << c.what;
    EXPECT_EQ(clock_target, c.target) << c.what;
    strong_clock = false;
    allocate_time(0);
    EXPECT_EQ(srch->game_time.time_allocated, static_cast<std::uint64_t>(clock_budget(c.left, c.moves, c.increment)))
        << c.what;
  }
}

TEST(Budget, PonderHitCountsFromTheStartOfPondering) {
  fresh_clock();
  srch->game_time.kind = limit_kind_tag::GAME_CLOCK;
  srch->game_time.moves = 40;
  srch->game_time.left = 300000;
  srch->game_time.timestamp = get_time() - 5000;  // pondering began 5 s ago
  testing::internal::CaptureStdout();
  allocate_time(1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(srch->game_time.stop_time, srch->game_time.timestamp + 7500);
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
      {"own time per move", {K::OWN_TIME_PER_MOVE, 100, 3000, 40, 300, 300000, 300000, 2000}, 10000},
      {"own time per move below zero", {K::OWN_TIME_PER_MOVE, -5, 0, 0, 0, 0, 0, 0}, 0},
      {"fixed time: the clock is not read", {K::FIXED_TIME_PER_MOVE, 100, 3000, 40, 5, 40000, 1000, 2000}, 3000},
      {"fixed time of a millisecond", {K::FIXED_TIME_PER_MOVE, 100, 1, 1, 0, 0, 0, 0}, 1},
      {"game clock: 40 moves in 5 minutes", {K::GAME_CLOCK, 100, 3000, 40, 300, 300000, 300000, 0}, 7500},
      {"game clock: sudden death with increment", {K::GAME_CLOCK, 100, 0, 0, 60, 60000, 300000, 2000}, 3475},
      {"game clock: the last move", {K::GAME_CLOCK, 100, 0, 1, 30, 30000, 300000, 0}, 30000 - 1875},
      {"game clock run out", {K::GAME_CLOCK, 100, 0, 0, 0, -10000, 300000, 0}, 0},
      {"no limit", {K::NO_LIMIT, 100, 3000, 40, 300, 1000, 1000, 0}, NO_LIMIT_BUDGET},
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
      {"a game clock's share", K::GAME_CLOCK, 0, 7500, false},
      {"a fixed time shorter than the pondering", K::FIXED_TIME_PER_MOVE, 50, 50, true},
      {"a fixed time longer than the pondering", K::FIXED_TIME_PER_MOVE, 9000, 9000, false},
      {"no limit", K::NO_LIMIT, 0, NO_LIMIT_BUDGET, false},
      {"own time per move", K::OWN_TIME_PER_MOVE, 0, 10000, false},
  };
  for (const Case& c : cases) {
    fresh_clock();
    srch->game_time.kind = c.kind;
    srch->game_time.fixed_time = c.fixed_time;
    srch->game_time.moves = 40;
    srch->game_time.left = 300000;
    // Pondering began 1/10 s of process time ago.
    while (get_time() < 100) {
    }
    timestamp();
    srch->game_time.timestamp = get_time() - 100;
    testing::internal::CaptureStdout();
    const bool spent = ponder_hit_budget();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(spent, c.spent) << c.what;
    EXPECT_EQ(srch->game_time.stop_time, srch->game_time.timestamp + c.budget) << c.what;
    const std::uint64_t hundredths = c.budget == NO_LIMIT_BUDGET ? c.budget : c.budget / 10;
    EXPECT_NE(out.find("allocated were " + std::to_string(hundredths) + " 1/100 s\n"), std::string::npos) << out;
  }
}

TEST(Budget, TimeDiffIsADistanceInSeconds) {
  EXPECT_DOUBLE_EQ(time_diff(5000, 2000), 3.0);
  EXPECT_DOUBLE_EQ(time_diff(2000, 5000), 3.0);
  EXPECT_DOUBLE_EQ(time_diff(2000, 2125), 0.125);
}

// Since the start of thinking, in ms and in seconds; a start still to come
// counts as the distance in seconds and below 0 in ms.
TEST(Budget, ElapsedCountsFromTheThinkingStart) {
  fresh_clock();
  spend_process_time(200);
  srch->game_time.timestamp = get_time() - 150;
  const std::int64_t ms = elapsed_ms();
  EXPECT_GE(ms, 150);
  EXPECT_LT(ms, 1150);
  const double s = elapsed_seconds();
  EXPECT_GE(s, 0.150);
  EXPECT_LT(s, 1.150);
  srch->game_time.timestamp = get_time() + 5000;
  EXPECT_LE(elapsed_ms(), -4000);
  EXPECT_GT(elapsed_ms(), -5001);
  EXPECT_GT(elapsed_seconds(), 4.0);
  EXPECT_LE(elapsed_seconds(), 5.0);
}

// The strong search's soft limit after an iteration: a share of the clock's
// target by how long the best move has stayed, more after a score drop; only
// for the engine's own move under a game clock, from depth 4.
TEST(Budget, StrongSoftLimitFollowsTheBestMove) {
  struct Iteration {
    std::int32_t best;
    int score;
  };
  struct Case {
    const char* what;
    std::vector<Iteration> iterations;  // depths 4, 5, ...; the last one decides
    double share;                       // 0: never stops early
    bool own_move = true;
    limit_kind_tag kind = limit_kind_tag::GAME_CLOCK;
  };
  const Case cases[] = {
      {"best move changed", {{0x0101, 0}, {0x0202, 0}}, 1.1},
      {"the first iteration is a change", {{0x0101, 0}}, 1.1},
      {"stayed once", {{0x0101, 0}, {0x0101, 0}}, 0.65},
      {"stayed twice", {{0x0101, 0}, {0x0101, 0}, {0x0101, 0}}, 0.65},
      {"stayed three times", {{0x0101, 0}, {0x0101, 0}, {0x0101, 0}, {0x0101, 0}}, 0.45},
      {"stayed, score fell by 31", {{0x0101, 0}, {0x0101, 0}, {0x0101, 0}, {0x0101, -31}}, 0.45 * 1.5},
      {"stayed, score fell by 30", {{0x0101, 0}, {0x0101, 0}, {0x0101, 0}, {0x0101, -30}}, 0.45},
      {"changed, score fell", {{0x0101, 100}, {0x0202, 0}}, 1.1 * 1.5},
      {"pondering or analysing", {{0x0101, 0}, {0x0101, 0}}, 0, false},
      {"fixed time", {{0x0101, 0}, {0x0101, 0}}, 0, true, limit_kind_tag::FIXED_TIME_PER_MOVE},
      {"no limit", {{0x0101, 0}, {0x0101, 0}}, 0, true, limit_kind_tag::NO_LIMIT},
  };
  // With 200 ms spent: stops with a target 4 % below 200 / share, goes on 4 % above.
  constexpr std::int64_t SPENT = 200;
  const auto stops = [](const Case& c, std::int64_t target) {
    fresh_clock();
    srch->game_time.kind = c.kind;
    clock_target = target;
    strong_time_reset();
    bool stop = false;
    int depth = 4;
    for (const Iteration& it : c.iterations) {
      srch->game_time.timestamp = get_time() - SPENT;
      stop = strong_stop_after_iteration(depth++, it.best, it.score, c.own_move);
    }
    return stop;
  };
  spend_process_time(2 * SPENT);
  for (const Case& c : cases) {
    if (c.share == 0) {
      EXPECT_FALSE(stops(c, 0)) << c.what;
      continue;
    }
    EXPECT_TRUE(stops(c, static_cast<std::int64_t>(SPENT / c.share * 0.96))) << c.what;
    EXPECT_FALSE(stops(c, static_cast<std::int64_t>(SPENT / c.share * 1.04))) << c.what;
  }
  // Below depth 4 it never stops, even with the target spent.
  fresh_clock();
  srch->game_time.kind = limit_kind_tag::GAME_CLOCK;
  srch->game_time.timestamp = get_time() - SPENT;
  clock_target = 0;
  strong_time_reset();
  EXPECT_FALSE(strong_stop_after_iteration(3, 0x0101, 0, true));
  EXPECT_TRUE(strong_stop_after_iteration(4, 0x0101, 0, true));
  // A reset forgets the move that stayed: it counts as a change again.
  clock_target = static_cast<std::int64_t>(SPENT / 0.65 * 0.96);
  strong_time_reset();
  EXPECT_FALSE(strong_stop_after_iteration(4, 0x0101, 0, true));
  EXPECT_TRUE(strong_stop_after_iteration(5, 0x0101, 0, true));
  strong_time_reset();
  EXPECT_FALSE(strong_stop_after_iteration(6, 0x0101, 0, true));
  // A thinking start after the clock's reading: not yet time, whatever the target.
  srch->game_time.timestamp = get_time() + 5000;
  clock_target = -1000000;
  EXPECT_FALSE(strong_stop_after_iteration(7, 0x0101, 0, true));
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
      {limit_kind_tag::GAME_CLOCK, 300000, TIME_CHECK_INTERVAL},    // 9.37 s
      {limit_kind_tag::GAME_CLOCK, 32 * 1000, 1000 * 20},           // 1 s
      {limit_kind_tag::GAME_CLOCK, 32 * 50, 50 * 20},               // 5/100 s
      {limit_kind_tag::GAME_CLOCK, 0, 64},                          // nothing left: the shortest interval
  };
  for (const Case& c : cases) {
    fresh_clock();
    srch->game_time.kind = c.kind;
    srch->game_time.left = c.left;
    allocate_time(0);
    EXPECT_EQ(time_check_interval, c.interval) << c.left;
    EXPECT_EQ(srch->game_time.next_clock_test, c.interval) << c.left;
    // The input is looked at sooner.
    EXPECT_EQ(srch->game_time.next_time_check, std::min(c.interval, INPUT_POLL_EVALS)) << c.left;
  }
}

// A ponder hit or a long analysis arrives with many evaluations behind it.
TEST(ClockTests, NextCheckCountsOnFromTheEvaluationsSoFar) {
  fresh_clock();
  brd.gamestat.evals = std::int64_t{INT_MAX} + 1000;
  allocate_time(0);
  EXPECT_EQ(srch->game_time.next_clock_test, std::int64_t{INT_MAX} + 1000 + TIME_CHECK_INTERVAL);
  EXPECT_EQ(srch->game_time.next_time_check, std::int64_t{INT_MAX} + 1000 + INPUT_POLL_EVALS);
  EXPECT_EQ(time_check(), 0);
  EXPECT_EQ(srch->game_time.next_clock_test, std::int64_t{INT_MAX} + 1000 + 2 * TIME_CHECK_INTERVAL);
  brd.gamestat.evals = 0;
}

// Process time stands still while the machine runs other work (or the engine
// sleeps); the interface's clock does not. Under a game clock the budget holds
// in wall-clock time too; a fixed time per move stays in process time.
TEST(ClockTests, GameClockBudgetEndsInWallClockTime) {
  fresh_clock();
  srch->game_time.kind = limit_kind_tag::FIXED_TIME_PER_MOVE;
  srch->game_time.fixed_time = 20;  // 2/100 s
  timestamp();
  allocate_time(0);
  EXPECT_FALSE(time_is_up());
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(time_is_up());
  EXPECT_EQ(time_check(), 1);

  fresh_clock();
  srch->game_time.time_per_move = 10;  // 1 s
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
  srch->game_time.kind = limit_kind_tag::FIXED_TIME_PER_MOVE;
  srch->game_time.fixed_time = 6400;  // 6.4 s: a test wanted every 1/10 s
  timestamp();
  allocate_time(0);
  const std::int64_t usual = time_check_interval;
  // At the usual speed: as it was.
  brd.gamestat.evals += usual;
  EXPECT_FALSE(time_is_up());
  EXPECT_EQ(time_check_interval, usual);
  // An interval that took 3/10 s: a third of it, about.
  brd.gamestat.evals += usual;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(time_is_up());
  EXPECT_LT(time_check_interval, usual / 2);
  EXPECT_GE(time_check_interval, 64);
  // A new search starts from the usual interval again.
  allocate_time(0);
  EXPECT_EQ(time_check_interval, usual);
  // A fixed time per move is no clock: its interval stays.
  fresh_clock();
  srch->game_time.time_per_move = 100;
  timestamp();
  allocate_time(0);
  brd.gamestat.evals += TIME_CHECK_INTERVAL;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(time_is_up());
  EXPECT_EQ(time_check_interval, TIME_CHECK_INTERVAL);
  brd.gamestat.evals = 0;
}

TEST(ClockTests, PonderHitBudgetInWallClockCountsFromPonderStart) {
  fresh_clock();
  srch->game_time.kind = limit_kind_tag::FIXED_TIME_PER_MOVE;
  srch->game_time.fixed_time = 50;  // 5/100 s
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
  srch->game_time.kind = limit_kind_tag::GAME_CLOCK;
  EXPECT_EQ(interface_lag(), 0);
  clock_reported(60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  reply_sent();
  clock_reported(60000 - 150);  // charged 15/100 s for a reply of about 2/100 s
  const int lag = interface_lag();
  EXPECT_GE(lag, 80);
  EXPECT_LE(lag, 130);

  // Reports without a reply between them, a control that refills the clock and
  // a charge far beyond any interface's work teach nothing.
  clock_reported(50000);
  EXPECT_EQ(interface_lag(), lag);
  reply_sent();
  clock_reported(90000);
  EXPECT_EQ(interface_lag(), lag);
  reply_sent();
  clock_reported(90000 - 5000);
  EXPECT_EQ(interface_lag(), lag);

  // A budget of 15/100 s less the lag ends in wall-clock time before 15/100 s.
  srch->game_time.left = 32 * 150;
  timestamp();
  allocate_time(0);
  EXPECT_EQ(srch->game_time.time_allocated, 150U);
  std::this_thread::sleep_for(std::chrono::milliseconds(150 - lag + 30));
  EXPECT_TRUE(time_is_up());
}

TEST(InterfaceLag, FixedTimePerMoveAndStKeepTheirWholeBudget) {
  fresh_clock();
  srch->game_time.kind = limit_kind_tag::GAME_CLOCK;
  clock_reported(60000);
  reply_sent();
  clock_reported(60000 - 500);
  ASSERT_GT(interface_lag(), 400);
  srch->game_time.kind = limit_kind_tag::FIXED_TIME_PER_MOVE;
  srch->game_time.fixed_time = 100;  // 1/10 s
  timestamp();
  allocate_time(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_FALSE(time_is_up());
}

// Helpers cost every move the wall-clock time of waking them and waiting for
// them to stop: a move with helpers keeps twice the largest recent cost of its
// budget unspent, and a budget too small for that leaves them parked.
TEST(HelperOverhead, ComesOffTheWallBudgetAndParksTheHelpersOnLittleTime) {
  if (max_search_threads() < 2) GTEST_SKIP() << "one processor";
  fresh_clock();
  reset_clock_for_test();
  ASSERT_TRUE(set_search_threads(4));
  EXPECT_EQ(helper_overhead(), 0);
  helper_cost_measured(std::chrono::microseconds(20000));
  EXPECT_EQ(helper_overhead(), 40);
  struct Case {
    const char* what;
    limit_kind_tag kind;
    int left, fixed_time;
    bool helpers;
    std::int64_t wall;
  };
  const Case cases[] = {
      {"a minute: room for helpers", limit_kind_tag::GAME_CLOCK, 32 * 1000, 0, true, 1000 - 40},
      {"a fixed second", limit_kind_tag::FIXED_TIME_PER_MOVE, 0, 1000, true, 1000 - 40},
      {"a target of less than ten times the overhead", limit_kind_tag::GAME_CLOCK, 32 * 300, 0, false, 300},
      {"a fixed 3/10 s", limit_kind_tag::FIXED_TIME_PER_MOVE, 0, 300, false, 300},
      {"no limit", limit_kind_tag::NO_LIMIT, 0, 0, true, NO_LIMIT_BUDGET},
  };
  for (const Case& c : cases) {
    srch->game_time.kind = c.kind;
    srch->game_time.left = c.left;
    srch->game_time.moves = 0;
    srch->game_time.fixed_time = c.fixed_time;
    allocate_time(0);
    EXPECT_EQ(helpers_fit_budget(), c.helpers) << c.what;
    EXPECT_EQ(wall_budget(), c.wall) << c.what;
  }
  // Without a measured cost the least target for helpers is 50 ms: 2 s of
  // sudden death leaves 62 ms for a move, 1 s 31 ms.
  reset_clock_for_test();
  for (const auto& [left, helpers] : {std::pair{2000, true}, std::pair{1000, false}}) {
    srch->game_time.kind = limit_kind_tag::GAME_CLOCK;
    srch->game_time.left = left;
    allocate_time(0);
    EXPECT_EQ(helpers_fit_budget(), helpers) << left;
  }
  // The cost fades by a sixteenth a move unless measured again.
  helper_cost_measured(std::chrono::microseconds(16000));
  helper_cost_measured(std::chrono::microseconds(0));
  EXPECT_EQ(helper_overhead(), 30);
  set_search_threads(1);
  srch->game_time.kind = limit_kind_tag::FIXED_TIME_PER_MOVE;
  srch->game_time.fixed_time = 1000;
  allocate_time(0);
  EXPECT_EQ(wall_budget(), 1000);  // one thread: nothing kept for helpers
  reset_clock_for_test();
}
