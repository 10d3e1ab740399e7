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

// Slot 0 is filled only from the principal variation; cutoffs replace slot 1.
extern std::array<std::array<killer_struct_tag, 2>, MAX_PV> Killer;

// Clears the table (only while killers are in use).
void reset_killers();
// Records a cutoff by the quiet move from_to at current_ply.
void update_killers(std::int32_t from_to);
// Caps both use counts of the ply at 3.
void reset_killer_use_count(unsigned ply);
// Copies the principal variation of ply 0 into slot 0 of each ply.
void pv_2_killer();
