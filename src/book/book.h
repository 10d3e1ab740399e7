// The opening book: its file format, the flag masks, the settings, the open book and its probe.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "board/board.h"

// File layout: an index of 32768 little-endian offsets (-1: no cluster), then the
// clusters, each a count followed by that many 16-byte records sorted by
// (position.part_one, position.part_two) as unsigned numbers.
constexpr int BOOK_INDEX_ENTRIES = 32768;
constexpr std::int64_t BOOK_INDEX_BYTES = 4LL * BOOK_INDEX_ENTRIES;  // 0x20000
constexpr std::int64_t BOOK_RECORD_BYTES = 16;
// Records of one cluster a probe reads at most.
constexpr int MAX_CLUSTER_RECORDS = 600;

// Flag bits of status.part_one.
constexpr std::int32_t BOOK_BLUNDER = 0x1;     // "??"
constexpr std::int32_t BOOK_MISTAKE = 0x2;     // "?"
constexpr std::int32_t BOOK_EQUAL = 0x4;       // "="
constexpr std::int32_t BOOK_GOOD = 0x8;        // "!"
constexpr std::int32_t BOOK_EXCELLENT = 0x10;  // "!!"
constexpr std::int32_t BOOK_WHITE_WON = 0x20;
constexpr std::int32_t BOOK_BLACK_WON = 0x40;
constexpr std::int32_t BOOK_DRAWN = 0x80;
constexpr std::int32_t BOOK_RESULT_FLAGS = BOOK_WHITE_WON | BOOK_BLACK_WON | BOOK_DRAWN;
constexpr std::int32_t BOOK_PLAYER_MARK = 0x800000;  // user mark "f"

// One book record: the key of the position after a move (keyed by the position
// before it) and its flags and count.
struct book_position_t {
  position_hash_t position;  // part_one: bits 16..31 of the parent's part_one, bits 0..15 of the child's
  position_hash_t status;    // part_one: flags; part_two: times the position arose
};

// The cluster of a position: bits 17..31 of its signature's part_one.
constexpr int book_cluster_of(std::uint32_t part_one) { return static_cast<int>(part_one >> 17); }
// The book key of the position after a move from a position with parent_part_one.
constexpr position_hash_t book_key(std::uint32_t parent_part_one, const position_hash_t& child) {
  return {(parent_part_one & 0xFFFF0000U) | (child.part_one & 0x0000FFFFU), child.part_two};
}

// The book the engine opens at start-up, in the working directory.
constexpr const char* DEFAULT_BOOK_NAME = "book.bin";

// Settings of the probe, and their values at start-up.
// Every flag recommends a move but "??", "?" and the results of its games.
constexpr std::int32_t DEFAULT_BOOK_ACCEPT_MASK = ~(BOOK_BLUNDER | BOOK_MISTAKE | BOOK_RESULT_FLAGS);
static_assert(DEFAULT_BOOK_ACCEPT_MASK == -228);  // 0xFFFFFF1C
constexpr std::int32_t DEFAULT_BOOK_REJECT_MASK = BOOK_BLUNDER | BOOK_MISTAKE;
constexpr std::int32_t DEFAULT_BOOK_RANDOM = 5;  // from the most played lines, but varied
constexpr std::int32_t DEFAULT_BOOK_LOWER_BOUND = 1;
constexpr std::int32_t DEFAULT_BOOK_ABSOLUTE_LOWER_BOUND = 1;
constexpr float DEFAULT_BOOK_MIN_PERCENT_PLAYED = 0.005F;  // a fraction of the games
constexpr std::int32_t DEFAULT_SHOW_BOOK = 1;
extern std::int32_t book_accept_mask;
extern std::int32_t book_reject_mask;
extern std::int32_t book_random;
extern std::int32_t book_lower_bound;
extern std::int32_t book_absolute_lower_bound;
extern float book_min_percent_played;
extern std::int32_t show_book;

// What the open book file holds, recognised from its content when it opens.
constexpr int BOOK_FORMAT_OWN = 0;       // this engine's: an index of clusters
constexpr int BOOK_FORMAT_POLYGLOT = 1;  // Polyglot: 16-byte entries sorted by key

struct bookstat_tag {
  char name[128];      // file name of the open book
  char book_buf[512];  // the listing of the last probe in analysis mode
  std::int64_t size;   // bytes; -1 unknown
  int format;          // BOOK_FORMAT_OWN or BOOK_FORMAT_POLYGLOT
};
extern bookstat_tag bookstat;

struct book_file_closer {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using book_stream = std::unique_ptr<std::FILE, book_file_closer>;
// The open book, or none.
extern book_stream book_file;

// The settings as at start-up.
void reset_book_settings();
// Probe at the root: 1 when a book move is the first move of the principal
// variation (in analysis mode: when the listing is in bookstat.book_buf), 0 when
// the book has nothing to offer. With strategy 0 it returns 0 and hands the
// coming search the moves it considered as its root moves (root_moves); the
// caller clears that (clear_root_restriction) once the search is done.
int book();
// The most played book move of the current position, quietly, for the engine
// to ponder on after its own book move; 0 and m cleared when there is none.
int book_reply(move_t& m);
// The mask named by a string of mask characters ("*" every bit).
std::int32_t book_mask(const char* flags);
// What book_open returns.
constexpr int BOOK_OPENED = 1;
constexpr int BOOK_NOT_OPENED = 0;   // f is none now
constexpr int BOOK_NOT_A_BOOK = -1;  // refused; f and bookstat are as they were
// Opens book_name for reading into f, measures it and recognises its format.
// Not opened: also a FIFO, a directory or a device. Not a book: a file in
// neither format, which leaves the earlier book in use.
int book_open(const char* book_name, book_stream& f);
// The format of a book file of size bytes, or -1 when it is in neither: ours
// has an index of cluster offsets in increasing order that names a cluster (or
// is the index alone with no cluster, as a build without moves writes it), a
// Polyglot book whole entries in key order.
int book_format_of(std::FILE* f, std::int64_t size);
// Measures and recognises a file opened for reading and makes it the book f:
// BOOK_OPENED, BOOK_NOT_OPENED (its size unknown) or BOOK_NOT_A_BOOK.
int book_adopt(book_stream& opened, const char* book_name, book_stream& f);
// Prints what the book is; gameopt.options & OPT_BOOK.
int book_status();
// -1, 0, 1: by position.part_one, then position.part_two, as unsigned numbers.
int book_up_compare(const book_position_t& pos1, const book_position_t& pos2);

// A 32-bit word in the book's byte order (little-endian), and back.
void put_u32(unsigned char* out, std::uint32_t v);
std::uint32_t get_u32(const unsigned char* in);
// The record's 16 bytes in file order (little-endian fields), and back.
void put_book_record(unsigned char* out, const book_position_t& r);
book_position_t get_book_record(const unsigned char* in);
// The cluster of a position whose signature has this part_one, read from a
// book file of file_size bytes: the number of records placed in out. A damaged
// or foreign file gives no records or only those that lie whole inside it, and
// never more than MAX_CLUSTER_RECORDS.
int read_book_cluster(std::FILE* f, std::int64_t file_size, std::uint32_t part_one,
                      std::array<book_position_t, MAX_CLUSTER_RECORDS>& out);
