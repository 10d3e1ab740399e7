// Play at a chosen strength (UCI_LimitStrength, UCI_Elo, --elo): the engine's
// own moves come from a search with a budget of nodes that grows with the
// level and a choice among its best few lines that grows wilder as the level
// falls. Off by default; analysis is never limited.
//
// The rating scale is the one Stockfish's UCI_Elo is calibrated on; the table
// in strength.cpp that turns a rating into the internal setting was fitted by
// games (tools/calibrate.py).
#pragma once

#include <cstdint>

constexpr int STRENGTH_ELO_MIN = 600;
// The full strength of the strong search on the same scale: the level at which
// nothing is limited any more.
constexpr int STRENGTH_ELO_MAX = 2000;
constexpr int STRENGTH_ELO_DEFAULT = STRENGTH_ELO_MAX;

// The internal setting: 0 the weakest, STRENGTH_SKILL_MAX full strength.
constexpr double STRENGTH_SKILL_MAX = 100.0;

// Whether the engine's own moves are limited, and at which rating.
extern bool strength_limited;
extern int strength_elo;

// False, with nothing changed, when elo is out of range.
bool set_strength_elo(int elo);
// The internal setting itself instead of the one a rating maps to (for the
// calibration); false when skill is outside 0..STRENGTH_SKILL_MAX.
bool set_strength_skill(double skill);
// The choices among lines repeat with the same seed; without one they differ
// from run to run.
void set_strength_seed(std::uint64_t seed);

// The internal setting the running level plays at.
double strength_skill();
// The internal setting for a rating (STRENGTH_ELO_MIN..STRENGTH_ELO_MAX).
double strength_skill_for_elo(int elo);

// What a level does.
struct strength_plan_tag {
  std::int64_t nodes = 0;   // evaluations a move may cost; 0: no limit
  int lines = 1;            // best lines to choose from
  int temperature = 0;      // centipawns: how far a worse line may tempt it
  bool avoid_mates = true;  // never choose a line that is mated when another is not
};
strength_plan_tag strength_plan_for(double skill, int elo);

// ---------------------------------------------------------------- a move
// The engine's move search calls these around its iterative deepening when
// the limit applies.

// Sets the search up for the level: the strong search, the level's lines and
// node budget (within limit_nodes when that is set). Undone by strength_end.
void strength_begin(std::int64_t limit_nodes);
// Chooses among the lines the search left and puts the chosen one into the
// principal variation; returns its score (score, the search's, when there was
// nothing to choose from).
int strength_choose(int score);
// Before the move is given: a person of the level takes a moment, a few
// seconds at most, never a large share of the clock; the input is read
// meanwhile as during the search, and what stops a search ends the pause.
void strength_pace();
// The search's own settings again.
void strength_end();
