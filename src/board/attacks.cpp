#include "board/attacks.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "board/data.h"
#include "board/thread_state.h"

namespace {

inline const plistentry_t* cell(int sq) { return brd.BOARD[static_cast<std::size_t>(sq)]; }

inline int step_between(int a, int t) { return vector[static_cast<std::size_t>(a - t + 128)]; }

// reach[piece & 7][a - t + 128] != 0: a man of that kind on a could reach t in
// one move on an empty board (SqRel & PieceBits in one lookup; pawns and the
// empty slot, code 0, reach nothing).
constexpr std::array<std::array<std::uint8_t, 256>, 8> make_reach() {
  std::array<std::array<std::uint8_t, 256>, 8> t{};
  for (std::size_t p = 0; p < PieceBits.size(); ++p)
    for (std::size_t d = 0; d < 256; ++d) t[p][d] = (SqRel[d] & PieceBits[p]) != 0 ? 1 : 0;
  return t;
}
constexpr auto reach = make_reach();

// Bit i is set when slot base + i of a piece group holds a man that could reach
// sq on an empty board. Every slot below the group's counter is looked at without
// a branch (an empty slot reaches nothing), which costs less than the mispredicted
// tests of a loop that skips holes and far pieces.
inline unsigned reach_mask(int base, int end, int sq) {
  unsigned hits = 0;
  const int n = end - base;
  for (int i = 0; i < n; ++i) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(base + i)];
    const unsigned r =
        reach[static_cast<std::size_t>(entry_piece(e) & 7)][static_cast<std::size_t>(entry_square(e) - sq + 128)];
    hits |= r << i;
  }
  return hits;
}

inline bool pawn_of(unsigned colour, int sq) {
  if (!on_board(sq)) return false;
  const plistentry_t* e = cell(sq);
  return e != nullptr && entry_colour(e) == colour && entry_piece(*e) == PAWN;
}

// The squares from which a pawn of colour captures on sq.
inline int pawn_source_1(unsigned colour, int sq) { return colour == WHITE ? sq - 17 : sq + 15; }
inline int pawn_source_2(unsigned colour, int sq) { return colour == WHITE ? sq - 15 : sq + 17; }

inline void add_attacker(int (&list)[16], int& counter, int piece) {
  if (counter < 16) list[counter++] = piece;
}

// Takes the cheapest direct attacker (the last entry fills its place), else the
// last indirect one.
int take_attacker(int c) {
  int& n = brd.see_array.direct_counter[c];
  if (n > 0) {
    int best = 0;
    for (int i = 1; i < n; ++i)
      if (see_piece_value[static_cast<std::size_t>(brd.see_array.direct[c][i])] <
          see_piece_value[static_cast<std::size_t>(brd.see_array.direct[c][best])])
        best = i;
    const int piece = brd.see_array.direct[c][best];
    brd.see_array.direct[c][best] = brd.see_array.direct[c][n - 1];
    --n;
    return piece;
  }
  int& k = brd.see_array.indirect_counter[c];
  return brd.see_array.indirect[c][--k];
}

inline bool has_attacker(int c) {
  return brd.see_array.direct_counter[c] != 0 || brd.see_array.indirect_counter[c] != 0;
}

}  // namespace

int attacks(unsigned ctm, int sq) {
  const bool white = ctm == WHITE;
  const int base = white ? WHITE_PIECE_BASE : BLACK_PIECE_BASE;
  for (unsigned hits = reach_mask(base, white ? brd.MaxWhitePiece : brd.MaxBlackPiece, sq); hits != 0;
       hits &= hits - 1) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(base + std::countr_zero(hits))];
    const int p = entry_piece(e);
    const int a = entry_square(e);
    if (p == KING || p == KNIGHT) return 1;
    const int step = step_between(a, sq);
    int s = a + step;
    while (s != sq && cell(s) == nullptr) s += step;
    if (s == sq) return 1;
  }
  return (pawn_of(ctm, pawn_source_1(ctm, sq)) || pawn_of(ctm, pawn_source_2(ctm, sq))) ? 1 : 0;
}

int fill_see_array(unsigned color, int sq) {
  const int c = color == WHITE ? 0 : 1;
  if (pawn_of(color, pawn_source_1(color, sq)))
    add_attacker(brd.see_array.direct[c], brd.see_array.direct_counter[c], PAWN);
  if (pawn_of(color, pawn_source_2(color, sq)))
    add_attacker(brd.see_array.direct[c], brd.see_array.direct_counter[c], PAWN);

  const bool white = color == WHITE;
  const int base = white ? WHITE_PIECE_BASE : BLACK_PIECE_BASE;
  // In group order, which the order of equal attackers in the lists depends on.
  for (unsigned hits = reach_mask(base, white ? brd.MaxWhitePiece : brd.MaxBlackPiece, sq); hits != 0;
       hits &= hits - 1) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(base + std::countr_zero(hits))];
    const int p = entry_piece(e);
    const int a = entry_square(e);
    if (p == KING || p == KNIGHT) {
      add_attacker(brd.see_array.direct[c], brd.see_array.direct_counter[c], p);
      continue;
    }
    const int step = step_between(sq, a);
    int passed = 0;
    bool blocked = false;
    for (int s = sq + step; s != a; s += step) {
      const plistentry_t* b = cell(s);
      if (b == nullptr) continue;
      // Only a piece on its own side's pawn-capture square next to sq lets a
      // bishop or queen see through: it is part of the exchange battery.
      const unsigned bc = entry_colour(b);
      const bool battery = s == pawn_source_1(bc, sq) || s == pawn_source_2(bc, sq);
      if (!battery || passed > 0) {
        blocked = true;
        break;
      }
      ++passed;
    }
    if (blocked) continue;
    if (passed == 0)
      add_attacker(brd.see_array.direct[c], brd.see_array.direct_counter[c], p);
    else
      add_attacker(brd.see_array.indirect[c], brd.see_array.indirect_counter[c], p);
  }
  return brd.see_array.direct_counter[c];
}

void reset_see_array() { brd.see_array = see_array_tag{}; }

void fill_check_cache(unsigned ply) {
  const move_flag_t& mf = brd.move_flags[ply];
  check_cache_t& c = brd.check_cache[ply];
  const int k = brd.turn == WHITE ? mf.white_king_square : mf.black_king_square;
  c.hash = signature_word(mf.hash);
  c.phash = signature_word(mf.phash);
  c.side = brd.turn;
  c.pin_count = 0;
  const unsigned them = opponent(brd.turn);
  // The enemy men that could reach the king on an empty board: each either gives
  // check (nothing between), pins (one man of ours between) or does nothing.
  bool in_check = pawn_of(them, pawn_source_1(them, k)) || pawn_of(them, pawn_source_2(them, k));
  const int base = them == WHITE ? WHITE_PIECE_BASE : BLACK_PIECE_BASE;
  for (unsigned hits = reach_mask(base, them == WHITE ? brd.MaxWhitePiece : brd.MaxBlackPiece, k); hits != 0;
       hits &= hits - 1) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(base + std::countr_zero(hits))];
    const int p = entry_piece(e);
    const int a = entry_square(e);
    if (p == KING || p == KNIGHT) {
      in_check = true;
      continue;
    }
    const int dir = step_between(k, a);  // from the king towards the slider
    int s = k + dir;
    while (s != a && cell(s) == nullptr) s += dir;
    if (s == a) {
      in_check = true;
      continue;
    }
    if (entry_colour(cell(s)) != brd.turn) continue;
    int t = s + dir;
    while (t != a && cell(t) == nullptr) t += dir;
    if (t == a && c.pin_count < c.pin_square.size()) {
      c.pin_square[c.pin_count] = static_cast<square_t>(s);
      c.pin_dir[c.pin_count] = static_cast<std::int8_t>(dir);
      ++c.pin_count;
    }
  }
  c.in_check = in_check;
  if (in_check) c.pin_count = 0;
}

int see(unsigned attacking_color, const move_t& m) {
  const int from = move_from(m);
  const int to = move_to(m);
  plistentry_t* mover = brd.BOARD[static_cast<std::size_t>(from)];
  if (mover == nullptr) return 0;
  const auto V = [](int piece) { return see_piece_value[static_cast<std::size_t>(piece)]; };
  const unsigned defender = opponent(attacking_color);
  const int a = attacking_color == WHITE ? 0 : 1;
  const int d = 1 - a;

  int S = V(move_captured(m));
  int R = V(entry_piece(*mover));
  int B = S - R;
  int G = S;

  // Lift the moving piece so that it neither blocks nor counts as an attacker.
  const plistentry_t saved = *mover;
  *mover = 0;
  brd.BOARD[static_cast<std::size_t>(from)] = nullptr;
  if (S > R) {
    // Taking something worth more than the taker: the exchange below ends at
    // once with S - R when the defender has any direct attacker (it recaptures,
    // and what is left is a gain the attacker keeps), and with S when it has
    // none. Only that one attacker needs finding.
    const bool defended = attacks(defender, to) != 0;
    *mover = saved;
    brd.BOARD[static_cast<std::size_t>(from)] = mover;
    return defended ? B : S;
  }
  if (S < R && (pawn_of(defender, pawn_source_1(defender, to)) || pawn_of(defender, pawn_source_2(defender, to)))) {
    // Taking something worth less than the taker (by 200 at least) where a pawn
    // recaptures: the pawn is the defender's cheapest man, and after it the
    // attacker is behind by more than anything further can win back, so the
    // exchange below ends with S - R.
    *mover = saved;
    brd.BOARD[static_cast<std::size_t>(from)] = mover;
    return B;
  }
  // Only the counters need clearing: no entry past a counter is ever read, and
  // zeroing the whole record cost more than the rest of a typical call.
  brd.see_array.direct_counter[0] = brd.see_array.direct_counter[1] = 0;
  brd.see_array.indirect_counter[0] = brd.see_array.indirect_counter[1] = 0;
  const auto put_back = [&] {
    *mover = saved;
    brd.BOARD[static_cast<std::size_t>(from)] = mover;
  };
  if (fill_see_array(defender, to) == 0) {
    put_back();
    return S;
  }
  if (S < R) {
    // When even the defender's cheapest recapture leaves the attacker behind,
    // the exchange below ends there with S - R, whatever the attacker has left.
    int cheapest = V(brd.see_array.direct[d][0]);
    for (int i = 1; i < brd.see_array.direct_counter[d]; ++i)
      cheapest = std::min(cheapest, V(brd.see_array.direct[d][i]));
    if (S - R + cheapest < 0) {
      put_back();
      return B;
    }
  }
  fill_see_array(attacking_color, to);
  put_back();
  if (!has_attacker(a)) return B;

  for (;;) {
    if (!has_attacker(d)) return std::min(S, G);
    const int D = take_attacker(d);
    const int S1 = S - R;
    const int X = S1 + V(D);
    if (X < 0) return std::max(B, S1);
    if (S1 > 0) return std::min(G, S1);
    B = std::max(B, S1);

    if (!has_attacker(a)) return std::max(B, S1);
    const int A = take_attacker(a);
    R = V(A);
    S = X;
    G = std::min(G, S);
    if (S - R > 0) return std::min(S - R, G);
  }
}
