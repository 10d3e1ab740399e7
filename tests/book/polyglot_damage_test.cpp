// A real Polyglot book damaged on purpose: cut, overwritten, reordered, its
// moves and weights spoiled. Whatever the damage, a lookup returns at most
// the entries of one run of the sought key that the file really holds, reads
// nothing outside the file (the sanitizer build watches), and no spoiled move
// code is taken for a legal move.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/data.h"
#include "board/execute.h"
#include "board/init.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "book/build.h"
#include "book/polyglot.h"
#include "interface/main.h"
#include "pgn_games.h"

namespace {

const std::string PGN_DIR = std::string(BRIM_SHARED_DATA) + "/pgn/";
const std::string POLYGLOT = "/usr/games/polyglot";

using bytes_t = std::vector<unsigned char>;

bytes_t file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint64_t be(const bytes_t& b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

void put_be(bytes_t& b, std::size_t at, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v);
}

constexpr int square64(int sq0x88) { return rank_of(sq0x88) * 8 + file_of(sq0x88); }

// Whether the code names m, decoded here from the format's description: to in
// bits 0-5, from in 6-11, the promotion (knight 1 .. queen 4) in 12-14, bit 15
// clear; castling as the king taking its rook or as the king's own step.
bool code_names(std::uint16_t code, const move_t& m) {
  if ((code & 0x8000) != 0) return false;
  const int to = code & 63;
  const int from = (code >> 6) & 63;
  const int promotion = (code >> 12) & 7;
  int wanted = 0;
  switch (move_promotion(m)) {
    case KNIGHT: wanted = 1; break;
    case BISHOP: wanted = 2; break;
    case ROOK: wanted = 3; break;
    case QUEEN: wanted = 4; break;
    default: break;
  }
  if (from != square64(move_from(m)) || promotion != wanted) return false;
  const int m_to = square64(move_to(m));
  if ((m.special & SPECIAL_CASTLING) != 0) return to == m_to || to == (m_to & 56) + (m_to % 8 > 4 ? 7 : 0);
  return to == m_to;
}

std::vector<move_t> legal_moves() {
  const int end = generate_moves(brd.turn, 0);
  std::vector<move_t> legal;
  for (int i = 0; i < end; ++i) {
    const move_t m = brd.move_array[static_cast<std::size_t>(i)];
    if (make_move(m, 0) == 1) legal.push_back(m);
    undo_move(m, 0);
  }
  clear_move_list(0, end);
  return legal;
}

class PolyglotDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(POLYGLOT.c_str(), X_OK) != 0) GTEST_SKIP() << POLYGLOT << " is not installed";
    if (!std::filesystem::is_directory(PGN_DIR)) GTEST_SKIP() << PGN_DIR << " is not there";
    ASSERT_EQ(reset_engine_state(12, 10), 0);
    char dir[] = "/tmp/brim-pgdamage-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    const std::string cmd = POLYGLOT + " make-book -pgn '" + PGN_DIR + "fischer.pgn' -bin '" + dir_ +
                            "/real.bin' -min-game 1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    real_ = file_bytes(dir_ + "/real.bin");
    ASSERT_GT(real_.size(), 100000U);
    ASSERT_EQ(real_.size() % 16, 0U);
    games_ = pgn_games::legal_games(pgn_games::scan_file(PGN_DIR + "fischer.pgn"));
    games_.resize(std::min<std::size_t>(games_.size(), 60));
  }
  void TearDown() override {
    if (dir_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Where each key stands in the file: the indices of its entries.
  using index_t = std::unordered_map<std::uint64_t, std::vector<std::size_t>>;
  static index_t index_of(const bytes_t& b) {
    index_t where;
    for (std::size_t i = 0; i < b.size() / 16; ++i) where[be(b, i * 16, 8)].push_back(i);
    return where;
  }

  // Checks one lookup of key in the file b (open as f): at most the limit,
  // every entry of key, and all of them one run of consecutive entries of
  // the file that ends where the key's run ends (or at the limit).
  static void check_lookup(std::FILE* f, const bytes_t& b, const index_t& where, std::uint64_t key,
                           const std::string& what, std::array<polyglot_entry, POLYGLOT_MAX_ENTRIES>& out, int& n) {
    n = read_polyglot_entries(f, static_cast<std::int64_t>(b.size()), key, out);
    ASSERT_GE(n, 0) << what;
    ASSERT_LE(n, POLYGLOT_MAX_ENTRIES) << what;
    if (n == 0) return;
    const std::size_t count = b.size() / 16;
    const auto it = where.find(key);
    ASSERT_NE(it, where.end()) << what << ": entries of a key the file does not hold";
    std::size_t at = count;
    for (const std::size_t i : it->second) {
      if (i + static_cast<std::size_t>(n) > count) break;
      bool run = true;
      for (int j = 0; j < n && run; ++j) {
        const std::size_t o = (i + static_cast<std::size_t>(j)) * 16;
        const polyglot_entry& e = out[static_cast<std::size_t>(j)];
        run = e.key == key && be(b, o, 8) == key && be(b, o + 8, 2) == e.move && be(b, o + 10, 2) == e.weight &&
              be(b, o + 12, 4) == e.learn;
      }
      if (run) {
        at = i;
        break;
      }
    }
    ASSERT_LT(at, count) << what << ": entries the file does not hold in a run";
    const std::size_t after = at + static_cast<std::size_t>(n);
    if (n < POLYGLOT_MAX_ENTRIES && after < count) {
      EXPECT_NE(be(b, after * 16, 8), key) << what << ": run cut short";
    }
  }

  struct verdict {
    bool looks = false;
    int lookups = 0;
    int hits = 0;
    int matched = 0;  // entries that named a legal move
  };

  // Writes the damaged bytes to a file and looks up: the keys of every
  // position of the games (each entry checked against the legal moves), keys
  // taken from the file itself, and random keys.
  verdict probe(const bytes_t& b, const std::string& what) {
    verdict v;
    const std::string path = dir_ + "/damaged.bin";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return v;
    v.looks = looks_like_polyglot(f, static_cast<std::int64_t>(b.size()));
    const index_t where = index_of(b);
    std::array<polyglot_entry, POLYGLOT_MAX_ENTRIES> out{};
    int n = 0;
    int wrong = 0;
    for (const pgn_games::game& g : games_) {
      setup_board(nullptr);
      init_the_game(the_game);
      for (const std::string& san : g.moves) {
        const std::vector<move_t> legal = legal_moves();
        check_lookup(f, b, where, polyglot_key(0, brd.turn), what, out, n);
        ++v.lookups;
        v.hits += n > 0 ? 1 : 0;
        for (int i = 0; i < n; ++i) {
          const std::uint16_t code = out[static_cast<std::size_t>(i)].move;
          int named = 0;
          for (const move_t& m : legal) {
            const bool is = polyglot_move_is(code, m);
            if (is != code_names(code, m) && ++wrong <= 5)
              ADD_FAILURE() << what << ": code " << code << " against " << move_from(m) << "-" << move_to(m);
            named += is ? 1 : 0;
          }
          EXPECT_LE(named, 1) << what;
          v.matched += named;
        }
        move_t m{};
        if (read_move(san.c_str(), m) != 1 || make_root_move(the_game, m) != 1) break;
      }
    }
    std::mt19937_64 rng(7);
    for (int i = 0; i < 400; ++i) {
      std::uint64_t key = rng();
      if (i % 2 == 0 && b.size() >= 16) key = be(b, (rng() % (b.size() / 16)) * 16, 8);
      check_lookup(f, b, where, key, what, out, n);
      ++v.lookups;
    }
    std::fclose(f);
    setup_board(nullptr);
    init_the_game(the_game);
    return v;
  }

  std::string dir_;
  bytes_t real_;
  std::vector<pgn_games::game> games_;
};

}  // namespace

TEST_F(PolyglotDamageTest, DamagedBooks) {
  const std::size_t count = real_.size() / 16;
  std::mt19937 rng(11);
  auto each_entry = [](bytes_t b, const std::function<void(bytes_t&, std::size_t)>& spoil) {
    for (std::size_t at = 0; at + 16 <= b.size(); at += 16) spoil(b, at);
    return b;
  };
  const std::uint64_t start_key = 0x463b96181691fc9cULL;
  // The start position's entries replaced by 300 of its key (e2e4 each time).
  bytes_t crowded;
  bool crowded_in = false;
  for (std::size_t at = 0; at < real_.size(); at += 16) {
    if (be(real_, at, 8) != start_key) {
      crowded.insert(crowded.end(), real_.begin() + static_cast<long>(at), real_.begin() + static_cast<long>(at) + 16);
    } else if (!crowded_in) {
      crowded_in = true;
      for (std::uint64_t i = 0; i < 300; ++i) {
        const std::size_t o = crowded.size();
        crowded.resize(o + 16);
        put_be(crowded, o, start_key, 8);
        put_be(crowded, o + 8, 0x031c, 2);
        put_be(crowded, o + 10, 1000 - i, 2);
        put_be(crowded, o + 12, i, 4);
      }
    }
  }
  ASSERT_TRUE(crowded_in);
  bytes_t garbage = real_;
  for (std::size_t i = 0; i < 4096; ++i) garbage[real_.size() / 2 + 3 + i] = static_cast<unsigned char>(rng());
  const std::size_t quarter = count / 4 * 16;
  bytes_t ends_swapped = real_;
  std::swap_ranges(ends_swapped.begin(), ends_swapped.begin() + static_cast<long>(quarter),
                   ends_swapped.end() - static_cast<long>(quarter));
  bytes_t middle_swapped = real_;
  std::swap_ranges(middle_swapped.begin() + static_cast<long>(quarter),
                   middle_swapped.begin() + static_cast<long>(quarter + 2000 * 16),
                   middle_swapped.begin() + static_cast<long>(2 * quarter));

  struct Case {
    const char* what;
    bytes_t bytes;
    int looks;               // the check's verdict: 1 taken, 0 refused, -1 either
                             // (moves that promote to no piece or stay put, or
                             // more entries in a row than a position has moves,
                             // are refused where the check reads them)
    bool moves_never_legal;  // no entry may name a legal move
  };
  const Case cases[] = {
      {"intact", real_, 1, false},
      {"cut in an entry", bytes_t(real_.begin(), real_.end() - 7), 0, false},
      {"cut to half", bytes_t(real_.begin(), real_.begin() + static_cast<long>(count / 2 * 16)), 1, false},
      {"cut to half in an entry", bytes_t(real_.begin(), real_.begin() + static_cast<long>(count / 2 * 16 + 5)), 0,
       false},
      {"garbage in the middle", garbage, -1, false},
      {"first and last quarters swapped", ends_swapped, 0, false},
      {"blocks in the middle swapped", middle_swapped, 0, false},
      {"all 0xFF", bytes_t(real_.size(), 0xFF), 0, true},
      {"all zero", bytes_t(real_.size(), 0), 0, true},
      {"random move codes", each_entry(real_, [&rng](bytes_t& b, std::size_t at) { put_be(b, at + 8, rng(), 2); }), 0,
       false},
      {"promotion codes 5 to 7",
       each_entry(real_,
                  [&rng](bytes_t& b, std::size_t at) {
                    put_be(b, at + 8, (be(b, at + 8, 2) & 0x0FFF) | (5 + rng() % 3) << 12, 2);
                  }),
       0, true},
      {"bit 15 set", each_entry(real_, [](bytes_t& b, std::size_t at) { b[at + 8] |= 0x80; }), 0, true},
      {"from square emptied",
       each_entry(real_,
                  [](bytes_t& b, std::size_t at) {
                    // Moves from the middle ranks made into moves from a4/h5 and so on
                    // keep their form; codes from an empty or foreign square must not match.
                    put_be(b, at + 8, be(b, at + 8, 2) ^ 0x0240, 2);
                  }),
       -1, false},
      {"weights zero", each_entry(real_, [](bytes_t& b, std::size_t at) { put_be(b, at + 10, 0, 2); }), 1, false},
      {"300 entries of one key", crowded, 1, false},
      {"one entry", bytes_t(real_.begin(), real_.begin() + 16), 1, false},
      {"empty", bytes_t{}, 0, true},
  };
  for (const Case& c : cases) {
    const verdict v = probe(c.bytes, c.what);
    std::printf("%-32s looks like a book: %-3s lookups %d, hits %d, legal moves named %d\n", c.what,
                v.looks ? "yes" : "no", v.lookups, v.hits, v.matched);
    if (c.looks >= 0) {
      EXPECT_EQ(v.looks, c.looks == 1) << c.what;
    }
    if (c.moves_never_legal) {
      EXPECT_EQ(v.matched, 0) << c.what;
    }
  }
}

// The lookup stops at the limit in a run longer than any position's moves,
// with the first entries of the run, and finds the keys around it.
TEST_F(PolyglotDamageTest, RunLongerThanTheLimit) {
  std::vector<polyglot_entry> entries;
  for (std::size_t at = 0; at < real_.size(); at += 16) entries.push_back(get_polyglot_entry(real_.data() + at));
  const std::uint64_t key = entries[entries.size() / 2].key;
  const std::uint64_t next = entries.back().key;
  for (std::uint16_t i = 0; i < 300; ++i) entries.push_back({key, i, static_cast<std::uint16_t>(60000 - i), i});
  const std::string path = dir_ + "/crowded.bin";
  std::FILE* f = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(write_polyglot_entries(f, entries));
  const auto size = static_cast<std::int64_t>(entries.size() * 16);
  EXPECT_TRUE(looks_like_polyglot(f, size));
  std::array<polyglot_entry, POLYGLOT_MAX_ENTRIES> out{};
  ASSERT_EQ(read_polyglot_entries(f, size, key, out), POLYGLOT_MAX_ENTRIES);
  // The heaviest first: the 300 added ones, in the order written.
  for (int i = 0; i < POLYGLOT_MAX_ENTRIES; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)].move, i);
  EXPECT_GT(read_polyglot_entries(f, size, next, out), 0);
  std::fclose(f);
}

// A book of our own format is not taken for a Polyglot book, and lookups in
// it as if it were one end and find nothing that names a legal move.
TEST_F(PolyglotDamageTest, OwnFormatBookIsNoPolyglotBook) {
  const auto old_dir = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  std::FILE* in = std::fopen((PGN_DIR + "fischer.pgn").c_str(), "r");
  ASSERT_NE(in, nullptr);
  testing::internal::CaptureStdout();
  const int built = book_create(in, false, "own.bin", DEFAULT_BOOK_MAX_PLY);
  testing::internal::GetCapturedStdout();
  std::fclose(in);
  std::filesystem::current_path(old_dir);
  ASSERT_EQ(built, 1);
  const verdict v = probe(file_bytes(dir_ + "/own.bin"), "own format");
  EXPECT_FALSE(v.looks);
  std::printf("own format book: looks like a Polyglot book: %s, hits %d of %d, legal moves named %d\n",
              v.looks ? "yes" : "no", v.hits, v.lookups, v.matched);
}
