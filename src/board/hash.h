// Position signatures: Zobrist keys drawn from a fixed additive generator, the
// full signature and the pawn signature, and their incremental updates.
// Book files store these signatures, so the keys never change.
#pragma once

#include <array>
#include <cstdint>

#include "board/board.h"
#include "board/data.h"
#include "board/thread_state.h"
#include "log/logger.h"

// hash_array64[colour][piece - 1][square]; colour 0 White, 1 Black.
// Off-board cells of the White-king row hold the other keys (below).
using hash_key_table_t = std::array<std::array<std::array<position_hash_t, 128>, 6>, 2>;
extern hash_key_table_t hash_array64;

constexpr int HASH_TURN_CELL = 8;    // [0][0][8]: Black to move
constexpr int HASH_CASTLE_CELL = 9;  // [0][0][9..12]: WHITE_OO, WHITE_OOO, BLACK_OO, BLACK_OOO
constexpr int HASH_EP_OFFSET = 8;    // [0][0][e + 8]: e.p. square e

std::uint32_t random32();
void init_hash();

// Both always return 1.
int generate_hash_value(position_hash_t& h);
int generate_pawn_hash_value(position_hash_t& h);

// Incremental updates, called after the move is on the board with turn still the mover.
// The ones made at every node are defined inline below.
inline void update_hash(position_hash_t& h, const move_t& m);
void update_hash_ep_move(position_hash_t& h, const move_t& m);
void update_hash_castling(position_hash_t& h, const move_t& m);
void update_hash_prom(position_hash_t& h, const move_t& m);
inline void update_hash_cflags(position_hash_t& h, int old_flags, int new_flags);
inline void update_hash_epsq(position_hash_t& h, int epsq);
inline void hash_change_turn(position_hash_t& h);
inline void update_pawn_hash(position_hash_t& h, const move_t& m);
inline void remove_pawn_hash(position_hash_t& h, const move_t& m);

// Key of a piece of colour (WHITE or BLACK) on sq.
inline const position_hash_t& hash_key(unsigned colour, int piece, int sq) {
  return hash_array64[colour >> 5][static_cast<std::size_t>(piece - 1)][static_cast<std::size_t>(sq)];
}

inline void hash_xor(position_hash_t& h, const position_hash_t& k) {
  h.part_one ^= k.part_one;
  h.part_two ^= k.part_two;
}

inline void hash_change_turn(position_hash_t& h) { hash_xor(h, hash_array64[0][0][HASH_TURN_CELL]); }

inline void update_hash_epsq(position_hash_t& h, int epsq) {
  hash_xor(h, hash_array64[0][0][static_cast<std::size_t>((epsq + HASH_EP_OFFSET) & 0x7F)]);
}

[[gnu::always_inline]] inline void update_hash(position_hash_t& h, const move_t& m) {
  const int from = move_from(m);
  const int to = move_to(m);
  const int p = entry_piece(*brd.BOARD[static_cast<std::size_t>(to)]);
  hash_change_turn(h);
  hash_xor(h, hash_key(brd.turn, p, from));
  hash_xor(h, hash_key(brd.turn, p, to));
  if (m.cap_pro != 0) hash_xor(h, hash_key(opponent(brd.turn), move_captured(m), to));
}

inline void remove_pawn_hash(position_hash_t& h, const move_t& m) {
  hash_xor(h, hash_key(opponent(brd.turn), PAWN, move_to(m)));
}

inline void update_hash_cflags(position_hash_t& h, int old_flags, int new_flags) {
  const int lost = old_flags & ~new_flags;
  for (int b = 0; b < 4; ++b)
    if (lost & (1 << b)) hash_xor(h, hash_array64[0][0][static_cast<std::size_t>(HASH_CASTLE_CELL + b)]);
}

[[gnu::always_inline]] inline void update_pawn_hash(position_hash_t& h, const move_t& m) {
  const int from = move_from(m);
  const int to = move_to(m);
  switch (m.special) {
    case SPECIAL_NONE:
      if (move_captured(m) == PAWN) hash_xor(h, hash_key(opponent(brd.turn), PAWN, to));
      hash_xor(h, hash_key(brd.turn, PAWN, from));
      hash_xor(h, hash_key(brd.turn, PAWN, to));
      break;
    case SPECIAL_DOUBLE_PUSH:
      hash_xor(h, hash_key(brd.turn, PAWN, from));
      hash_xor(h, hash_key(brd.turn, PAWN, to));
      break;
    case SPECIAL_EP:
      hash_xor(h, hash_key(brd.turn, PAWN, from));
      hash_xor(h, hash_key(brd.turn, PAWN, to));
      hash_xor(h, hash_key(opponent(brd.turn), PAWN, to ^ 0x10));
      break;
    case SPECIAL_PROMOTION: hash_xor(h, hash_key(brd.turn, PAWN, from)); break;
    default: err_quit("update_pawn_hash - never reached");
  }
}
