// Move ordering: keys for the moves of one node and lazy selection of the best.
#pragma once

#include <cstdint>

// Ordering keys.
constexpr std::int32_t KEY_TT_MOVE = 2000;
constexpr std::int32_t KEY_CAPTURE_BIAS = 30;  // added to the exchange value
constexpr std::int32_t KEY_KILLER = 80;
// pick() never brings forward a key at or below this: a loop that finds one
// at its front knows that every move left is keyed so.
constexpr std::int32_t PICK_FLOOR = -20000;

// Keys move_array[index .. end_index - 1]. use_tt is non-zero when tt_from_to is
// a move worth trying first; n is the depth the children will be searched with.
// Returns 0.
int order_moves(int index, int end_index, std::int32_t tt_from_to, std::uint32_t use_tt, int n);
// Brings the first move with the highest key in [start_index, end_index) to the front.
void pick(int start_index, int end_index);
