// Attack tests and static exchange evaluation on the 0x88 board.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "board/data.h"
#include "board/thread_state.h"

// Bits of SqRel: how a piece on a relates to a target t, indexed by a - t + 128.
constexpr int REL_KING = 1;     // neighbours
constexpr int REL_ROOK = 2;     // same rank or file
constexpr int REL_BISHOP = 4;   // same diagonal
constexpr int REL_KNIGHT = 16;  // a knight's jump apart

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
inline constexpr std::array<int, 6> PieceBits = {0, REL_KING, REL_ROOK | REL_BISHOP, REL_ROOK, REL_BISHOP, REL_KNIGHT};
inline constexpr std::array<int, 7> see_piece_value = {0, 15000, 900, 500, 300, 300, 100};

static_assert(SqRel[0x01 - 0x00 + 128] == (REL_KING | REL_ROOK));
static_assert(SqRel[0x11 - 0x00 + 128] == (REL_KING | REL_BISHOP));
static_assert(vector[0x00 - 0x77 + 128] == 17);

// 1 when side ctm attacks sq on the current board, else 0.
int attacks(unsigned ctm, int sq);

// Exchange value of m for attacking_color, the side making it; the board is left as it was.
int see(unsigned attacking_color, const move_t& m);
// Adds color's attackers of sq to see_array; returns its number of direct attackers.
int fill_see_array(unsigned color, int sq);
void reset_see_array();

inline std::uint64_t signature_word(const position_hash_t& h) {
  std::uint64_t v;
  std::memcpy(&v, &h, sizeof v);
  return v;
}

// Fills check_cache[ply] for the position of move_flags[ply] with turn to move.
void fill_check_cache(unsigned ply);

// Whether turn's king stands attacked in the position of move_flags[ply]; the
// moves of one node pay for one attack test between them.
[[gnu::always_inline]] inline int king_in_check_at(unsigned ply) {
  const move_flag_t& mf = brd.move_flags[ply];
  const check_cache_t& c = brd.check_cache[ply];
  if (c.hash != signature_word(mf.hash) || c.phash != signature_word(mf.phash) || c.side != brd.turn)
    fill_check_cache(ply);
  return c.in_check ? 1 : 0;
}

// 1 when a slider of the side not to move reaches king square k along the line
// through from (the square a piece of the mover has just left).
[[gnu::always_inline]] inline int discovered_attack(int k, int from) {
  const int step = vector[static_cast<std::size_t>(k - from + 128)];
  if (step == 0) return 0;
  int s = k + step;
  while (on_board(s) && brd.BOARD[static_cast<std::size_t>(s)] == nullptr) s += step;
  if (!on_board(s)) return 0;
  const plistentry_t* e = brd.BOARD[static_cast<std::size_t>(s)];
  if (entry_colour(e) == brd.turn) return 0;
  const int p = entry_piece(*e);
  const bool straight = step == 1 || step == -1 || step == 16 || step == -16;
  return (p == QUEEN || p == (straight ? ROOK : BISHOP)) ? 1 : 0;
}
