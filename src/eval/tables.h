// Piece values, material signatures, the game phase, the lazy-evaluation
// margin and the piece-square tables on which the evaluation rests.
#pragma once

#include <array>
#include <cstdint>

// Centipawns. The bishop is worth a little more than the knight; there is no pair bonus.
constexpr int PAWN_VALUE = 100;
constexpr int KNIGHT_VALUE = 350;
constexpr int BISHOP_VALUE = 355;
constexpr int ROOK_VALUE = 500;
constexpr int QUEEN_VALUE = 920;

// Material signature (move_flag_t::w_material / b_material): knights in bits 0..3,
// bishops 4..7, rooks 8..11, queens 12..15, pawn material in centipawns in 16..31.
constexpr std::uint32_t SIG_KNIGHT = 0x1;
constexpr std::uint32_t SIG_BISHOP = 0x10;
constexpr std::uint32_t SIG_ROOK = 0x100;
constexpr std::uint32_t SIG_QUEEN = 0x1000;
constexpr std::uint32_t SIG_PAWN = 0x640000;  // PAWN_VALUE << 16
// Set when a count is beyond what mat_dist covers (4+ N/B/R or 2+ Q).
constexpr std::uint32_t SIG_NO_INDEX_MASK = 0xeccc;

constexpr std::uint32_t sig_pawn_material(std::uint32_t sig) { return sig >> 16; }

struct material_distribution_t {
  std::uint32_t material_value;  // piece material, pawns excluded
  std::uint32_t valid;           // 1 in every entry
};

// Indexed by knights + 4 * bishops + 16 * rooks + 64 * queens (at most 3, 3, 3, 1).
extern const std::array<material_distribution_t, 128> mat_dist;

enum game_phase_tag : int {
  BOOK = 0,     // never set
  OPENING = 1,  // never set
  MIDDLEGAME = 2,
  ENDGAME = 3,
  PAWNLESS = 4,
};

// Fixed for a whole search by the material at its root; set by phase().
extern game_phase_tag game_phase;

// Piece-square table indexed by the 0x88 square; only on-board cells are read.
using table_t = std::array<std::int32_t, 128>;

extern const table_t knight_position;
extern const table_t bishop_position;
extern const table_t queen_position;
extern const table_t white_pawn_position;
extern const table_t black_pawn_position;
extern const table_t king_position;
extern const table_t king_eg_position;
extern const table_t king_bnb_position;
extern const table_t king_bnw_position;

// Piece material of a signature by the formula (each count a full 4-bit field).
unsigned piece_score_from_sig(std::uint32_t sig);
// The 7-bit mat_dist index of a signature, or -1 when it has none.
int make_mat_dist_index(std::uint32_t sig);
// The caller guarantees a valid index.
unsigned get_mat_dist_mat(int sig_7bit);
// Piece material of a signature: one table read, the formula for promoted material.
unsigned get_piece_material(std::uint32_t sig);
// Builds both material signatures from the piece list (stored only when both pointers
// are non-null) and returns White's material minus Black's.
int get_material_score(std::uint32_t* wmat, std::uint32_t* bmat);
// Classifies the root position (move_flags[0]) and switches null-move pruning.
void phase();
// For tests: forget the null-move setting phase() saw first, as in a fresh process.
void reset_phase_for_test();
