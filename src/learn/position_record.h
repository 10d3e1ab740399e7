// The training positions the self-play generator writes and the trainer reads:
// one fixed-size record per position, little-endian throughout.
//
// File: a 16-byte header, then records back to back.
//   bytes 0..7   magic "BRIMPOS\0"
//   bytes 8..11  format version, uint32 (POSITION_FORMAT_VERSION)
//   bytes 12..15 record size in bytes, uint32 (32)
//
// Record (32 bytes). Squares count a1 = 0, b1 = 1, ..., h8 = 63.
//   bytes 0..7   occupancy, uint64: bit s set when square s holds a man
//   bytes 8..23  one 4-bit code per occupied square in rising square order,
//                the first in the low nibble of byte 8; unused nibbles 0.
//                Code: colour * 8 + piece, colour 0 White / 1 Black, piece
//                1 king, 2 queen, 3 rook, 4 bishop, 5 knight, 6 pawn
//   byte 24      bit 0 side to move (0 White, 1 Black); bits 1..4 castling
//                rights White O-O, White O-O-O, Black O-O, Black O-O-O
//   byte 25      en-passant target square 0..63, or 255 for none
//   byte 26      half-move clock (plies since a capture or pawn move), at most 255
//   byte 27      the game's result from White's view: 0 loss, 1 draw, 2 win
//   bytes 28..29 the search's score in centipawns from the side to move's view, int16
//   bytes 30..31 full-move number, uint16
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::uint32_t POSITION_FORMAT_VERSION = 1;
constexpr std::size_t POSITION_RECORD_SIZE = 32;
constexpr std::size_t POSITION_HEADER_SIZE = 16;
constexpr std::uint8_t NO_EP_SQUARE = 255;

using position_record = std::array<std::uint8_t, POSITION_RECORD_SIZE>;

// The fields of a record, unpacked.
struct position_fields {
  // Per square a1 = 0 .. h8 = 63: 0 empty, else colour * 8 + piece (above).
  std::array<std::uint8_t, 64> man{};
  unsigned black_to_move = 0;
  unsigned castling = 0;  // bits 0..3: White O-O, White O-O-O, Black O-O, Black O-O-O
  std::uint8_t ep_square = NO_EP_SQUARE;
  unsigned halfmove = 0;
  unsigned result = 1;
  int score = 0;
  unsigned fullmove = 1;
};

std::array<std::uint8_t, POSITION_HEADER_SIZE> position_file_header();
// True when h is a header of this version and record size.
bool position_header_ok(const std::uint8_t* h);

// Packs f; more than 32 men cannot be packed and give false. The score is
// clamped to int16, the half-move clock to 255.
bool pack_position(const position_fields& f, position_record& r);
position_fields unpack_position(const position_record& r);

// The fields of the board in the calling thread's brd (root ply); the result,
// score and full-move number are the caller's.
position_fields fields_of_board();
// FEN text of f (six fields).
std::string fields_to_fen(const position_fields& f);
