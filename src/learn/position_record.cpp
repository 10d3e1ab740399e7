/*
 * Converts chess positions between the engine's board, a plain struct of fields, a packed 32-byte
 * record and FEN text. The struct sits in the middle: the board is read into it, and records and
 * FEN are made from it. Packing and unpacking mirror each other byte for byte, so a change to one
 * layout needs the same change in the other, and a new format version so that the header check
 * refuses older files.
 */
#include "learn/position_record.h"

#include <algorithm>
#include <cstring>

#include "board/data.h"
#include "board/thread_state.h"

namespace {

constexpr char MAGIC[8] = {'B', 'R', 'I', 'M', 'P', 'O', 'S', '\0'};

// Shifting instead of copying memory gives the same bytes on every host: 32 is written as 32, 0,
// 0, 0.
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  // Widened before the shift, since a byte of 128 or more moved up 24 bits would not fit a signed
  // int.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}

// 0x88 square of square index s (a1 = 0 .. h8 = 63).
constexpr int square_0x88(int s) { return (s >> 3) * 16 + (s & 7); }

}  // namespace

std::array<std::uint8_t, POSITION_HEADER_SIZE> position_file_header() {
  std::array<std::uint8_t, POSITION_HEADER_SIZE> h{};
  std::memcpy(h.data(), MAGIC, sizeof MAGIC);
  put32(h.data() + 8, POSITION_FORMAT_VERSION);
  put32(h.data() + 12, static_cast<std::uint32_t>(POSITION_RECORD_SIZE));
  return h;
}

// Reads 16 bytes from h, so the caller must have that many in hand.
bool position_header_ok(const std::uint8_t* h) {
  return std::memcmp(h, MAGIC, sizeof MAGIC) == 0 && get32(h + 8) == POSITION_FORMAT_VERSION &&
         get32(h + 12) == POSITION_RECORD_SIZE;
}

bool pack_position(const position_fields& f, position_record& r) {
  r.fill(0);
  std::uint64_t occupied = 0;
  int n = 0;
  for (int s = 0; s < 64; ++s) {
    const std::uint8_t m = f.man[static_cast<std::size_t>(s)];
    if (m == 0) continue;
    // Bytes 8..23 have room for 32 codes; a 33rd would spill into byte 24. On this return r is
    // only partly filled and must not be used.
    if (n == 32) return false;
    occupied |= std::uint64_t{1} << s;
    // The fourth man (n = 3), a black rook with code 11, goes to the high nibble of byte 9 as
    // 0xB0.
    r[static_cast<std::size_t>(8 + n / 2)] |= static_cast<std::uint8_t>((m & 15) << (4 * (n & 1)));
    ++n;
  }
  for (int i = 0; i < 8; ++i) r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(occupied >> (8 * i));
  r[24] = static_cast<std::uint8_t>((f.black_to_move & 1) | ((f.castling & 15) << 1));
  r[25] = f.ep_square;
  r[26] = static_cast<std::uint8_t>(std::min(f.halfmove, 255U));
  r[27] = static_cast<std::uint8_t>(f.result);
  // Clamped first, so that a large score keeps its sign instead of wrapping. A score of -2 becomes
  // 0xFFFE, stored as FE FF.
  const auto score = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(f.score, -32768, 32767)));
  r[28] = static_cast<std::uint8_t>(score & 0xFF);
  r[29] = static_cast<std::uint8_t>(score >> 8);
  const unsigned fm = std::min(f.fullmove, 65535U);
  r[30] = static_cast<std::uint8_t>(fm & 0xFF);
  r[31] = static_cast<std::uint8_t>(fm >> 8);
  return true;
}

position_fields unpack_position(const position_record& r) {
  position_fields f;
  std::uint64_t occupied = 0;
  for (int i = 0; i < 8; ++i) occupied |= static_cast<std::uint64_t>(r[static_cast<std::size_t>(i)]) << (8 * i);
  int n = 0;
  for (int s = 0; s < 64; ++s) {
    // Empty squares must not advance n, which counts codes in the order they were packed.
    if (((occupied >> s) & 1) == 0) continue;
    f.man[static_cast<std::size_t>(s)] =
        static_cast<std::uint8_t>((r[static_cast<std::size_t>(8 + n / 2)] >> (4 * (n & 1))) & 15);
    ++n;
  }
  f.black_to_move = r[24] & 1U;
  f.castling = (r[24] >> 1) & 15U;
  f.ep_square = r[25];
  f.halfmove = r[26];
  f.result = r[27];
  // The step through int16 brings the sign back: FE FF gives 0xFFFE, then -2.
  f.score = static_cast<std::int16_t>(static_cast<std::uint16_t>(r[28] | (r[29] << 8)));
  f.fullmove = static_cast<unsigned>(r[30] | (r[31] << 8));
  return f;
}

position_fields fields_of_board() {
  position_fields f;
  for (int s = 0; s < 64; ++s) {
    const plistentry_t* e = brd.BOARD[static_cast<std::size_t>(square_0x88(s))];
    if (e == nullptr) continue;
    const unsigned colour = entry_colour(e) == BLACK ? 1U : 0U;
    f.man[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(colour * 8 + static_cast<unsigned>(entry_piece(*e)));
  }
  const move_flag_t& mf = brd.move_flags[0];
  f.black_to_move = brd.turn == BLACK ? 1U : 0U;
  f.castling = static_cast<unsigned>(mf.castling_flags) & 15U;
  // A square on the first rank, 0 included, counts as none. For e3, 0x24 on the 0x88 board, the
  // result is 2 * 8 + 4 = 20.
  if ((mf.e_p_square & 0x70) != 0) {
    const int sq = mf.e_p_square;
    f.ep_square = static_cast<std::uint8_t>(rank_of(sq) * 8 + file_of(sq));
  }
  // A negative count would turn into a huge unsigned value and be packed as 255.
  f.halfmove = static_cast<unsigned>(std::max(mf.reverse_cnt, 0));
  return f;
}

std::string fields_to_fen(const position_fields& f) {
  std::string s;
  // FEN starts with the eighth rank, while squares count up from a1.
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const std::uint8_t m = f.man[static_cast<std::size_t>(rank * 8 + file)];
      if (m == 0) {
        ++empty;
        continue;
      }
      // The run of empty squares is written before the man that ends it; a run reaching the h-file
      // is written after the loop.
      if (empty != 0) s += static_cast<char>('0' + empty);
      empty = 0;
      const char c = PIECE_LETTERS[m & 7];
      s += (m & 8) != 0 ? c : static_cast<char>(c - 'a' + 'A');
    }
    if (empty != 0) s += static_cast<char>('0' + empty);
    if (rank != 0) s += '/';
  }
  s += f.black_to_move != 0 ? " b " : " w ";
  if (f.castling == 0) s += '-';
  if ((f.castling & 1) != 0) s += 'K';
  if ((f.castling & 2) != 0) s += 'Q';
  if ((f.castling & 4) != 0) s += 'k';
  if ((f.castling & 8) != 0) s += 'q';
  s += ' ';
  if (f.ep_square == NO_EP_SQUARE) {
    s += '-';
  } else {
    // Square 20 gives file 4 and rank 2, written e3.
    s += static_cast<char>('a' + (f.ep_square & 7));
    s += static_cast<char>('1' + (f.ep_square >> 3));
  }
  s += ' ' + std::to_string(f.halfmove) + ' ' + std::to_string(f.fullmove);
  return s;
}
