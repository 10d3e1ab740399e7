// Attack tests and static exchange evaluation on the 0x88 board.
#pragma once

#include <array>

#include "board/board.h"

// Bits of SqRel: how a piece on a relates to a target t, indexed by a - t + 128.
constexpr int REL_KING = 1;    // neighbours
constexpr int REL_ROOK = 2;    // same rank or file
constexpr int REL_BISHOP = 4;  // same diagonal
constexpr int REL_KNIGHT = 16; // a knight's jump apart

namespace attack_tables {
constexpr bool same_line(int a, int t, int& step) {
  const int dr = rank_of(a) - rank_of(t);
  const int df = file_of(a) - file_of(t);
  const int sr = dr > 0 ? -1 : (dr < 0 ? 1 : 0);  // step from a towards t
  const int sf = df > 0 ? -1 : (df < 0 ? 1 : 0);
  if (dr == 0 && df == 0) return false;
  if (dr == 0 || df == 0 || dr == df || dr == -df) {
    step = sr * 16 + sf;
    return true;
  }
  return false;
}

constexpr std::array<int, 256> make_sqrel() {
  std::array<int, 256> t{};
  for (int a = 0; a < 128; ++a) {
    if (!on_board(a)) continue;
    for (int s = 0; s < 128; ++s) {
      if (!on_board(s) || a == s) continue;
      const int dr = rank_of(a) - rank_of(s);
      const int df = file_of(a) - file_of(s);
      const int adr = dr < 0 ? -dr : dr;
      const int adf = df < 0 ? -df : df;
      int bits = 0;
      if (adr <= 1 && adf <= 1) bits |= REL_KING;
      if (dr == 0 || df == 0) bits |= REL_ROOK;
      if (adr == adf) bits |= REL_BISHOP;
      if ((adr == 1 && adf == 2) || (adr == 2 && adf == 1)) bits |= REL_KNIGHT;
      t[static_cast<std::size_t>(a - s + 128)] = bits;
    }
  }
  return t;
}

constexpr std::array<int, 256> make_vector() {
  std::array<int, 256> t{};
  for (int a = 0; a < 128; ++a) {
    if (!on_board(a)) continue;
    for (int s = 0; s < 128; ++s) {
      if (!on_board(s)) continue;
      int step = 0;
      if (same_line(a, s, step)) t[static_cast<std::size_t>(a - s + 128)] = step;
    }
  }
  return t;
}
}  // namespace attack_tables

// SqRel[a - t + 128]: REL_* bits relating square a to square t.
inline constexpr std::array<int, 256> SqRel = attack_tables::make_sqrel();
// vector[a - t + 128]: unit step leading from a towards t on a common line, else 0.
inline constexpr std::array<int, 256> vector = attack_tables::make_vector();
// Which SqRel bits each piece code moves along; pawns are handled apart.
inline constexpr std::array<int, 6> PieceBits = {0, REL_KING, REL_ROOK | REL_BISHOP, REL_ROOK,
                                                  REL_BISHOP, REL_KNIGHT};
inline constexpr std::array<int, 7> see_piece_value = {0, 15000, 900, 500, 300, 300, 100};

static_assert(SqRel[0x01 - 0x00 + 128] == (REL_KING | REL_ROOK));
static_assert(SqRel[0x11 - 0x00 + 128] == (REL_KING | REL_BISHOP));
static_assert(vector[0x00 - 0x77 + 128] == 17);

// Attackers of one square, colour index 0 White and 1 Black.
struct see_array_tag {
  int direct[2][16];
  int indirect[2][16];  // bishops and queens behind a pawn-capture square
  int direct_counter[2];
  int indirect_counter[2];
};

extern see_array_tag see_array;

// 1 when side ctm attacks sq on the current board, else 0.
int attacks(unsigned ctm, int sq);
// Exchange value of m for attacking_color, the side making it; the board is left as it was.
int see(unsigned attacking_color, const move_t& m);
// Adds color's attackers of sq to see_array; returns its number of direct attackers.
int fill_see_array(unsigned color, int sq);
void reset_see_array();

// Whether turn's king stands attacked in the position of move_flags[ply]. The
// answer is kept per ply for the position it was computed for (told apart by its
// signatures, king squares and side to move), so the moves of one node pay for
// one attack test between them.
int king_in_check_at(unsigned ply);
// 1 when a slider of the side not to move reaches king square k along the line
// through from (the square a piece of the mover has just left).
int discovered_attack(int k, int from);
