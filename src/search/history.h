// Killer moves: per ply, two quiet moves that caused cutoffs. The search's
// memory of good quiet moves; any other such table belongs here beside them.
#pragma once

#include <array>
#include <cstdint>

#include "board/chess.h"

struct killer_struct_tag {
  std::int32_t from_to;    // 0 when empty
  std::int32_t use_count;  // cutoffs by this move at this ply, capped now and then
};

// Clears the table (only while killers are in use).
void reset_killers();
// Records a cutoff by the quiet move from_to at current_ply.
void update_killers(std::int32_t from_to);
// Caps both use counts of the ply at 3.
void reset_killer_use_count(unsigned ply);
// Copies the principal variation of ply 0 into slot 0 of each ply.
void pv_2_killer();

// Quiet-move history of the strong search: for each side, from and to square
// (0x88), how often the move cut off lately, with a slow decay towards 0.
constexpr int HISTORY_MAX = 8192;

// The history score of from_to for side (WHITE or BLACK).
int history_score(unsigned side, std::int32_t from_to);
// Adds bonus (negative: a malus) to the move's score, pulled back so that the
// score stays within +-HISTORY_MAX.
void update_history(unsigned side, std::int32_t from_to, int bonus);
// Halves every score: the start of a new search keeps what it taught, weaker.
void age_history();
void clear_history();
// The counter move stored for the previous move prev (0: none), and its update.
std::int32_t counter_move(std::int32_t prev);
void update_counter_move(std::int32_t prev, std::int32_t from_to);
void clear_counter_moves();

// A new game: every thread's search memory (killers, history, counter moves,
// the strong search's tables, the last lines, the check and exchange caches)
// as a fresh process has it; the helper threads end. The transposition and
// pawn tables are the callers'. Only between searches.
void forget_search_memory();
