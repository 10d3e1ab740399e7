#include "search/strength.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "board/data.h"
#include "board/helpers.h"
#include "board/thread_state.h"
#include "eval/network.h"
#include "log/logger.h"
#include "search/mstimer.h"
#include "search/multipv.h"
#include "search/report.h"
#include "search/search.h"
#include "search/state.h"
#include "search/strong.h"
#include "search/thread_state.h"

bool strength_limited = false;
int strength_elo = STRENGTH_ELO_DEFAULT;

namespace {

// Rating -> internal setting, measured by games; between two points the
// setting is interpolated. Each rating is the level's result against
// Stockfish at the same UCI_Elo (1320 and up) or against the level above
// (below that).
struct calibration_point {
  int elo;
  double skill;
};
constexpr std::array<calibration_point, 9> calibration{{
    {600, 30.0},
    {800, 34.5},
    {1000, 39.0},
    {1200, 44.0},
    {1400, 46.5},
    {1700, 62.0},
    {1880, 66.0},
    {1950, 90.0},
    {STRENGTH_ELO_MAX, STRENGTH_SKILL_MAX},
}};

// A setting given directly, for the calibration; below zero: none.
double direct_skill = -1.0;

// The choices' own generator: splitmix64, the same on every platform.
std::uint64_t rng_state = 0;
bool rng_seeded = false;

std::uint64_t next_random() {
  if (!rng_seeded) {
    std::random_device device;
    rng_state = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    rng_seeded = true;
  }
  std::uint64_t z = (rng_state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Uniform in [0, 1).
double next_unit() { return static_cast<double>(next_random() >> 11) * (1.0 / 9007199254740992.0); }

// What strength_begin changed, for strength_end.
struct saved_settings {
  bool active = false;
  int lines = MULTIPV_MIN;
  int kind = SEARCH_CLASSIC;
  strong_eval_kind eval = strong_eval_kind::network;
  search_goal_tag goal{};
};
saved_settings saved{};
strength_plan_tag running_plan{};

// A line that ends in our side being mated.
bool mated(int score) { return score <= -(MATE_SCORE - MAX_PV); }

// The part of the move's time a person of the level would think, in ms:
// about half of what the clock allows for the move, a few seconds at most,
// none without a clock.
std::int64_t pace_budget() {
  std::int64_t target = 0;
  switch (srch->game_time.kind) {
    case limit_kind_tag::OWN_TIME_PER_MOVE: target = 100LL * srch->game_time.time_per_move; break;
    case limit_kind_tag::FIXED_TIME_PER_MOVE: target = srch->game_time.fixed_time; break;
    case limit_kind_tag::GAME_CLOCK:
      target = strong_clock_plan(srch->game_time.left, srch->game_time.moves, srch->game_time.increment).target;
      break;
    case limit_kind_tag::NO_LIMIT: return 0;
  }
  constexpr std::int64_t MOST = 3000;
  std::int64_t pace = target / 2;
  if (pace > MOST) pace = MOST;
  // Some moves come quicker than others.
  return static_cast<std::int64_t>(static_cast<double>(pace) * (0.5 + next_unit()));
}

}  // namespace

bool set_strength_elo(int elo) {
  if (elo < STRENGTH_ELO_MIN || elo > STRENGTH_ELO_MAX) return false;
  strength_elo = elo;
  direct_skill = -1.0;
  return true;
}

bool set_strength_skill(double skill) {
  if (!(skill >= 0.0 && skill <= STRENGTH_SKILL_MAX)) return false;
  direct_skill = skill;
  return true;
}

void set_strength_seed(std::uint64_t seed) {
  rng_state = seed;
  rng_seeded = true;
}

double strength_skill_for_elo(int elo) {
  if (elo <= calibration.front().elo) return calibration.front().skill;
  for (std::size_t i = 1; i < calibration.size(); ++i) {
    const calibration_point& hi = calibration[i];
    if (elo > hi.elo) continue;
    const calibration_point& lo = calibration[i - 1];
    return lo.skill + (hi.skill - lo.skill) * (elo - lo.elo) / (hi.elo - lo.elo);
  }
  return calibration.back().skill;
}

double strength_skill() { return direct_skill >= 0.0 ? direct_skill : strength_skill_for_elo(strength_elo); }

strength_plan_tag strength_plan_for(double skill, int elo) {
  strength_plan_tag plan;
  if (skill >= STRENGTH_SKILL_MAX) return plan;
  const double s = skill / STRENGTH_SKILL_MAX;
  // From a glance (a few dozen evaluations) to a deep search, evenly on a log scale.
  constexpr double FEWEST = 30.0, MOST = 4.0e6;
  plan.nodes = static_cast<std::int64_t>(FEWEST * std::pow(MOST / FEWEST, s));
  // Below nine tenths the level chooses among lines, the more and the more
  // freely the weaker it is.
  constexpr double CHOICE_ENDS = 0.9;
  if (s < CHOICE_ENDS) {
    const double w = (CHOICE_ENDS - s) / CHOICE_ENDS;
    plan.lines = 1 + static_cast<int>(std::lround(5.0 * w));
    plan.temperature = static_cast<int>(std::lround(8.0 + 200.0 * w * w));
  }
  // A beginner may walk into a mate; a club player sees it.
  plan.avoid_mates = elo >= 1200;
  return plan;
}

void strength_begin(std::int64_t limit_nodes) {
  saved = saved_settings{true, multipv_lines, search_kind, strong_eval, search_goal};
  const double skill = strength_skill();
  const int elo = direct_skill >= 0.0 ? STRENGTH_ELO_MAX : strength_elo;
  running_plan = strength_plan_for(skill, elo);
  search_kind = SEARCH_STRONG;
  // The levels were measured with the classic evaluation.
  strong_eval = strong_eval_kind::classic;
  set_multipv_lines(running_plan.lines);
  if (running_plan.nodes > 0 && (limit_nodes <= 0 || running_plan.nodes < limit_nodes)) {
    search_goal.nodes = running_plan.nodes;
    search_goal.nodes_after_first_depth = true;
  }
  log_msg("strength: skill %.1f, %lld nodes, %d lines, temperature %d.\n", skill,
          static_cast<long long>(running_plan.nodes), running_plan.lines, running_plan.temperature);
}

int strength_choose(int score) {
  const pv_line_tag* lines = nullptr;
  const int n = multipv_reported_lines(lines);
  if (n <= 1 || running_plan.temperature <= 0) return score;
  // Mated lines are left out while another line is not mated.
  bool any_alive = false;
  for (int i = 0; i < n; ++i) any_alive = any_alive || !mated(lines[i].score);
  const bool spare = running_plan.avoid_mates && any_alive;
  const int best = lines[0].score;
  // Mate scores would swamp the weights: count them as a big material edge.
  constexpr int EDGE = 2000;
  const int clipped_best = std::clamp(best, -EDGE, EDGE);
  std::array<double, MULTIPV_MAX> weight{};
  double total = 0.0;
  for (int i = 0; i < n; ++i) {
    if (spare && mated(lines[i].score)) continue;
    const double loss = static_cast<double>(clipped_best - std::clamp(lines[i].score, -EDGE, EDGE));
    weight[static_cast<std::size_t>(i)] = std::exp(-loss / running_plan.temperature);
    total += weight[static_cast<std::size_t>(i)];
  }
  if (total <= 0.0) return score;
  double r = next_unit() * total;
  int chosen = 0;
  for (int i = 0; i < n; ++i) {
    const double w = weight[static_cast<std::size_t>(i)];
    if (w <= 0.0) continue;
    chosen = i;
    if (r < w) break;
    r -= w;
  }
  const pv_line_tag& line = lines[chosen];
  if (line.moves[0].from_to == 0) return score;
  brd.principal_variation[0] = line.moves;
  log_msg("strength: line %d of %d chosen, %d against %d.\n", chosen + 1, n, line.score, best);
  return line.score;
}

void strength_pace() {
  // Stopped by the user or the clock: the move is wanted now.
  if (srch->abort_search != 0 && !node_limit_reached()) return;
  if (saved_command != 0) return;
  const std::int64_t pace = pace_budget();
  if (pace <= 0 || legal_move_count() <= 1) return;
  const auto until = wall_thinking_began() + std::chrono::milliseconds(pace);
  srch->abort_search = 0;
  while (std::chrono::steady_clock::now() < until) {
    search_report.poll(SEARCHING);
    if (srch->abort_search != 0 || saved_command != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  srch->abort_search = 0;
}

void strength_end() {
  if (!saved.active) return;
  set_multipv_lines(saved.lines);
  search_kind = saved.kind;
  strong_eval = saved.eval;
  search_goal = saved.goal;
  saved.active = false;
}
