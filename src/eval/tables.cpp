/*
 * Works out a side's material from a packed signature, derives the game phase from it and holds
 * the piece-square tables, which are built at compile time. Signatures come from a walk over the
 * piece list. One with small counts is squeezed into a 7-bit index and looked up in mat_dist, the
 * others go through the multiplication formula, and both ways agree wherever an index exists.
 * phase() reads the root's two signatures and sets game_phase and the null-move option, so the
 * signatures must be in place before it runs.
 */
#include "eval/tables.h"

#include <cstddef>

#include "board/data.h"
#include "board/thread_state.h"
#include "log/logger.h"

namespace {

// Unpacks the index that make_mat_dist_index packs: two bits each for knights, bishops and rooks,
// one for the queen. Index 22 is 2 + 4 + 16, so two knights, a bishop and a rook: 700 + 355 + 500
// = 1555.
constexpr unsigned material_of_index(unsigned i) {
  return (i & 3U) * KNIGHT_VALUE + ((i >> 2) & 3U) * BISHOP_VALUE + ((i >> 4) & 3U) * ROOK_VALUE +
         ((i >> 6) & 1U) * QUEEN_VALUE;
}

constexpr std::array<material_distribution_t, 128> make_mat_dist() {
  std::array<material_distribution_t, 128> t{};
  for (unsigned i = 0; i < t.size(); ++i) t[i] = {material_of_index(i), 1};
  return t;
}

// Grids are written as printed, rank 8 first and files a..h; this spreads them
// over the 0x88 board (square = 16 * rank + file). Off-board cells are filler.
using grid_t = std::array<std::int32_t, 64>;

// The grid's last row becomes rank 0: a1 is cell 56 and goes to square 0, h8 is cell 7 and goes to
// square 119. Cells that no square maps to keep the 0 of the initialiser.
constexpr table_t from_grid(const grid_t& g) {
  table_t t{};
  for (int rank = 0; rank < 8; ++rank)
    for (int file = 0; file < 8; ++file)
      t[static_cast<std::size_t>(16 * rank + file)] = g[static_cast<std::size_t>(8 * (7 - rank) + file)];
  return t;
}

// -1 until phase() has run once; then the null-move bit as the user set it.
int user_nulloption = -1;

}  // namespace

// The extern declaration in the header gives this constant external linkage; without it constexpr
// would keep the table private to this translation unit and other users would not link.
constexpr std::array<material_distribution_t, 128> mat_dist = make_mat_dist();
// Index 5 is a knight and a bishop, 64 a lone queen, 127 three of each minor piece and rook plus a
// queen. A changed piece value stops the build here until these sums are adjusted.
static_assert(mat_dist[0].material_value == 0);
static_assert(mat_dist[5].material_value == 705);
static_assert(mat_dist[64].material_value == 920);
static_assert(mat_dist[127].material_value == 4535);

game_phase_tag game_phase = MIDDLEGAME;

// Each grid reads like a board diagram: rank 8 at the top, the a-file on the left.
// clang-format off
constexpr table_t knight_position = from_grid({
  -5, -4, -3, -3, -3, -3, -4, -5,
  -4, -4, -2,  0,  0, -2, -4, -4,
  -3, -2,  3,  3,  3,  3, -2, -3,
  -3,  0,  3,  5,  5,  3,  0, -3,
  -3,  0,  3,  5,  5,  3,  0, -3,
  -3, -2,  3,  3,  3,  3, -2, -3,
  -4, -4, -2,  0,  0, -2, -4, -4,
  -5, -4, -3, -3, -3, -3, -4, -5,
});

constexpr table_t bishop_position = from_grid({
  -3, -2, -1, -1, -1, -1, -2, -3,
  -2,  1,  0,  0,  0,  0,  1, -2,
  -1,  0,  1,  1,  1,  1,  0, -1,
  -1,  0,  1,  2,  2,  1,  0, -1,
  -1,  0,  1,  2,  2,  1,  0, -1,
  -1,  0,  1,  1,  1,  1,  0, -1,
  -2,  1,  0,  0,  0,  0,  1, -2,
  -3, -2, -1, -1, -1, -1, -2, -3,
});

// The d- and e-files differ on the first and last rank, 0 against -1, so the queen's home square
// is slightly preferred. The ranks mirror each other, so the same table fits both colours.
constexpr table_t queen_position = from_grid({
  -5, -4, -3,  0, -1, -3, -4, -5,
  -4, -3,  0,  1,  1,  0, -3, -4,
  -3,  0,  1,  1,  1,  1,  0, -3,
  -1,  0,  1,  1,  1,  1,  0, -1,
  -1,  0,  1,  1,  1,  1,  0, -1,
  -3,  0,  1,  1,  1,  1,  0, -3,
  -4, -3,  0,  1,  1,  0, -3, -4,
  -5, -4, -3,  0, -1, -3, -4, -5,
});

// Pawns never stand on ranks 1 and 8; 500 there is filler.
constexpr table_t white_pawn_position = from_grid({
  500, 500, 500, 500, 500, 500, 500, 500,
    5,   5,   5,   5,   5,   5,   5,   5,
    3,   3,   3,   3,   3,   3,   3,   3,
    0,   0,   0,   3,   3,   0,   0,   0,
    0,   0,   0,   3,   3,   0,   0,   0,
    0,   0,   0,   1,   1,   0,   0,   0,
    0,   0,   0,  -1,  -1,   0,   0,   0,
  500, 500, 500, 500, 500, 500, 500, 500,
});

// White's grid with the ranks reversed: a white pawn on d4 and a black one on d5 both get 3.
// Change both tables together, or the colours are no longer judged alike.
constexpr table_t black_pawn_position = from_grid({
  500, 500, 500, 500, 500, 500, 500, 500,
    0,   0,   0,  -1,  -1,   0,   0,   0,
    0,   0,   0,   1,   1,   0,   0,   0,
    0,   0,   0,   3,   3,   0,   0,   0,
    0,   0,   0,   3,   3,   0,   0,   0,
    3,   3,   3,   3,   3,   3,   3,   3,
    5,   5,   5,   5,   5,   5,   5,   5,
  500, 500, 500, 500, 500, 500, 500, 500,
});

constexpr table_t king_position = from_grid({
  16, 20, 10,  3, 10,  5, 22, 15,
   6,  9,  3,  2,  2,  3, 13, 10,
   2,  2,  1,  1,  1,  1,  2,  2,
   0,  0,  0,  0,  0,  0,  0,  0,
   0,  0,  0,  0,  0,  0,  0,  0,
   2,  2,  1,  1,  1,  1,  2,  2,
   6,  9,  3,  2,  2,  3, 13, 10,
  16, 20, 10,  3, 10,  5, 22, 15,
});

// The reverse of king_position: the centre is worth most, 10, and the corners nothing.
constexpr table_t king_eg_position = from_grid({
   0,  1,  2,  3,  3,  2,  1,  0,
   1,  3,  5,  6,  6,  5,  3,  1,
   3,  5,  6,  8,  8,  6,  5,  3,
   4,  5,  8, 10, 10,  8,  5,  4,
   4,  5,  8, 10, 10,  8,  5,  4,
   3,  5,  6,  8,  8,  6,  5,  3,
   1,  3,  5,  6,  6,  5,  3,  1,
   0,  1,  2,  3,  3,  2,  1,  0,
});

// Defending king against knight and dark-squared bishop: 0 in the corners a1 and h8.
constexpr table_t king_bnb_position = from_grid({
   7,  6,  5,  4,  3,  2,  1,  0,
   6,  6,  6,  5,  4,  3,  2,  1,
   5,  6,  6,  5,  5,  4,  3,  2,
   4,  5,  8,  8,  8,  6,  4,  3,
   3,  4,  6,  8,  8,  8,  5,  4,
   2,  3,  4,  8,  8,  6,  6,  5,
   1,  2,  3,  4,  5,  6,  6,  6,
   0,  1,  2,  3,  4,  5,  6,  7,
});

// The same for a light-squared bishop: 0 in the corners a8 and h1.
constexpr table_t king_bnw_position = from_grid({
   0,  1,  2,  3,  4,  5,  6,  7,
   1,  2,  3,  4,  5,  6,  6,  6,
   2,  3,  4,  8,  8,  6,  6,  5,
   3,  4,  6,  8,  8,  8,  5,  4,
   4,  5,  8,  8,  8,  6,  4,  3,
   5,  6,  6,  5,  5,  4,  3,  2,
   6,  6,  6,  5,  4,  3,  2,  1,
   7,  6,  5,  4,  3,  2,  1,  0,
});
// clang-format on

unsigned piece_score_from_sig(std::uint32_t sig) {
  // Takes counts up to 15, so two queens (0x2000), which have no index, still give 1840. The masks
  // keep the pawn material in the upper half out of the sum.
  return (sig & 0xFU) * KNIGHT_VALUE + ((sig >> 4) & 0xFU) * BISHOP_VALUE + ((sig >> 8) & 0xFU) * ROOK_VALUE +
         ((sig >> 12) & 0xFU) * QUEEN_VALUE;
}

int make_mat_dist_index(std::uint32_t sig) {
  // The mask has no pawn bits, so pawns never cost a signature its index.
  if ((sig & SIG_NO_INDEX_MASK) != 0) return -1;
  // Each field moves down next to the one before it. 0x1212 (two knights, a bishop, two rooks, a
  // queen) becomes 2 + 4 + 32 + 64 = 102.
  return static_cast<int>((sig & 0x3U) | ((sig >> 2) & 0xCU) | ((sig >> 4) & 0x30U) | ((sig >> 6) & 0x40U));
}

// There is no range check: a -1 from make_mat_dist_index would turn into a huge subscript, which
// is why get_piece_material tests the sign first.
unsigned get_mat_dist_mat(int sig_7bit) { return mat_dist[static_cast<std::size_t>(sig_7bit)].material_value; }

unsigned get_piece_material(std::uint32_t sig) {
  const int index = make_mat_dist_index(sig);
  return index >= 0 ? get_mat_dist_mat(index) : piece_score_from_sig(sig);
}

int get_material_score(std::uint32_t* wmat, std::uint32_t* bmat) {
  std::array<std::uint32_t, 2> sig{};
  for (std::size_t i = 0; i < brd.PList.size(); ++i) {
    const plistentry_t e = brd.PList[i];
    if (e == 0) continue;
    // The slot number alone tells the colour; the entry itself is only asked for its piece.
    std::uint32_t& s = sig[i < BLACK_PIECE_BASE ? 0 : 1];
    switch (entry_piece(e)) {
      case KING: break;
      case QUEEN: s += SIG_QUEEN; break;
      case ROOK: s += SIG_ROOK; break;
      case BISHOP: s += SIG_BISHOP; break;
      case KNIGHT: s += SIG_KNIGHT; break;
      case PAWN: s += SIG_PAWN; break;
      default: err_quit("Bad piece: %d\n", entry_piece(e));
    }
  }
  if (wmat != nullptr && bmat != nullptr) {
    *wmat = sig[0];
    *bmat = sig[1];
  }
  // Both sums are unsigned and are made int before the subtraction, so that a lead for Black comes
  // out negative.
  return static_cast<int>(get_piece_material(sig[0]) + sig_pawn_material(sig[0])) -
         static_cast<int>(sig_pawn_material(sig[1]) + get_piece_material(sig[1]));
}

void phase() {
  if (user_nulloption < 0) {
    user_nulloption = brd.gameopt.options & OPT_NULLMOVE;
    log_msg("phase: init user_nulloption == %d.\n", user_nulloption);
  }
  // Entry 0 belongs to the root, so the phase does not follow exchanges inside the search tree.
  const std::uint32_t wsig = brd.move_flags[0].w_material;
  const std::uint32_t bsig = brd.move_flags[0].b_material;
  const unsigned wpieces = get_piece_material(wsig);
  const unsigned bpieces = get_piece_material(bsig);

  // A previous search in a thin ending may have switched it off.
  if (user_nulloption != 0) brd.gameopt.options |= OPT_NULLMOVE;

  // One strong side is enough: queen and rook, 1420, make a middlegame even without pawns. The
  // null-move bit has been restored above, so this early return leaves it as the user wants it.
  if (wpieces >= 1400 || bpieces >= 1400) {
    game_phase = MIDDLEGAME;
    return;
  }
  game_phase = (sig_pawn_material(wsig) == 0 && sig_pawn_material(bsig) == 0) ? PAWNLESS : ENDGAME;
  // Zugzwang is common in light endings; null-move pruning would misjudge them.
  if (wpieces < 1000 && bpieces < 1000) brd.gameopt.options &= ~OPT_NULLMOVE;
}

// The next phase() takes the bit from the options as they stand then, including a bit that a thin
// ending has cleared.
void reset_phase_for_test() { user_nulloption = -1; }
