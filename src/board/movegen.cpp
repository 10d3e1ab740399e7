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

// The colour of a piece is the half of PList its entry lies in.
template <bool White>
inline bool is_enemy(const plistentry_t* e) {
  return White ? e >= PList.data() + BLACK_PIECE_BASE : e < PList.data() + BLACK_PIECE_BASE;
}

// The records are pre-zeroed, so only non-zero fields are written. A full stack
// cuts the list instead of writing past its end.
[[gnu::noinline]] int stack_full(int index) {
  if (!move_array_overflow) log_msg("move_array full: move list cut\n");
  move_array_overflow = true;
  return index;
}

inline int add(int index, int from, int to, int special = 0, int cap_pro = 0) {
  if (index >= MOVE_ARRAY_SIZE) [[unlikely]]
    return stack_full(index);
  move_t& m = move_array[static_cast<std::size_t>(index)];
  m.from_to = make_from_to(from, to);
  if (special != 0) m.special = special;
  if (cap_pro != 0) m.cap_pro = cap_pro;
  return index + 1;
}

template <bool White, bool CapturesOnly, std::size_t N>
inline int slide(int index, int sq, const std::array<int, N>& dirs) {
  for (const int d : dirs) {
    for (int t = sq + d; on_board(t); t += d) {
      const plistentry_t* e = cell(t);
      if (e == nullptr) {
        if (!CapturesOnly) index = add(index, sq, t);
        continue;
      }
      if (is_enemy<White>(e)) index = add(index, sq, t, 0, entry_piece(*e));
      break;
    }
  }
  return index;
}

template <bool White, bool CapturesOnly, std::size_t N>
inline int step(int index, int sq, const std::array<int, N>& dirs) {
  for (const int d : dirs) {
    const int t = sq + d;
    if (!on_board(t)) continue;
    const plistentry_t* e = cell(t);
    if (e == nullptr) {
      if (!CapturesOnly) index = add(index, sq, t);
    } else if (is_enemy<White>(e)) {
      index = add(index, sq, t, 0, entry_piece(*e));
    }
  }
  return index;
}

inline int add_promotions(int index, int from, int to, int captured) {
  for (const int p : promotion_pieces) index = add(index, from, to, SPECIAL_PROMOTION, (p << 8) | captured);
  return index;
}

// Captured code on t when it holds an enemy piece, else 0.
template <bool White>
inline int enemy_on(int t) {
  if (!on_board(t)) return 0;
  const plistentry_t* e = cell(t);
  return (e != nullptr && is_enemy<White>(e)) ? entry_piece(*e) : 0;
}

// The moves of one pawn; CapturesOnly leaves out the non-promoting pushes.
template <bool White, bool CapturesOnly>
inline int pawn_moves(int index, int sq) {
  constexpr int fwd = White ? 16 : -16;
  const int ahead = sq + fwd;
  const bool promoting = White ? (sq & 0x60) == 0x60 : (sq & 0x60) == 0;
  if (!promoting) {
    if (!CapturesOnly && on_board(ahead) && cell(ahead) == nullptr) {
      index = add(index, sq, ahead);
      const bool home = White ? (sq & 0x60) == 0 : sq > 0x5F;
      const int two = ahead + fwd;
      if (home && on_board(two) && cell(two) == nullptr) index = add(index, sq, two, SPECIAL_DOUBLE_PUSH);
    }
    constexpr int first = White ? 17 : -15;
    constexpr int second = White ? 15 : -17;
    if (const int c = enemy_on<White>(sq + first)) index = add(index, sq, sq + first, 0, c);
    if (const int c = enemy_on<White>(sq + second)) index = add(index, sq, sq + second, 0, c);
    return index;
  }
  if (on_board(ahead) && cell(ahead) == nullptr) index = add_promotions(index, sq, ahead, 0);
  constexpr int first = White ? 15 : -17;
  constexpr int second = White ? 17 : -15;
  if (const int c = enemy_on<White>(sq + first)) index = add_promotions(index, sq, sq + first, c);
  if (const int c = enemy_on<White>(sq + second)) index = add_promotions(index, sq, sq + second, c);
  return index;
}

inline bool empty(int sq) { return cell(sq) == nullptr; }

template <bool White, bool CapturesOnly>
inline int piece_moves(int index, int piece, int sq) {
  switch (piece) {
    case KING:
      if (CapturesOnly) return step<White, true>(index, sq, king_capture_dirs);
      index = step<White, false>(index, sq, king_dirs);
      if (const int flags = move_flags[current_ply].castling_flags; flags != 0)
        generate_castling(White ? WHITE : BLACK, index, flags);
      return index;
    case QUEEN: return slide<White, CapturesOnly>(index, sq, king_dirs);
    case ROOK: return slide<White, CapturesOnly>(index, sq, rook_dirs);
    case BISHOP: return slide<White, CapturesOnly>(index, sq, bishop_dirs);
    case KNIGHT: return step<White, CapturesOnly>(index, sq, knight_dirs);
    default: return index;
  }
}

template <bool White, bool CapturesOnly>
int generate_all(int index) {
  const int piece_end = White ? MaxWhitePiece : MaxBlackPiece;
  for (int i = White ? WHITE_PIECE_BASE : BLACK_PIECE_BASE; i < piece_end; ++i) {
    const plistentry_t e = PList[static_cast<std::size_t>(i)];
    if (e != 0) index = piece_moves<White, CapturesOnly>(index, entry_piece(e), entry_square(e));
  }
  const int pawn_end = White ? MaxWhitePawn : MaxBlackPawn;
  for (int i = White ? WHITE_PAWN_BASE : BLACK_PAWN_BASE; i < pawn_end; ++i) {
    const plistentry_t e = PList[static_cast<std::size_t>(i)];
    if (e != 0) index = pawn_moves<White, CapturesOnly>(index, entry_square(e));
  }
  const int ep = move_flags[current_ply].e_p_square;
  if ((ep & 0x70) != 0) generate_e_p(White ? WHITE : BLACK, index, ep);
  return index;
}

}  // namespace

int generate_moves(unsigned ColorToMove, int index) {
  return ColorToMove == WHITE ? generate_all<true, false>(index) : generate_all<false, false>(index);
}

int generate_captures(unsigned ColorToMove, int index) {
  return ColorToMove == WHITE ? generate_all<true, true>(index) : generate_all<false, true>(index);
}

int generate_piece_move(unsigned ctm, int index, int piece, int sq) {
  return ctm == WHITE ? piece_moves<true, false>(index, piece, sq) : piece_moves<false, false>(index, piece, sq);
}

int generate_piece_captures(unsigned ctm, int index, int piece, int sq) {
  return ctm == WHITE ? piece_moves<true, true>(index, piece, sq) : piece_moves<false, true>(index, piece, sq);
}

int generate_pawn_move(unsigned ctm, int index, int sq) {
  return ctm == WHITE ? pawn_moves<true, false>(index, sq) : pawn_moves<false, false>(index, sq);
}

int generate_pawn_captures(unsigned ctm, int index, int sq) {
  return ctm == WHITE ? pawn_moves<true, true>(index, sq) : pawn_moves<false, true>(index, sq);
}

int generate_e_p(unsigned ctm, int& index, int e_p_sq) {
  // Only a real double push can be taken: the square passed over must be empty and
  // the enemy pawn must stand behind it. A bad e.p. field would otherwise make a
  // capture of nothing.
  const bool white = ctm == WHITE;
  const int victim = white ? e_p_sq - 16 : e_p_sq + 16;
  if (!on_board(e_p_sq) || !on_board(victim) || !empty(e_p_sq)) return index;
  const plistentry_t* v = cell(victim);
  if (v == nullptr || entry_colour(v) == ctm || entry_piece(*v) != PAWN) return index;
  const int first = white ? e_p_sq - 17 : e_p_sq + 15;
  const int second = white ? e_p_sq - 15 : e_p_sq + 17;
  for (const int from : {first, second}) {
    if (!on_board(from)) continue;
    const plistentry_t* e = cell(from);
    if (e != nullptr && entry_colour(e) == ctm && entry_piece(*e) == PAWN)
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
