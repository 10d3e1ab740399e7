/*
 * Fills the key table from a seeded additive generator and turns positions into signatures by
 * XOR-ing the keys of what is on the board. XOR undoes itself, so the same step adds a piece or
 * takes it away, and the order of steps does not matter. Full computations walk PList, while the
 * update functions change only the keys a move touches; both must give the same result, which
 * check_board tests. init_hash has to run before any signature is made, because the table starts
 * as zeros.
 */
#include "board/hash.h"

#include "board/data.h"
#include "board/thread_state.h"
#include "log/logger.h"

hash_key_table_t hash_array64{};

namespace {

// Seed of the additive generator; the keys (and so every book file) follow from it.
// clang-format off
constexpr std::array<std::uint32_t, 55> random_seed = {
    0x5414D5F4, 0xB3935330, 0xD0773E27, 0xAC62A182, 0x5DB20C92,
    0xC1E618AC, 0xD003926A, 0x171FA3B3, 0x9AD12101, 0x762172C1,
    0xBC5D9DC3, 0x07B72A70, 0x6E5AC890, 0xF7BE54D1, 0x0D6332FA,
    0x56BA8FBE, 0xEBA585EC, 0x571421C5, 0x96B3C079, 0x12EB9B92,
    0xC07C0978, 0x0700C5BD, 0x31A43513, 0x74EBA4AA, 0x4EC55DB5,
    0x2C91C2E9, 0x208771F6, 0x304EE204, 0x1E004673, 0xF3AC22F9,
    0xA8561FEB, 0xDED13435, 0xD03E7513, 0xDAE66BC2, 0x01C20BE1,
    0x46638997, 0xFB26CE62, 0x01F87FC3, 0xC0016099, 0x44429270,
    0xB04F4481, 0xF31B8AD7, 0x86DD7A46, 0x03E72091, 0x96A22589,
    0x74DCB7D4, 0x12D0FC03, 0x474A16E8, 0x2FF5717C, 0x54BDED92,
    0x783A9487, 0xE767978C, 0x3052D5CD, 0x16ECA191, 0x8EAF6D15,
};
// clang-format on

std::array<std::uint32_t, 55> random_state{};
// Both indices walk down through random_state and wrap from 0 to 54, so they keep their distance
// around the ring.
int random_j = 0;
int random_k = 0;
bool random_init = true;

inline void xor_key(position_hash_t& h, const position_hash_t& k) {
  h.part_one ^= k.part_one;
  h.part_two ^= k.part_two;
}

// The colour is 0 or 32, so the shift gives row 0 or 1. Piece codes start at 1; a code of 0 would
// index before the table.
inline const position_hash_t& key(unsigned colour, int piece, int sq) {
  return hash_array64[colour >> 5][static_cast<std::size_t>(piece - 1)][static_cast<std::size_t>(sq)];
}

inline const position_hash_t& turn_key() { return hash_array64[0][0][HASH_TURN_CELL]; }

inline const position_hash_t& castle_key(int bit_index) {
  return hash_array64[0][0][static_cast<std::size_t>(HASH_CASTLE_CELL + bit_index)];
}

}  // namespace

std::uint32_t random32() {
  if (random_init) {
    random_state = random_seed;
    random_j = 23;
    random_k = 54;
    random_init = false;
  }
  auto& yk = random_state[static_cast<std::size_t>(random_k)];
  // The sum wraps modulo 2^32 and is stored back, so later draws build on it. The first call adds
  // cell 23 to cell 54 and returns that; the next uses 22 and 53.
  yk += random_state[static_cast<std::size_t>(random_j)];
  const std::uint32_t result = yk;
  if (--random_j < 0) random_j = 54;
  if (--random_k < 0) random_k = 54;
  return result;
}

void init_hash() {
  // From the seed each time: drawn again, the keys are the same, as book files need.
  random_init = true;
  // The order of the draws is part of the key values: swapping loops or the two parts would change
  // every signature. Off-board cells are drawn too, since the turn, castling and e.p. keys live
  // there.
  for (auto& colour : hash_array64)
    for (auto& piece : colour)
      for (auto& cell : piece) {
        cell.part_one = random32();
        cell.part_two = random32();
      }
}

int generate_hash_value(position_hash_t& h) {
  h = position_hash_t{};
  for (int i = 0; i < PLIST_SIZE; ++i) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
    if (e == 0) continue;
    // Bit 5 of the slot index is the colour: slot 5 gives 0 for White, slot 37 gives 32 for Black.
    xor_key(h, key(static_cast<unsigned>(i) & 32U, entry_piece(e), entry_square(e)));
  }
  if (brd.turn == BLACK) xor_key(h, turn_key());
  const move_flag_t& mf = brd.move_flags[brd.current_ply];
  for (int b = 0; b < 4; ++b)
    if (mf.castling_flags & (1 << b)) xor_key(h, castle_key(b));
  // 0 means no e.p. square. Square 0x24 uses cell 0x2C, which is off the board and so clashes with
  // no piece key.
  if (mf.e_p_square != 0) update_hash_epsq(h, mf.e_p_square);
  return 1;
}

// Turn, castling and e.p. state stay out, so positions with the same pawns share this signature.
int generate_pawn_hash_value(position_hash_t& h) {
  h = position_hash_t{};
  for (int i = WHITE_PAWN_BASE; i < brd.MaxWhitePawn; ++i) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
    if (e != 0) xor_key(h, key(WHITE, PAWN, entry_square(e)));
  }
  for (int i = BLACK_PAWN_BASE; i < brd.MaxBlackPawn; ++i) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
    if (e != 0) xor_key(h, key(BLACK, PAWN, entry_square(e)));
  }
  return 1;
}

void update_hash_ep_move(position_hash_t& h, const move_t& m) {
  const int to = move_to(m);
  xor_key(h, turn_key());
  xor_key(h, key(brd.turn, PAWN, move_from(m)));
  xor_key(h, key(brd.turn, PAWN, to));
  // The captured pawn is not on the target square but one rank behind it. Flipping bit 4 serves
  // both colours: 0x54 gives 0x44 when White captures, 0x24 gives 0x34 when Black does.
  xor_key(h, key(opponent(brd.turn), PAWN, to ^ 0x10));
}

void update_hash_castling(position_hash_t& h, const move_t& m) {
  xor_key(h, turn_key());
  int king_from = 0, king_to = 0, rook_from = 0, rook_to = 0;
  // The king's target square alone identifies the rook's move as well. Lost castling rights are
  // not handled here; update_hash_cflags removes their keys.
  switch (move_to(m)) {
    case 0x02:
      king_from = 0x04;
      king_to = 0x02;
      rook_from = 0x00;
      rook_to = 0x03;
      break;
    case 0x06:
      king_from = 0x04;
      king_to = 0x06;
      rook_from = 0x07;
      rook_to = 0x05;
      break;
    case 0x72:
      king_from = 0x74;
      king_to = 0x72;
      rook_from = 0x70;
      rook_to = 0x73;
      break;
    case 0x76:
      king_from = 0x74;
      king_to = 0x76;
      rook_from = 0x77;
      rook_to = 0x75;
      break;
    default: err_msg("update_hash_castling - invalid destination\n"); return;
  }
  xor_key(h, key(brd.turn, KING, king_from));
  xor_key(h, key(brd.turn, KING, king_to));
  xor_key(h, key(brd.turn, ROOK, rook_from));
  xor_key(h, key(brd.turn, ROOK, rook_to));
}

void update_hash_prom(position_hash_t& h, const move_t& m) {
  const int to = move_to(m);
  xor_key(h, turn_key());
  xor_key(h, key(brd.turn, PAWN, move_from(m)));
  xor_key(h, key(brd.turn, move_promotion(m), to));
  // The test is needed because 0 means no capture and has no key row.
  if (move_captured(m) != 0) xor_key(h, key(opponent(brd.turn), move_captured(m), to));
}
