/*
 * Appends the pseudo-legal moves of one side to brd.move_array, from a given index, and hands back
 * the index after the last one written. Whole-list calls go through generate_all, which picks an
 * instance with or without bounds tests; generate_side then walks the side's pieces, its pawns and
 * finally the en-passant square. Calls for a single man skip that choice and keep the bounds
 * tests. Castling flags and the en-passant square of a whole list come from the move_flags record
 * of brd.current_ply, so that record must match the board beforehand.
 */
#include "board/movegen.h"

#include <array>

#include "board/data.h"
#include "board/thread_state.h"
#include "log/logger.h"

namespace {

// Direction orders decide the order of the list, which ordering ties depend on.
// They are template arguments below so that every step is an immediate.
constexpr std::array<int, 4> promotion_pieces = {QUEEN, ROOK, BISHOP, KNIGHT};

// Most moves any one man can have (a queen in the open); a list of a side whose
// groups hold n entries therefore has at most n * MAX_MOVES_PER_MAN + 4 moves
// (two castlings, two e.p. captures).
constexpr int MAX_MOVES_PER_MAN = 27;

// No range test here: sq must have passed on_board or be a constant board square, since BOARD has
// 128 entries and a negative sq would turn into a huge index.
inline plistentry_t* cell(int sq) { return brd.BOARD[static_cast<std::size_t>(sq)]; }

// The colour of a piece is the half of PList its entry lies in.
template <bool White>
inline bool is_enemy(const plistentry_t* e) {
  // Comparing addresses avoids reading the entry, so e must point into PList. Callers rule out
  // null first, as a null pointer has no place in this order.
  return White ? e >= brd.PList.data() + BLACK_PIECE_BASE : e < brd.PList.data() + BLACK_PIECE_BASE;
}

// The records are pre-zeroed, so only non-zero fields are written. A full stack
// cuts the list instead of writing past its end.
[[gnu::noinline]] int stack_full(int index) {
  // The flag lets the message out once until it is cleared again. The index comes back unchanged,
  // so further additions to this list end up here too.
  if (!brd.move_array_overflow) log_msg("move_array full: move list cut\n");
  brd.move_array_overflow = true;
  return index;
}

// Checked is false only when the whole list is known to fit: then no store needs
// the bounds test.
template <bool Checked>
[[gnu::always_inline]] inline int add(int index, int from, int to, int special = 0, int cap_pro = 0) {
  if (Checked && index >= MOVE_ARRAY_SIZE) [[unlikely]]
    return stack_full(index);
  // Zero arguments are skipped, not stored: a slot reused without clearing would keep the old
  // special or cap_pro beside its new from_to.
  move_t& m = brd.move_array[static_cast<std::size_t>(index)];
  m.from_to = make_from_to(from, to);
  if (special != 0) m.special = special;
  if (cap_pro != 0) m.cap_pro = cap_pro;
  return index + 1;
}

// Follows one ray from sq: empty squares give quiet moves, and the first man met ends the ray, as
// a capture if it is an enemy. From 0x07, a step of 1 gives 0x08, which is no square, so the ray
// ends at the board's edge.
template <bool White, bool CapturesOnly, bool Checked, int D>
[[gnu::always_inline]] inline int slide_dir(int index, int sq) {
  for (int t = sq + D; on_board(t); t += D) {
    const plistentry_t* e = cell(t);
    if (e == nullptr) {
      if (!CapturesOnly) index = add<Checked>(index, sq, t);
      continue;
    }
    if (is_enemy<White>(e)) index = add<Checked>(index, sq, t, 0, entry_piece(*e));
    break;
  }
  return index;
}

template <bool White, bool CapturesOnly, bool Checked, int D>
[[gnu::always_inline]] inline int step_dir(int index, int sq) {
  const int t = sq + D;
  if (!on_board(t)) return index;
  const plistentry_t* e = cell(t);
  if (e == nullptr) {
    if (!CapturesOnly) index = add<Checked>(index, sq, t);
  } else if (is_enemy<White>(e)) {
    index = add<Checked>(index, sq, t, 0, entry_piece(*e));
  }
  return index;
}

// The fold over the comma operator runs left to right, so the order of D is the order of the rays
// in the move list.
template <bool White, bool CapturesOnly, bool Checked, int... D>
[[gnu::always_inline]] inline int slide(int index, int sq) {
  ((index = slide_dir<White, CapturesOnly, Checked, D>(index, sq)), ...);
  return index;
}

template <bool White, bool CapturesOnly, bool Checked, int... D>
[[gnu::always_inline]] inline int step(int index, int sq) {
  ((index = step_dir<White, CapturesOnly, Checked, D>(index, sq)), ...);
  return index;
}

// cap_pro holds the promotion piece above bit 7 and the captured code below it: piece code 2
// taking code 3 gives 0x203, and a plain push leaves the low byte 0.
template <bool Checked>
inline int add_promotions(int index, int from, int to, int captured) {
  for (const int p : promotion_pieces) index = add<Checked>(index, from, to, SPECIAL_PROMOTION, (p << 8) | captured);
  return index;
}

// Captured code on t when it holds an enemy piece, else 0.
template <bool White>
inline int enemy_on(int t) {
  if (!on_board(t)) return 0;
  const plistentry_t* e = cell(t);
  return (e != nullptr && is_enemy<White>(e)) ? entry_piece(*e) : 0;
}

inline bool empty(int sq) { return cell(sq) == nullptr; }

// Pawns about to promote are rare: their moves are kept out of the loop.
template <bool White, bool Checked>
[[gnu::noinline]] int promoting_pawn_moves(int index, int sq) {
  constexpr int fwd = White ? 16 : -16;
  const int ahead = sq + fwd;
  if (on_board(ahead) && cell(ahead) == nullptr) index = add_promotions<Checked>(index, sq, ahead, 0);
  // The capture directions run in the opposite order to those in pawn_moves (15 before 17 for
  // White). Merging the two would change the list order.
  constexpr int first = White ? 15 : -17;
  constexpr int second = White ? 17 : -15;
  if (const int c = enemy_on<White>(sq + first)) index = add_promotions<Checked>(index, sq, sq + first, c);
  if (const int c = enemy_on<White>(sq + second)) index = add_promotions<Checked>(index, sq, sq + second, c);
  return index;
}

// The moves of one pawn; CapturesOnly leaves out the non-promoting pushes.
template <bool White, bool CapturesOnly, bool Checked>
[[gnu::always_inline]] inline int pawn_moves(int index, int sq) {
  // The mask finds the rank before promotion: for White, 0x64 (e7) gives 0x60 but 0x54 (e6) gives
  // 0x40; for Black, 0x14 (e2) gives 0.
  const bool promoting = White ? (sq & 0x60) == 0x60 : (sq & 0x60) == 0;
  if (promoting) [[unlikely]]
    return promoting_pawn_moves<White, Checked>(index, sq);
  constexpr int fwd = White ? 16 : -16;
  const int ahead = sq + fwd;
  if (!CapturesOnly && on_board(ahead) && cell(ahead) == nullptr) {
    index = add<Checked>(index, sq, ahead);
    // The double push is nested in the single one, so a man on the square passed over blocks both:
    // from 0x14, 0x24 must be empty before 0x34 is looked at.
    const bool home = White ? (sq & 0x60) == 0 : sq > 0x5F;
    const int two = ahead + fwd;
    if (home && on_board(two) && cell(two) == nullptr) index = add<Checked>(index, sq, two, SPECIAL_DOUBLE_PUSH);
  }
  constexpr int first = White ? 17 : -15;
  constexpr int second = White ? 15 : -17;
  if (const int c = enemy_on<White>(sq + first)) index = add<Checked>(index, sq, sq + first, 0, c);
  if (const int c = enemy_on<White>(sq + second)) index = add<Checked>(index, sq, sq + second, 0, c);
  return index;
}

// Tests only the flags and the empty squares between king and rook; the long side needs three,
// although the king crosses just two. Attacked squares are not examined, nor is the presence of
// king and rook, so c_flags must hold no right whose king or rook has left home.
template <bool White, bool Checked>
int castling_moves(int index, int c_flags) {
  if (White) {
    if ((c_flags & (WHITE_OO | WHITE_OOO)) == 0) return index;
    if ((c_flags & WHITE_OO) && empty(0x05) && empty(0x06)) index = add<Checked>(index, 0x04, 0x06, SPECIAL_CASTLING);
    if ((c_flags & WHITE_OOO) && empty(0x03) && empty(0x02) && empty(0x01))
      index = add<Checked>(index, 0x04, 0x02, SPECIAL_CASTLING);
  } else {
    if ((c_flags & (BLACK_OO | BLACK_OOO)) == 0) return index;
    if ((c_flags & BLACK_OO) && empty(0x75) && empty(0x76)) index = add<Checked>(index, 0x74, 0x76, SPECIAL_CASTLING);
    if ((c_flags & BLACK_OOO) && empty(0x73) && empty(0x72) && empty(0x71))
      index = add<Checked>(index, 0x74, 0x72, SPECIAL_CASTLING);
  }
  return index;
}

template <bool White, bool Checked>
int e_p_moves(int index, int e_p_sq) {
  // Only a real double push can be taken: the square passed over must be empty and
  // the enemy pawn must stand behind it. A bad e.p. field would otherwise make a
  // capture of nothing.
  const unsigned ctm = White ? WHITE : BLACK;
  // For White taking on 0x54 (e6), the victim stands on 0x44 and the capturing pawns can come from
  // 0x43 and 0x45.
  const int victim = White ? e_p_sq - 16 : e_p_sq + 16;
  if (!on_board(e_p_sq) || !on_board(victim) || !empty(e_p_sq)) return index;
  const plistentry_t* v = cell(victim);
  if (v == nullptr || entry_colour(v) == ctm || entry_piece(*v) != PAWN) return index;
  const int first = White ? e_p_sq - 17 : e_p_sq + 15;
  const int second = White ? e_p_sq - 15 : e_p_sq + 17;
  for (const int from : {first, second}) {
    if (!on_board(from)) continue;
    const plistentry_t* e = cell(from);
    if (e != nullptr && entry_colour(e) == ctm && entry_piece(*e) == PAWN)
      index = add<Checked>(index, from, e_p_sq, SPECIAL_EP, PAWN);
  }
  return index;
}

template <bool White, bool CapturesOnly, bool Checked>
[[gnu::always_inline]] inline int piece_moves(int index, int piece, int sq) {
  switch (piece) {
    case KING:
      // The last four directions are ordered differently from the full list below, so captures
      // alone do not always come in the same relative order as in generate_moves.
      if (CapturesOnly) return step<White, true, Checked, 17, 15, -15, -17, 16, -16, 1, -1>(index, sq);
      index = step<White, false, Checked, 17, 15, -15, -17, 16, -1, 1, -16>(index, sq);
      if (const int flags = brd.move_flags[brd.current_ply].castling_flags; flags != 0)
        index = castling_moves<White, Checked>(index, flags);
      return index;
    case QUEEN: return slide<White, CapturesOnly, Checked, 17, 15, -15, -17, 16, -1, 1, -16>(index, sq);
    case ROOK: return slide<White, CapturesOnly, Checked, 16, -1, 1, -16>(index, sq);
    case BISHOP: return slide<White, CapturesOnly, Checked, 17, 15, -15, -17>(index, sq);
    case KNIGHT: return step<White, CapturesOnly, Checked, 33, 31, 18, 14, -31, -33, -14, -18>(index, sq);
    default: return index;
  }
}

template <bool White, bool CapturesOnly, bool Checked>
int generate_side(int index) {
  // The end index bounds the slots in use, but slots below it may be empty (0) and are skipped.
  const int piece_end = White ? brd.MaxWhitePiece : brd.MaxBlackPiece;
  for (int i = White ? WHITE_PIECE_BASE : BLACK_PIECE_BASE; i < piece_end; ++i) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
    if (e != 0) index = piece_moves<White, CapturesOnly, Checked>(index, entry_piece(e), entry_square(e));
  }
  const int pawn_end = White ? brd.MaxWhitePawn : brd.MaxBlackPawn;
  for (int i = White ? WHITE_PAWN_BASE : BLACK_PAWN_BASE; i < pawn_end; ++i) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
    if (e != 0) index = pawn_moves<White, CapturesOnly, Checked>(index, entry_square(e));
  }
  const int ep = brd.move_flags[brd.current_ply].e_p_square;
  // Real en-passant squares lie on ranks 3 and 6 (0x20 to 0x27, 0x50 to 0x57). A field of 0 has no
  // rank bits and means none.
  if ((ep & 0x70) != 0) index = e_p_moves<White, Checked>(index, ep);
  return index;
}

template <bool White, bool CapturesOnly>
int generate_all(int index) {
  const int entries = (White ? brd.MaxWhitePiece - WHITE_PIECE_BASE : brd.MaxBlackPiece - BLACK_PIECE_BASE) +
                      (White ? brd.MaxWhitePawn - WHITE_PAWN_BASE : brd.MaxBlackPawn - BLACK_PAWN_BASE);
  // Empty slots count as entries too, so the estimate errs on the high side. With 16 entries it
  // reserves 16 * 27 + 4 = 436 moves after index.
  if (index + entries * MAX_MOVES_PER_MAN + 4 <= MOVE_ARRAY_SIZE) [[likely]]
    return generate_side<White, CapturesOnly, false>(index);
  return generate_side<White, CapturesOnly, true>(index);
}

}  // namespace

int generate_moves(unsigned ColorToMove, int index) {
  return ColorToMove == WHITE ? generate_all<true, false>(index) : generate_all<false, false>(index);
}

int generate_captures(unsigned ColorToMove, int index) {
  return ColorToMove == WHITE ? generate_all<true, true>(index) : generate_all<false, true>(index);
}

// For a king this already includes castling, taken from the current ply's record; calling
// generate_castling as well would list those moves twice.
int generate_piece_move(unsigned ctm, int index, int piece, int sq) {
  return ctm == WHITE ? piece_moves<true, false, true>(index, piece, sq)
                      : piece_moves<false, false, true>(index, piece, sq);
}

int generate_piece_captures(unsigned ctm, int index, int piece, int sq) {
  return ctm == WHITE ? piece_moves<true, true, true>(index, piece, sq)
                      : piece_moves<false, true, true>(index, piece, sq);
}

// En-passant captures are not included here; they need a separate generate_e_p call.
int generate_pawn_move(unsigned ctm, int index, int sq) {
  return ctm == WHITE ? pawn_moves<true, false, true>(index, sq) : pawn_moves<false, false, true>(index, sq);
}

int generate_pawn_captures(unsigned ctm, int index, int sq) {
  return ctm == WHITE ? pawn_moves<true, true, true>(index, sq) : pawn_moves<false, true, true>(index, sq);
}

int generate_e_p(unsigned ctm, int& index, int e_p_sq) {
  index = ctm == WHITE ? e_p_moves<true, true>(index, e_p_sq) : e_p_moves<false, true>(index, e_p_sq);
  return index;
}

int generate_castling(unsigned ctm, int& index, int c_flags) {
  index = ctm == WHITE ? castling_moves<true, true>(index, c_flags) : castling_moves<false, true>(index, c_flags);
  return index;
}
