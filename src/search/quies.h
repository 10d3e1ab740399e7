// Quiescence search: winning captures below the full-width horizon.
#pragma once

// Fail-hard value of the position at current_ply, within [alpha, beta].
// index is the first free entry of move_array.
int quies(int alpha, int beta, int index);
