// Piece-list entries: (piece code << 16) | square; 0 is an empty slot.
// Groups: 0..15 White pieces, 16..31 White pawns, 32..47 Black pieces, 48..55 Black pawns.
// A piece's colour is its index masked with 32.
#pragma once

#include <cstdint>

#include "board/chess.h"

using plistentry_t = std::uint64_t;

constexpr int WHITE_PIECE_BASE = 0;
constexpr int WHITE_PAWN_BASE = 16;
constexpr int BLACK_PIECE_BASE = 32;
constexpr int BLACK_PAWN_BASE = 48;
constexpr int WHITE_PIECE_END = 16;  // one past the last slot of each group
constexpr int WHITE_PAWN_END = 32;
constexpr int BLACK_PIECE_END = 48;
constexpr int BLACK_PAWN_END = 56;

constexpr plistentry_t make_entry(int piece, int sq) {
  return (static_cast<plistentry_t>(piece) << 16) | static_cast<plistentry_t>(sq);
}
constexpr int entry_piece(plistentry_t e) { return static_cast<int>(e >> 16); }
constexpr int entry_square(plistentry_t e) { return static_cast<int>(e & 0xFF); }
// Replace the square bits, keep the piece code.
constexpr plistentry_t entry_moved(plistentry_t e, int sq) {
  return (e & 0xFFFF0000ULL) | static_cast<plistentry_t>(sq);
}
