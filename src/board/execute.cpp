#include "board/execute.h"

#include <array>
#include <cstring>

#include "board/attacks.h"
#include "board/data.h"
#include "board/hash.h"
#include "board/helpers.h"
#include "board/hooks.h"
#include "board/movegen.h"
#include "board/repeat.h"
#include "board/thread_state.h"
#include "log/logger.h"

namespace {

inline plistentry_t*& cell(int sq) { return brd.BOARD[static_cast<std::size_t>(sq)]; }

inline void move_piece(int from, int to) {
  plistentry_t* e = cell(from);
  cell(to) = e;
  cell(from) = nullptr;
  *e = entry_moved(*e, to);
}

inline square_t& king_square(move_flag_t& mf, unsigned side) {
  return side == WHITE ? mf.white_king_square : mf.black_king_square;
}
inline square_t king_square(const move_flag_t& mf, unsigned side) {
  return side == WHITE ? mf.white_king_square : mf.black_king_square;
}

inline std::uint32_t& side_material(move_flag_t& mf, unsigned side) {
  return side == WHITE ? mf.w_material : mf.b_material;
}

// The captured side is the one not to move.
void subtract_captured(move_flag_t& q, int p) {
  if (p < QUEEN || p > PAWN) log_quit("Bad piece (mat_update): %d\n", p);
  side_material(q, opponent(brd.turn)) -= material_amount(p);
}

void promote_material(move_flag_t& q, int pro_p, int cap_p) {
  side_material(q, brd.turn) -= material_amount(PAWN);
  if (pro_p < QUEEN || pro_p > KNIGHT) log_quit("Bad piece (material_promo_update): %d\n", pro_p);
  side_material(q, brd.turn) += material_amount(pro_p);
  if (cap_p == 0) return;
  if (cap_p == KING || cap_p > KNIGHT) log_quit("Bad piece (material_promo_update2): %d\n", cap_p);
  side_material(q, opponent(brd.turn)) -= material_amount(cap_p);
}

// Legality after a move by a piece other than the king that vacated from: a king
// that was not in check can only be reached through from.
inline bool exposes_king(const move_flag_t& q, int from, bool was_in_check) {
  const int k = king_square(q, brd.turn);
  return was_in_check ? attacks(opponent(brd.turn), k) != 0 : discovered_attack(k, from) != 0;
}

// Rights kept by a move from or to a square: moving the king or a rook, or
// taking a rook on its corner, loses the right that depends on it.
constexpr std::array<int, 128> make_castling_keep() {
  std::array<int, 128> t{};
  for (auto& v : t) v = WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO;
  t[0x04] &= ~(WHITE_OO | WHITE_OOO);
  t[0x07] &= ~WHITE_OO;
  t[0x00] &= ~WHITE_OOO;
  t[0x74] &= ~(BLACK_OO | BLACK_OOO);
  t[0x77] &= ~BLACK_OO;
  t[0x70] &= ~BLACK_OOO;
  return t;
}
constexpr std::array<int, 128> castling_keep = make_castling_keep();

// Castling rook squares by the king's to-square.
struct castle_rook_t {
  int rook_from;
  int rook_to;
};
inline castle_rook_t castle_rook(int king_to) {
  switch (king_to) {
    case 0x06: return {0x07, 0x05};
    case 0x02: return {0x00, 0x03};
    case 0x76: return {0x77, 0x75};
    case 0x72: return {0x70, 0x73};
    default: return {-1, -1};
  }
}

int make_castling(move_flag_t& p, move_flag_t& q, int from, int to, const move_t& m) {
  const unsigned them = opponent(brd.turn);
  const bool white = brd.turn == WHITE;
  const bool king_side = white ? to == 0x06 : to == 0x76;
  const int rook_from = white ? (king_side ? 0x07 : 0x00) : (king_side ? 0x77 : 0x70);
  const int rook_to = white ? (king_side ? 0x05 : 0x03) : (king_side ? 0x75 : 0x73);
  const int king_to = white ? (king_side ? 0x06 : 0x02) : (king_side ? 0x76 : 0x72);
  const int home = white ? 0x04 : 0x74;
  move_piece(rook_from, rook_to);
  move_piece(from, to);
  king_square(q, brd.turn) = static_cast<square_t>(king_to);
  // Out of, through and into check, in this order.
  if (attacks(them, home) || attacks(them, rook_to) || attacks(them, king_to)) return 0;
  q.castling_flags &= white ? ~(WHITE_OO | WHITE_OOO) : ~(BLACK_OO | BLACK_OOO);
  update_hash_castling(q.hash, m);
  update_hash_cflags(q.hash, p.castling_flags, q.castling_flags);
  return 1;
}

int make_promotion(move_flag_t& p, move_flag_t& q, int from, int to, const move_t& m, bool was_in_check) {
  const int cap = move_captured(m);
  const int pro = move_promotion(m);
  if (cap != 0) {
    plistentry_t* victim = cell(to);
    *victim = 0;
    p.just_deleted_entry = victim;
    if (p.castling_flags != 0) {
      // Taking a rook on its corner removes the opponent's right.
      if (brd.turn == WHITE) {
        if (to == 0x77) q.castling_flags &= ~BLACK_OO;
        if (to == 0x70) q.castling_flags &= ~BLACK_OOO;
      } else {
        if (to == 0x07) q.castling_flags &= ~WHITE_OO;
        if (to == 0x00) q.castling_flags &= ~WHITE_OOO;
      }
      if (q.castling_flags != p.castling_flags) update_hash_cflags(q.hash, p.castling_flags, q.castling_flags);
    }
  }
  plistentry_t* pawn = cell(from);
  p.last_promoted = pawn;
  *pawn = 0;
  cell(from) = nullptr;
  // Set-up admits at most 16 men per side, so the piece group always has room.
  int& counter = brd.turn == WHITE ? brd.MaxWhitePiece : brd.MaxBlackPiece;
  plistentry_t* fresh = &brd.PList[static_cast<std::size_t>(counter++)];
  *fresh = make_entry(pro, to);
  cell(to) = fresh;
  if (exposes_king(q, from, was_in_check)) return 0;
  promote_material(q, pro, cap);
  update_hash_prom(q.hash, m);
  update_pawn_hash(q.phash, m);
  return 1;
}

void append_history(the_game_tag& g, const move_t& m) {
  game_history_t& h = g.history[g.current_move];
  h.m = m;
  h.flags = brd.move_flags[0];
  // A reversible move whose count is a multiple of 256 must not read as irreversible.
  const int rc = brd.move_flags[1].reverse_cnt;
  h.reversible = static_cast<std::uint8_t>(rc == 0 ? 0 : ((rc & 0xFF) != 0 ? (rc & 0xFF) : 0xFF));
}

}  // namespace

namespace {

// The rarer moves (e.p., castling, promotion), made on the stored record q, which
// holds a copy of p.
[[gnu::noinline]] int make_special_move(const move_t& m, move_flag_t& p, move_flag_t& q, bool was_in_check) {
  ++q.reverse_cnt;
  if (q.e_p_square != 0) {
    update_hash_epsq(q.hash, q.e_p_square);
    q.e_p_square = 0;
  }
  const int from = move_from(m);
  const int to = move_to(m);
  const unsigned them = opponent(brd.turn);
  q.reverse_cnt = 0;
  switch (m.special) {
    case SPECIAL_EP: {
      const int victim_sq = brd.turn == WHITE ? to - 16 : to + 16;
      plistentry_t* victim = cell(victim_sq);
      *victim = 0;
      p.just_deleted_entry = victim;
      cell(victim_sq) = nullptr;
      move_piece(from, to);
      if (attacks(them, king_square(q, brd.turn))) return 0;
      subtract_captured(q, PAWN);
      update_hash_ep_move(q.hash, m);
      update_pawn_hash(q.phash, m);
      return 1;
    }
    case SPECIAL_CASTLING: return make_castling(p, q, from, to, m);
    case SPECIAL_PROMOTION: return make_promotion(p, q, from, to, m, was_in_check);
    case SPECIAL_HASHMOVE: log_quit("trying to execute hashmove");
    default: board_notify(board_note::unknown_special_move); return 1;
  }
}

// A signature as one 64-bit word, so that a key is XORed in one step.
inline std::uint64_t sig64(const position_hash_t& h) {
  std::uint64_t v;
  std::memcpy(&v, &h, sizeof v);
  return v;
}
inline position_hash_t sig_of(std::uint64_t v) {
  position_hash_t h;
  std::memcpy(&h, &v, sizeof h);
  return h;
}
// The keys of one piece of one colour, by square.
inline const std::array<position_hash_t, 128>& key_row(unsigned colour, int piece) {
  return hash_array64[colour >> 5][static_cast<std::size_t>(piece - 1)];
}
inline std::uint64_t key64(const std::array<position_hash_t, 128>& row, int sq) {
  return sig64(row[static_cast<std::size_t>(sq)]);
}

// The rights a move from `from` to `to` destroys, as adjust_castling_flags and
// update_hash_cflags would clear them for rights that match the board (set-up and
// the moves keep them so). True when a right was lost.
inline bool lose_castling_rights(int castling, int from, int to, std::uint64_t& h, move_flag_t& q) {
  const int kept =
      castling & castling_keep[static_cast<std::size_t>(from)] & castling_keep[static_cast<std::size_t>(to)];
  if (kept == castling) return false;
  const int lost = castling & ~kept;
  for (int b = 0; b < 4; ++b)
    if (lost & (1 << b)) h ^= sig64(hash_array64[0][0][static_cast<std::size_t>(HASH_CASTLE_CELL + b)]);
  q.castling_flags = kept;
  return true;
}

// Ordinary moves, captures and double pushes, the bulk of all moves made. The new
// record is copied whole and then only written to, with values computed from p:
// reading a field of q back right after the copy would stall on the fresh stores.
// The signature updates are those of update_hash, update_pawn_hash and
// remove_pawn_hash, written out for the case at hand.
[[gnu::always_inline]] inline int make_plain_move(const move_t& m, move_flag_t& p, move_flag_t& q, bool was_in_check) {
  q = p;
  const int from = move_from(m);
  const int to = move_to(m);
  const unsigned them = opponent(brd.turn);
  const bool white = brd.turn == WHITE;
  int rc = p.reverse_cnt + 1;
  std::uint64_t h = sig64(p.hash);
  std::uint64_t ph = sig64(p.phash);
  if (p.e_p_square != 0)
    h ^= sig64(hash_array64[0][0][static_cast<std::size_t>((p.e_p_square + HASH_EP_OFFSET) & 0x7F)]);

  const int cap = move_captured(m);
  if (m.cap_pro != 0) {
    plistentry_t* victim = cell(to);
    *victim = 0;
    p.just_deleted_entry = victim;
    rc = 0;
    if (cap < QUEEN || cap > PAWN) log_quit("Bad piece (mat_update): %d\n", cap);
    if (white)
      q.b_material = p.b_material - material_amount(cap);
    else
      q.w_material = p.w_material - material_amount(cap);
  }
  // The piece is known before it moves, so nothing is read back from the board.
  plistentry_t* mover = cell(from);
  const plistentry_t entry = *mover;
  const int piece = entry_piece(entry);
  cell(to) = mover;
  cell(from) = nullptr;
  *mover = entry_moved(entry, to);
  int illegal;
  if (piece == KING) {
    (white ? q.white_king_square : q.black_king_square) = static_cast<square_t>(to);
    illegal = attacks(them, to);
  } else {
    if (piece == PAWN) rc = 0;
    const int k = white ? p.white_king_square : p.black_king_square;
    illegal = was_in_check ? attacks(them, k) : discovered_attack(k, from);
  }
  square_t ep = 0;
  if (!illegal) {
    const auto& row = key_row(brd.turn, piece);
    const std::uint64_t moved = key64(row, from) ^ key64(row, to);
    h ^= sig64(hash_array64[0][0][HASH_TURN_CELL]) ^ moved;
    if (cap != 0) {
      const std::uint64_t taken = key64(key_row(them, cap), to);
      h ^= taken;
      if (cap == PAWN) ph ^= taken;
    }
    if (piece == PAWN) ph ^= moved;
    if (m.special == SPECIAL_DOUBLE_PUSH) {
      ep = static_cast<square_t>(from ^ 0x30);
      h ^= sig64(hash_array64[0][0][static_cast<std::size_t>(ep + HASH_EP_OFFSET)]);
    }
    if (p.castling_flags != 0 && lose_castling_rights(p.castling_flags, from, to, h, q)) rc = 0;
  }
  q.reverse_cnt = rc;
  q.hash = sig_of(h);
  q.phash = sig_of(ph);
  q.e_p_square = ep;
  return illegal ? 0 : 1;
}

}  // namespace

namespace {

// Every kind of move in every position; make_move keeps only the commonest case
// for itself.
[[gnu::noinline]] int make_any_move(const move_t& m, unsigned ply) {
  move_flag_t& p = brd.move_flags[ply];
  // Asked before the board changes; a node's moves share one answer.
  const bool was_in_check = m.special != SPECIAL_CASTLING && king_in_check_at(ply);
  if (m.special == SPECIAL_NONE || m.special == SPECIAL_DOUBLE_PUSH)
    return make_plain_move(m, p, brd.move_flags[ply + 1], was_in_check);
  move_flag_t& q = brd.move_flags[ply + 1];
  q = p;
  return make_special_move(m, p, q, was_in_check);
}

}  // namespace

// The common case on its own: a quiet move, capture or double push by a piece
// other than the king, from a node whose check status is known and is "not in
// check" (so only a discovered attack through from can make it illegal). It calls
// nothing, which keeps everything in registers; all else goes to make_any_move
// before the board is touched. The record it writes is the one make_plain_move
// would write.
namespace {

// The second half of make_move's own path, once the move is known to be legal.
[[gnu::always_inline]] inline int make_plain_fast(move_flag_t& p, plistentry_t* mover, int from_to, int cap_pro,
                                                  int special, unsigned side) {
  const int from = from_to & 0xFF;
  const int to = from_to >> 8;
  const plistentry_t entry = *mover;
  const int piece = entry_piece(entry);
  const bool white = side == WHITE;
  move_flag_t& q = *(&p + 1);
  q = p;
  const int cap = cap_pro & 0xFF;
  int rc = p.reverse_cnt + 1;
  std::uint64_t h = sig64(p.hash) ^ sig64(hash_array64[0][0][HASH_TURN_CELL]);
  std::uint64_t ph = sig64(p.phash);
  const auto& row = key_row(side, piece);
  const std::uint64_t moved = key64(row, from) ^ key64(row, to);
  h ^= moved;
  if (cap != 0) {
    plistentry_t* victim = cell(to);
    *victim = 0;
    p.just_deleted_entry = victim;
    rc = 0;
    if (cap < QUEEN || cap > PAWN) [[unlikely]]
      log_quit("Bad piece (mat_update): %d\n", cap);
    if (white)
      q.b_material = p.b_material - material_amount(cap);
    else
      q.w_material = p.w_material - material_amount(cap);
    const std::uint64_t taken = key64(key_row(opponent(side), cap), to);
    h ^= taken;
    if (cap == PAWN) ph ^= taken;
  }
  cell(to) = mover;
  cell(from) = nullptr;
  *mover = entry_moved(entry, to);
  if (piece == PAWN) {
    rc = 0;
    ph ^= moved;
  }
  if (const int old_ep = p.e_p_square; old_ep != 0)
    h ^= sig64(hash_array64[0][0][static_cast<std::size_t>((old_ep + HASH_EP_OFFSET) & 0x7F)]);
  square_t ep = 0;
  if (special == SPECIAL_DOUBLE_PUSH) {
    ep = static_cast<square_t>(from ^ 0x30);
    h ^= sig64(hash_array64[0][0][static_cast<std::size_t>(ep + HASH_EP_OFFSET)]);
  }
  if (p.castling_flags != 0 && lose_castling_rights(p.castling_flags, from, to, h, q)) rc = 0;
  q.reverse_cnt = rc;
  q.hash = sig_of(h);
  q.phash = sig_of(ph);
  q.e_p_square = ep;
  return 1;
}

}  // namespace

namespace {

// Whether moving a man (not the king) from from to to uncovers side's king on k
// to a slider, for a node not in check: only a pinned man can, and only by
// leaving the line of its pin (a move along it stays between king and pinner or
// takes the pinner).
[[gnu::always_inline]] inline bool uncovers_king(const check_cache_t& c, int k, int from, int to) {
  for (int i = 0; i < c.pin_count; ++i)
    if (c.pin_square[static_cast<std::size_t>(i)] == from)
      return vector[static_cast<std::size_t>(k - to + 128)] != c.pin_dir[static_cast<std::size_t>(i)];
  return false;
}

}  // namespace

int make_move(const move_t& m, unsigned ply) {
  const std::int32_t special = m.special;
  if ((special & ~SPECIAL_DOUBLE_PUSH) != 0) return make_any_move(m, ply);
  move_flag_t& p = brd.move_flags[ply];
  const unsigned side = brd.turn;
  const check_cache_t& c = brd.check_cache[ply];
  if (((c.hash ^ sig64(p.hash)) | (c.phash ^ sig64(p.phash)) | (c.side ^ side)) != 0 || c.in_check)
    return make_any_move(m, ply);
  const int from = move_from(m);
  const int to = move_to(m);
  plistentry_t* const mover = cell(from);
  const plistentry_t entry = *mover;
  const int piece = entry_piece(entry);
  const bool white = side == WHITE;
  // Kings and illegal moves take the general path, which also fills the record of
  // an illegal move.
  if (piece == KING ||
      (c.pin_count != 0 && uncovers_king(c, white ? p.white_king_square : p.black_king_square, from, to)))
    return make_any_move(m, ply);

  return make_plain_fast(p, mover, from | (to << 8), m.cap_pro, special, side);
}

std::uint32_t guess_child_key(const move_t& m, unsigned ply) {
  const move_flag_t& p = brd.move_flags[ply];
  const int from = move_from(m);
  const int to = move_to(m);
  const plistentry_t* mover = cell(from);
  if (mover == nullptr || (to & 0x88) != 0) return p.hash.part_one;
  const int piece = entry_piece(*mover);
  if (piece < KING || piece > PAWN) return p.hash.part_one;
  const auto& base = hash_array64[0][0];
  std::uint32_t h = p.hash.part_one ^ base[HASH_TURN_CELL].part_one;
  if (p.e_p_square != 0) h ^= base[static_cast<std::size_t>((p.e_p_square + HASH_EP_OFFSET) & 0x7F)].part_one;
  const auto& row = key_row(brd.turn, piece);
  h ^= row[static_cast<std::size_t>(from)].part_one ^ row[static_cast<std::size_t>(to)].part_one;
  const int cap = move_captured(m);
  if (cap >= QUEEN && cap <= PAWN) h ^= key_row(opponent(brd.turn), cap)[static_cast<std::size_t>(to)].part_one;
  if (m.special == SPECIAL_DOUBLE_PUSH)
    h ^= base[static_cast<std::size_t>(((from ^ 0x30) + HASH_EP_OFFSET) & 0x7F)].part_one;
  return h;
}

int count_legal_moves(int index, int end, unsigned ply) {
  int legal = 0;
  const bool in_check = king_in_check_at(ply) != 0;
  const check_cache_t& c = brd.check_cache[ply];
  const move_flag_t& p = brd.move_flags[ply];
  const int k = brd.turn == WHITE ? p.white_king_square : p.black_king_square;
  for (int i = index; i < end; ++i) {
    const move_t& m = brd.move_array[static_cast<std::size_t>(i)];
    const int from = move_from(m);
    // The king is the man that stands on its square.
    if (!in_check && (m.special & ~SPECIAL_DOUBLE_PUSH) == 0 && from != k) {
      if (c.pin_count == 0 || !uncovers_king(c, k, from, move_to(m))) ++legal;
      continue;
    }
    legal += make_move(m, ply);
    undo_move(m, ply);
  }
  return legal;
}

int undo_special_move(const move_t& m, unsigned ply) {
  const move_flag_t& p = brd.move_flags[ply];
  const int from = move_from(m);
  const int to = move_to(m);
  switch (m.special) {
    case SPECIAL_NONE:
      move_piece(to, from);
      if (m.cap_pro != 0) {
        cell(to) = p.just_deleted_entry;
        *p.just_deleted_entry = make_entry(move_captured(m), to);
      }
      break;
    case SPECIAL_DOUBLE_PUSH: move_piece(to, from); break;
    case SPECIAL_EP: {
      move_piece(to, from);
      const int victim_sq = brd.turn == WHITE ? to - 16 : to + 16;
      cell(victim_sq) = p.just_deleted_entry;
      *p.just_deleted_entry = make_entry(PAWN, victim_sq);
      break;
    }
    case SPECIAL_CASTLING: {
      move_piece(to, from);
      const castle_rook_t r = castle_rook(to);
      if (r.rook_from >= 0) move_piece(r.rook_to, r.rook_from);
      break;
    }
    case SPECIAL_PROMOTION: {
      *cell(to) = 0;
      if (move_captured(m) != 0) {
        cell(to) = p.just_deleted_entry;
        *p.just_deleted_entry = make_entry(move_captured(m), to);
      } else {
        cell(to) = nullptr;
      }
      cell(from) = p.last_promoted;
      *p.last_promoted = make_entry(PAWN, from);
      --(brd.turn == WHITE ? brd.MaxWhitePiece : brd.MaxBlackPiece);
      break;
    }
    default: log_msg("Undo_move: couldn't undo special move\n"); break;
  }
  return 1;
}

int make_null_move(unsigned ply) {
  move_flag_t& q = brd.move_flags[ply + 1];
  q = brd.move_flags[ply];
  ++q.reverse_cnt;
  if (q.e_p_square != 0) {
    update_hash_epsq(q.hash, q.e_p_square);
    q.e_p_square = 0;
  }
  hash_change_turn(q.hash);
  return 1;
}

int adjust_castling_flags(unsigned ply, int from, int to, int flags) {
  const bool white = brd.turn == WHITE;
  const int own_oo = white ? WHITE_OO : BLACK_OO;
  const int own_ooo = white ? WHITE_OOO : BLACK_OOO;
  const int their_oo = white ? BLACK_OO : WHITE_OO;
  const int their_ooo = white ? BLACK_OOO : WHITE_OOO;
  const int base = white ? 0x00 : 0x70;   // own back rank
  const int other = white ? 0x70 : 0x00;  // opponent's back rank
  int lost = 0;                           // rights held in flags that this move destroys
  if (flags & (own_oo | own_ooo)) {
    if (from == base + 4) {
      brd.move_flags[ply + 1].castling_flags &= ~(own_oo | own_ooo);
      return 1;
    }
    if (from == base + 7) lost |= flags & own_oo;
    if (from == base + 0) lost |= flags & own_ooo;
  }
  if (flags & (their_oo | their_ooo)) {
    if (to == other + 7) lost |= flags & their_oo;
    if (to == other + 0) lost |= flags & their_ooo;
  }
  brd.move_flags[ply + 1].castling_flags &= ~lost;
  return lost != 0 ? 1 : 0;
}

void update_material(int p) { subtract_captured(brd.move_flags[brd.current_ply + 1], p); }

void update_material_on_promotion(int pro_p, int cap_p) {
  promote_material(brd.move_flags[brd.current_ply + 1], pro_p, cap_p);
}

int verify_move(move_t& m, unsigned ply, unsigned side, int index) {
  const int end = generate_moves(side, index);
  int found = 0;
  for (int i = index; i < end; ++i) {
    const move_t& g = brd.move_array[static_cast<std::size_t>(i)];
    if (g.from_to != m.from_to) continue;
    if (m.special == SPECIAL_PROMOTION && m.cap_pro != 0 && move_promotion(m) != move_promotion(g)) continue;
    const int legal = make_move(g, ply);
    if (legal) {
      m.special = g.special;
      m.cap_pro = g.cap_pro;
      found = 1;
    }
    undo_move(g, ply);
    if (found) break;
  }
  clear_move_list(index, end);
  return found;
}

int make_root_move(std::unique_ptr<the_game_tag>& g, move_t& m) {
  if (!g) return 0;
  // A record that could not grow earlier gets another try; without room the move is refused.
  if (g->current_move >= g->size && !extend_the_game(g)) return 0;
  if (!verify_move(m, brd.current_ply, brd.turn, 0)) return 0;
  if (!make_move(m, 0)) log_quit("Illegal move");
  append_history(*g, m);
  brd.move_flags[0] = brd.move_flags[1];
  brd.turn = opponent(brd.turn);
  if (brd.move_flags[0].reverse_cnt == 0) reset_rep_heads();
  add_rep_entry(brd.turn, brd.move_flags[0].hash);
  if (++g->current_move == g->size) extend_the_game(g);
  return 1;
}

int unmake_root_move(std::unique_ptr<the_game_tag>& g, const move_t* mp) {
  if (!g || g->current_move == 0) {
    err_msg("can't go back further!");
    return 0;
  }
  --g->current_move;
  const game_history_t& h = g->history[g->current_move];
  brd.move_flags[0] = h.flags;
  brd.turn = opponent(brd.turn);
  if (!undo_move((mp != nullptr && mp->from_to != 0) ? *mp : h.m, 0)) log_quit("couldn't undo root move\n");
  if (h.reversible != 0 && !repetition_lists_cut)
    drop_rep_entry(opponent(brd.turn));
  else
    rebuild_rep_list(g, brd.turn);
  return 1;
}

int rebuild_rep_list(std::unique_ptr<the_game_tag>& g, unsigned wtm) {
  reset_rep_heads();
  if (!g) return 0;
  const unsigned c = g->current_move;
  // From the last irreversible move on, or from the set-up when there was none;
  // history[c] holds the position just taken back to.
  unsigned j = c;
  while (j > 0 && g->history[j - 1].reversible != 0) --j;
  for (unsigned i = j; i <= c && i < g->size; ++i) {
    const unsigned side = ((c - i) % 2 == 0) ? wtm : opponent(wtm);
    add_rep_entry(side, g->history[i].flags.hash);
  }
  return 1;
}
