#include "book/polyglot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/init.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "interface/main.h"

namespace {

class PolyglotTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_engine_state(12, 10); }

  static std::uint64_t key_of(const char* fen) {
    std::string text = fen;
    EXPECT_EQ(setup_board(text.data()), 1) << fen;
    return polyglot_key(0, brd.turn);
  }
  // The legal move from-to (and promotion piece) of the position on the board.
  static move_t find_move(int from, int to, int promotion = 0) {
    const int end = generate_moves(brd.turn, 0);
    move_t found{};
    for (int i = 0; i < end; ++i) {
      const move_t& m = brd.move_array[static_cast<std::size_t>(i)];
      if (move_from(m) == from && move_to(m) == to && move_promotion(m) == promotion) found = m;
    }
    clear_move_list(0, end);
    return found;
  }
};

}  // namespace

// The keys the format's description gives for a short sequence of positions,
// with the e.p. file counted only where a pawn can take.
TEST_F(PolyglotTest, KeysOfThePublishedExamples) {
  struct Case {
    const char* fen;
    std::uint64_t key;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463b96181691fc9cULL},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196ULL},
      {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ULL},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4ULL},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22a48b5a8e47ff78ULL},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652a607ca3f242c1ULL},
      {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00fdd303c946bdd9ULL},
      {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3c8123ea7b067637ULL},
      {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5c3f9b829b279560ULL},
  };
  for (const Case& c : cases) EXPECT_EQ(key_of(c.fen), c.key) << c.fen;
}

// Castling is the king taking its own rook; promotions carry their piece.
TEST_F(PolyglotTest, MoveCodes) {
  struct Case {
    const char* fen;
    int from, to, promotion;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x14, 0x34, 0, 0x031c},  // e2e4
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0x04, 0x06, 0, 0x0107},                      // e1h1
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0x04, 0x02, 0, 0x0100},                      // e1a1
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 0x74, 0x76, 0, 0x0F3F},                      // e8h8
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 0x74, 0x72, 0, 0x0F38},                      // e8a8
      {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", 0x60, 0x70, QUEEN, 0x4C38},                      // a7a8q
      {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", 0x60, 0x71, KNIGHT, 0x1C39},                     // a7b8n
      {"4k3/8/8/8/8/8/7p/4K3 b - - 0 1", 0x17, 0x07, ROOK, 0x33C7},                         // h2h1r
      {"4k3/8/8/8/8/8/7p/4K3 b - - 0 1", 0x17, 0x07, BISHOP, 0x23C7},                       // h2h1b
  };
  for (const Case& c : cases) {
    std::string text = c.fen;
    ASSERT_EQ(setup_board(text.data()), 1);
    const move_t m = find_move(c.from, c.to, c.promotion);
    ASSERT_NE(m.from_to, 0) << c.fen;
    EXPECT_EQ(polyglot_move(m), c.code) << c.fen;
    EXPECT_TRUE(polyglot_move_is(c.code, m));
  }
  // Some books write castling as the king's step; it names the same move.
  std::string text = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  ASSERT_EQ(setup_board(text.data()), 1);
  EXPECT_TRUE(polyglot_move_is(0x0106, find_move(0x04, 0x06)));
  EXPECT_FALSE(polyglot_move_is(0x0106, find_move(0x04, 0x05)));
}

TEST(PolyglotEntry, BigEndianFields) {
  unsigned char b[16];
  put_polyglot_entry(b, {0x0102030405060708ULL, 0x090A, 0x0B0C, 0x0D0E0F10U});
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], i + 1) << i;
  const polyglot_entry e = get_polyglot_entry(b);
  EXPECT_EQ(e.key, 0x0102030405060708ULL);
  EXPECT_EQ(e.move, 0x090A);
  EXPECT_EQ(e.weight, 0x0B0C);
  EXPECT_EQ(e.learn, 0x0D0E0F10U);
}

namespace {

std::FILE* book_of(std::vector<polyglot_entry> entries, std::size_t cut = 0) {
  std::FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  std::vector<unsigned char> bytes(entries.size() * 16);
  for (std::size_t i = 0; i < entries.size(); ++i) put_polyglot_entry(bytes.data() + 16 * i, entries[i]);
  bytes.resize(bytes.size() - cut);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fflush(f);
  return f;
}

}  // namespace

// The binary search finds every entry of a key wherever it lies, also the
// first and the last of the file and a run that crosses the reader's blocks.
TEST(PolyglotRead, FindsEveryEntryOfAKey) {
  std::vector<polyglot_entry> entries;
  for (std::uint16_t i = 0; i < 40; ++i)
    entries.push_back({5, static_cast<std::uint16_t>(0xF00 + i), static_cast<std::uint16_t>(100 - i), 0});
  for (std::uint64_t k = 6; k < 3000; k += 3) entries.push_back({k, 1, 1, 0});
  entries.push_back({~0ULL, 7, 9, 0});
  entries.push_back({~0ULL, 8, 9, 0});
  std::FILE* f = book_of(entries);
  const auto size = static_cast<std::int64_t>(entries.size() * 16);
  std::array<polyglot_entry, POLYGLOT_MAX_ENTRIES> out{};
  ASSERT_EQ(read_polyglot_entries(f, size, 5, out), 40);
  EXPECT_EQ(out[39].move, 0xF00 + 39);
  EXPECT_EQ(read_polyglot_entries(f, size, 2997, out), 1);
  EXPECT_LE(polyglot_reads, 12);
  EXPECT_EQ(read_polyglot_entries(f, size, 2998, out), 0);
  EXPECT_EQ(read_polyglot_entries(f, size, 4, out), 0);
  ASSERT_EQ(read_polyglot_entries(f, size, ~0ULL, out), 2);
  EXPECT_EQ(out[1].move, 8);
  EXPECT_TRUE(looks_like_polyglot(f, size));
  std::fclose(f);
}

// Only whole entries in key order make a Polyglot book; a lookup in a file
// that lies about its size or order reads nothing outside it.
TEST(PolyglotRead, WhatIsNoPolyglotBook) {
  std::vector<polyglot_entry> sorted;
  for (std::uint64_t k = 1; k <= 5000; ++k) sorted.push_back({k * 1000, 1, 1, 0});
  std::vector<polyglot_entry> unsorted_middle = sorted;
  std::swap(unsorted_middle[2600], unsorted_middle[2601]);
  std::vector<polyglot_entry> unsorted_end = sorted;
  std::swap(unsorted_end[4998], unsorted_end[4999]);
  struct Case {
    const char* what;
    std::vector<polyglot_entry> entries;
    std::size_t cut;
    bool looks;
  };
  const Case cases[] = {
      {"sorted", sorted, 0, true},
      {"empty", {}, 0, false},
      {"cut in an entry", sorted, 5, false},
      {"two keys swapped at the end", unsorted_end, 0, false},
      {"one entry", {{9, 1, 1, 0}}, 0, true},
  };
  for (const Case& c : cases) {
    std::FILE* f = book_of(c.entries, c.cut);
    const auto size = static_cast<std::int64_t>(c.entries.size() * 16 - c.cut);
    EXPECT_EQ(looks_like_polyglot(f, size), c.looks) << c.what;
    std::array<polyglot_entry, POLYGLOT_MAX_ENTRIES> out{};
    // A size larger than the file: the reads past its end find nothing.
    EXPECT_LE(read_polyglot_entries(f, size + 1600, 5000 * 1000 + 1, out), 0) << c.what;
    std::fclose(f);
  }
  // A swap between the samples of a big book passes the check, but lookups
  // around it still end and find at most the entries that are there.
  std::FILE* f = book_of(unsorted_middle);
  std::array<polyglot_entry, POLYGLOT_MAX_ENTRIES> out{};
  EXPECT_LE(read_polyglot_entries(f, 5000 * 16, 2601 * 1000, out), 1);
  std::fclose(f);
}
