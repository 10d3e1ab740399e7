#include "board/movegen.h"

#include <array>

#include "board/data.h"
#include "log/logger.h"

bool move_array_overflow = false;

namespace {

// Direction orders decide the order of the list, which ordering ties depend on.
constexpr std::array<int, 8> king_dirs = {17, 15, -15, -17, 16, -1, 1, -16};
constexpr std::array<int, 8> king_capture_dirs = {17, 15, -15, -17, 16, -16, 1, -1};
constexpr std::array<int, 4> rook_dirs = {16, -1, 1, -16};
constexpr std::array<int, 4> bishop_dirs = {17, 15, -15, -17};
constexpr std::array<int, 8> knight_dirs = {33, 31, 18, 14, -31, -33, -14, -18};
constexpr std::array<int, 4> promotion_pieces = {QUEEN, ROOK, BISHOP, KNIGHT};

inline plistentry_t* cell(int sq) { return BOARD[static_cast<std::size_t>(sq)]; }

inline bool is_enemy(const plistentry_t* e, unsigned ctm) { return entry_colour(e) != ctm; }

// The records are pre-zeroed, so only non-zero fields are written. A full stack
// cuts the list instead of writing past its end.
inline int add(int index, int from, int to, int special = 0, int cap_pro = 0) {
  if (index >= MOVE_ARRAY_SIZE) [[unlikely]] {
    if (!move_array_overflow) log_msg("move_array full: move list cut\n");
    move_array_overflow = true;
    return index;
  }
  move_t& m = move_array[static_cast<std::size_t>(index)];
  m.from_to = make_from_to(from, to);
  if (special != 0) m.special = special;
  if (cap_pro != 0) m.cap_pro = cap_pro;
  return index + 1;
}

template <std::size_t N>
inline int slide_moves(unsigned ctm, int index, int sq, const std::array<int, N>& dirs) {
  for (const int d : dirs) {
    for (int t = sq + d; on_board(t); t += d) {
      const plistentry_t* e = cell(t);
      if (e == nullptr) {
        index = add(index, sq, t);
        continue;
      }
      if (is_enemy(e, ctm)) index = add(index, sq, t, 0, entry_piece(*e));
      break;
    }
  }
  return index;
}

template <std::size_t N>
inline int step_moves(unsigned ctm, int index, int sq, const std::array<int, N>& dirs) {
  for (const int d : dirs) {
    const int t = sq + d;
    if (!on_board(t)) continue;
    const plistentry_t* e = cell(t);
    if (e == nullptr)
      index = add(index, sq, t);
    else if (is_enemy(e, ctm))
      index = add(index, sq, t, 0, entry_piece(*e));
  }
  return index;
}

template <std::size_t N>
inline int slide_captures(unsigned ctm, int index, int sq, const std::array<int, N>& dirs) {
  for (const int d : dirs) {
    for (int t = sq + d; on_board(t); t += d) {
      const plistentry_t* e = cell(t);
      if (e == nullptr) continue;
      if (is_enemy(e, ctm)) index = add(index, sq, t, 0, entry_piece(*e));
      break;
    }
  }
  return index;
}

template <std::size_t N>
inline int step_captures(unsigned ctm, int index, int sq, const std::array<int, N>& dirs) {
  for (const int d : dirs) {
    const int t = sq + d;
    if (!on_board(t)) continue;
    const plistentry_t* e = cell(t);
    if (e != nullptr && is_enemy(e, ctm)) index = add(index, sq, t, 0, entry_piece(*e));
  }
  return index;
}

inline bool about_to_promote(unsigned ctm, int sq) {
  return ctm == WHITE ? (sq & 0x60) == 0x60 : (sq & 0x60) == 0;
}

inline int add_promotions(int index, int from, int to, int captured) {
  for (const int p : promotion_pieces) index = add(index, from, to, SPECIAL_PROMOTION, (p << 8) | captured);
  return index;
}

// Captured code on t when it holds an enemy piece, else 0.
inline int enemy_on(unsigned ctm, int t) {
  if (!on_board(t)) return 0;
  const plistentry_t* e = cell(t);
  return (e != nullptr && is_enemy(e, ctm)) ? entry_piece(*e) : 0;
}

// The pawn moves of one pawn; quiet_pushes false leaves out the non-promoting pushes.
inline int pawn_moves(unsigned ctm, int index, int sq, bool quiet_pushes) {
  const int fwd = ctm == WHITE ? 16 : -16;
  const int ahead = sq + fwd;
  const bool ahead_empty = on_board(ahead) && cell(ahead) == nullptr;
  if (!about_to_promote(ctm, sq)) {
    if (quiet_pushes && ahead_empty) {
      index = add(index, sq, ahead);
      const bool home = ctm == WHITE ? (sq & 0x60) == 0 : sq > 0x5F;
      const int two = ahead + fwd;
      if (home && on_board(two) && cell(two) == nullptr) index = add(index, sq, two, SPECIAL_DOUBLE_PUSH);
    }
    const int first = ctm == WHITE ? 17 : -15;
    const int second = ctm == WHITE ? 15 : -17;
    if (const int c = enemy_on(ctm, sq + first)) index = add(index, sq, sq + first, 0, c);
    if (const int c = enemy_on(ctm, sq + second)) index = add(index, sq, sq + second, 0, c);
    return index;
  }
  if (ahead_empty) index = add_promotions(index, sq, ahead, 0);
  const int first = ctm == WHITE ? 15 : -17;
  const int second = ctm == WHITE ? 17 : -15;
  if (const int c = enemy_on(ctm, sq + first)) index = add_promotions(index, sq, sq + first, c);
  if (const int c = enemy_on(ctm, sq + second)) index = add_promotions(index, sq, sq + second, c);
  return index;
}

inline bool empty(int sq) { return cell(sq) == nullptr; }

template <typename PieceFn, typename PawnFn>
inline int generate_all(unsigned ctm, int index, PieceFn piece_fn, PawnFn pawn_fn) {
  const bool white = ctm == WHITE;
  const int piece_end = white ? MaxWhitePiece : MaxBlackPiece;
  for (int i = white ? WHITE_PIECE_BASE : BLACK_PIECE_BASE; i < piece_end; ++i) {
    const plistentry_t e = PList[static_cast<std::size_t>(i)];
    if (e != 0) index = piece_fn(ctm, index, entry_piece(e), entry_square(e));
  }
  const int pawn_end = white ? MaxWhitePawn : MaxBlackPawn;
  for (int i = white ? WHITE_PAWN_BASE : BLACK_PAWN_BASE; i < pawn_end; ++i) {
    const plistentry_t e = PList[static_cast<std::size_t>(i)];
    if (e != 0) index = pawn_fn(ctm, index, entry_square(e));
  }
  const int ep = move_flags[current_ply].e_p_square;
  if ((ep & 0x70) != 0) generate_e_p(ctm, index, ep);
  return index;
}

}  // namespace

int generate_moves(unsigned ColorToMove, int index) {
  return generate_all(ColorToMove, index, generate_piece_move, generate_pawn_move);
}

int generate_captures(unsigned ColorToMove, int index) {
  return generate_all(ColorToMove, index, generate_piece_captures, generate_pawn_captures);
}

int generate_piece_move(unsigned ctm, int index, int piece, int sq) {
  switch (piece) {
    case KING: {
      index = step_moves(ctm, index, sq, king_dirs);
      const int flags = move_flags[current_ply].castling_flags;
      if (flags != 0) generate_castling(ctm, index, flags);
      return index;
    }
    case QUEEN: return slide_moves(ctm, index, sq, king_dirs);
    case ROOK: return slide_moves(ctm, index, sq, rook_dirs);
    case BISHOP: return slide_moves(ctm, index, sq, bishop_dirs);
    case KNIGHT: return step_moves(ctm, index, sq, knight_dirs);
    default: return index;
  }
}

int generate_piece_captures(unsigned ctm, int index, int piece, int sq) {
  switch (piece) {
    case KING: return step_captures(ctm, index, sq, king_capture_dirs);
    case QUEEN: return slide_captures(ctm, index, sq, king_dirs);
    case ROOK: return slide_captures(ctm, index, sq, rook_dirs);
    case BISHOP: return slide_captures(ctm, index, sq, bishop_dirs);
    case KNIGHT: return step_captures(ctm, index, sq, knight_dirs);
    default: return index;
  }
}

int generate_pawn_move(unsigned ctm, int index, int sq) { return pawn_moves(ctm, index, sq, true); }

int generate_pawn_captures(unsigned ctm, int index, int sq) { return pawn_moves(ctm, index, sq, false); }

int generate_e_p(unsigned ctm, int& index, int e_p_sq) {
  // Only a real double push can be taken: the square passed over must be empty and
  // the enemy pawn must stand behind it. A bad e.p. field would otherwise make a
  // capture of nothing.
  const int victim = ctm == WHITE ? e_p_sq - 16 : e_p_sq + 16;
  if (!on_board(e_p_sq) || !on_board(victim) || !empty(e_p_sq)) return index;
  const plistentry_t* v = cell(victim);
  if (v == nullptr || !is_enemy(v, ctm) || entry_piece(*v) != PAWN) return index;
  const int first = ctm == WHITE ? e_p_sq - 17 : e_p_sq + 15;
  const int second = ctm == WHITE ? e_p_sq - 15 : e_p_sq + 17;
  for (const int from : {first, second}) {
    if (!on_board(from)) continue;
    const plistentry_t* e = cell(from);
    if (e != nullptr && !is_enemy(e, ctm) && entry_piece(*e) == PAWN)
      index = add(index, from, e_p_sq, SPECIAL_EP, PAWN);
  }
  return index;
}

int generate_castling(unsigned ctm, int& index, int c_flags) {
  if (ctm == WHITE) {
    if ((c_flags & (WHITE_OO | WHITE_OOO)) == 0) return index;
    if ((c_flags & WHITE_OO) && empty(0x05) && empty(0x06)) index = add(index, 0x04, 0x06, SPECIAL_CASTLING);
    if ((c_flags & WHITE_OOO) && empty(0x03) && empty(0x02) && empty(0x01))
      index = add(index, 0x04, 0x02, SPECIAL_CASTLING);
  } else {
    if ((c_flags & (BLACK_OO | BLACK_OOO)) == 0) return index;
    if ((c_flags & BLACK_OO) && empty(0x75) && empty(0x76)) index = add(index, 0x74, 0x76, SPECIAL_CASTLING);
    if ((c_flags & BLACK_OOO) && empty(0x73) && empty(0x72) && empty(0x71))
      index = add(index, 0x74, 0x72, SPECIAL_CASTLING);
  }
  return index;
}
