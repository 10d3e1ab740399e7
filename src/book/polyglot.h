// Polyglot opening books, the format most GUIs and engines share: the key of a
// position, the coding of a move, the 16-byte entry, a reader that finds a
// position's entries by binary search in the file, and writing a sorted book.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "board/board.h"

// An entry: key, move, weight and learn value, all big-endian, sorted by key.
constexpr std::int64_t POLYGLOT_ENTRY_BYTES = 16;
// Entries of one position a lookup reads at most (no position has more moves).
constexpr int POLYGLOT_MAX_ENTRIES = 256;
// Numbers of the key: 768 piece-square, 4 castling rights, 8 e.p. files, side.
constexpr int POLYGLOT_RANDOM_COUNT = 781;
constexpr int POLYGLOT_CASTLE_OFFSET = 768;
constexpr int POLYGLOT_EP_OFFSET = 772;
constexpr int POLYGLOT_TURN_OFFSET = 780;
extern const std::array<std::uint64_t, POLYGLOT_RANDOM_COUNT> polyglot_random;

struct polyglot_entry {
  std::uint64_t key;
  std::uint16_t move;
  std::uint16_t weight;
  std::uint32_t learn;
};

void put_polyglot_entry(unsigned char* out, const polyglot_entry& e);
polyglot_entry get_polyglot_entry(const unsigned char* in);

// The key of the position on the board with the castling rights and e.p. square
// of ply `ply` and `side` to move. The e.p. file counts only when a pawn of the
// side to move stands beside the pawn that just advanced two squares.
std::uint64_t polyglot_key(unsigned ply, unsigned side);

// Bits 0-2 to file, 3-5 to rank, 6-8 from file, 9-11 from rank, 12-14 the
// promotion (knight 1 .. queen 4); castling is the king taking its own rook.
std::uint16_t polyglot_move(const move_t& m);
// Whether a book's move code names m; castling also as the king's two-square step,
// which some books write.
bool polyglot_move_is(std::uint16_t code, const move_t& m);

// Reads made by the last lookup, for the benchmark.
extern int polyglot_reads;
// The entries of key in a Polyglot book of size bytes open as f, in file order;
// the number placed in out. A binary search of a few reads; nothing is loaded
// whole and nothing allocated. A damaged file gives wrong or no entries, never
// a read outside it.
int read_polyglot_entries(std::FILE* f, std::int64_t size, std::uint64_t key,
                          std::array<polyglot_entry, POLYGLOT_MAX_ENTRIES>& out);
// Whether a file of size bytes looks like a Polyglot book: whole entries, at
// least one, and its keys in order (all of a small file, samples of a big one).
bool looks_like_polyglot(std::FILE* f, std::int64_t size);

// File order: by key, then the heaviest first, then by move.
bool polyglot_entry_before(const polyglot_entry& a, const polyglot_entry& b);
// Sorts entries into file order and writes them to f; false on a write error.
bool write_polyglot_entries(std::FILE* f, std::vector<polyglot_entry>& entries);
