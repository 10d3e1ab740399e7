// Position signatures: Zobrist keys drawn from a fixed additive generator, the
// full signature and the pawn signature, and their incremental updates.
// Book files store these signatures, so the keys never change.
#pragma once

#include <array>
#include <cstdint>

#include "board/board.h"

// hash_array64[colour][piece - 1][square]; colour 0 White, 1 Black.
// Off-board cells of the White-king row hold the other keys (below).
using hash_key_table_t = std::array<std::array<std::array<position_hash_t, 128>, 6>, 2>;
extern hash_key_table_t hash_array64;

constexpr int HASH_TURN_CELL = 8;      // [0][0][8]: Black to move
constexpr int HASH_CASTLE_CELL = 9;    // [0][0][9..12]: WHITE_OO, WHITE_OOO, BLACK_OO, BLACK_OOO
constexpr int HASH_EP_OFFSET = 8;      // [0][0][e + 8]: e.p. square e

std::uint32_t random32();
void init_hash();

// Both always return 1.
int generate_hash_value(position_hash_t& h);
int generate_pawn_hash_value(position_hash_t& h);

// Incremental updates, called after the move is on the board with turn still the mover.
void update_hash(position_hash_t& h, const move_t& m);
void update_hash_ep_move(position_hash_t& h, const move_t& m);
void update_hash_castling(position_hash_t& h, const move_t& m);
void update_hash_prom(position_hash_t& h, const move_t& m);
void update_hash_cflags(position_hash_t& h, int old_flags, int new_flags);
void update_hash_epsq(position_hash_t& h, int epsq);
void hash_change_turn(position_hash_t& h);
void update_pawn_hash(position_hash_t& h, const move_t& m);
void remove_pawn_hash(position_hash_t& h, const move_t& m);
