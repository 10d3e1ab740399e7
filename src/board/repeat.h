// Repetition and fifty-move detection from the signatures of the game positions
// since the last irreversible move, one list per side to move.
#pragma once

#include <array>
#include <cstddef>

#include "board/board.h"
#include "board/thread_state.h"

// Set once a full list has dropped its oldest entry, cleared when the lists are
// emptied: a take-back must then rebuild the lists from the game record, since
// the entries it would uncover are gone.
extern bool repetition_lists_cut;

void reset_rep_heads();
// Appends a game position to the list of side; a full list drops its oldest entry.
void add_rep_entry(unsigned side, const position_hash_t& h);
// Removes the last game position of side's list (no-op when empty).
void drop_rep_entry(unsigned side);
// Search node at ply with turn to move: 0 no draw, 1 repetition, 2 fifty-move rule.
int repetition_check(unsigned ply, const position_hash_t& hash_value);
inline int repetition_check(unsigned ply, const position_hash_t* hash_value) {
  return repetition_check(ply, *hash_value);
}
// Game position: 50 for the fifty-move rule, 1 for the third occurrence, else 0.
// Says nothing: the front end announces the fifty-move rule (game_draw).
int draw_by_repetition(const position_hash_t& hash_value);
inline int draw_by_repetition(const position_hash_t* hash_value) { return draw_by_repetition(*hash_value); }
