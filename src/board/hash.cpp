#include "board/hash.h"

#include "board/data.h"

hash_key_table_t hash_array64{};

std::uint32_t random32() { return 0; }
void init_hash() {}
int generate_hash_value(position_hash_t& h) { h = {}; return 1; }
int generate_pawn_hash_value(position_hash_t& h) { h = {}; return 1; }
void update_hash(position_hash_t&, const move_t&) {}
void update_hash_ep_move(position_hash_t&, const move_t&) {}
void update_hash_castling(position_hash_t&, const move_t&) {}
void update_hash_prom(position_hash_t&, const move_t&) {}
void update_hash_cflags(position_hash_t&, int, int) {}
void update_hash_epsq(position_hash_t&, int) {}
void hash_change_turn(position_hash_t&) {}
void update_pawn_hash(position_hash_t&, const move_t&) {}
void remove_pawn_hash(position_hash_t&, const move_t&) {}
