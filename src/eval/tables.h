// Piece values, material signatures, game phase and piece-square tables.
// (Stub: the evaluation work fills in the rest.)
#pragma once

#include <cstdint>

// Lazy-evaluation margin; grows only.
extern int max_pos_score;

// Builds both material signatures from the piece list (stored when both pointers
// are non-null) and returns White's material minus Black's.
int get_material_score(std::uint32_t* wmat, std::uint32_t* bmat);
