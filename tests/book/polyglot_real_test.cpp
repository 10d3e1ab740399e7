// Polyglot books made by the real tool from real game collections, read back
// by a sequential reader of this file's own: at every position of the games
// the engine's key must find the entries the tool wrote for it, the engine's
// lookup must give exactly those, and each must name one legal move. A model
// of the tool's scoring (two points a win, one a draw, per side to move) must
// give every entry's weight: keys that merged or split positions the tool
// keeps apart would not.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/execute.h"
#include "board/init.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "book/polyglot.h"
#include "interface/main.h"
#include "interface/moveread.h"
#include "pgn_games.h"

namespace {

const std::string PGN_DIR = std::string(BRIM_SHARED_DATA) + "/pgn/";
const std::string POLYGLOT = "/usr/games/polyglot";

std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A book read front to back, 16 bytes at a time, big-endian: each key with its
// entries in file order.
struct whole_book {
  std::map<std::uint64_t, std::vector<polyglot_entry>> by_key;
  std::size_t entries = 0;
  bool sorted = true;
};

whole_book read_sequentially(const std::vector<unsigned char>& b) {
  whole_book w;
  auto be = [&b](std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
  };
  std::uint64_t last = 0;
  for (std::size_t at = 0; at + 16 <= b.size(); at += 16) {
    const polyglot_entry e{be(at, 8), static_cast<std::uint16_t>(be(at + 8, 2)),
                           static_cast<std::uint16_t>(be(at + 10, 2)), static_cast<std::uint32_t>(be(at + 12, 4))};
    w.sorted = w.sorted && e.key >= last;
    last = e.key;
    w.by_key[e.key].push_back(e);
    ++w.entries;
  }
  return w;
}

bool same_entries(const polyglot_entry* a, int n, const std::vector<polyglot_entry>& b) {
  if (static_cast<std::size_t>(n) != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i].key != b[i].key || a[i].move != b[i].move || a[i].weight != b[i].weight || a[i].learn != b[i].learn)
      return false;
  }
  return true;
}

// The legal moves of the position on the board, and whether an e.p. capture
// is among the moves generated before the legality check (a pawn of the side
// to move stands beside the one that just advanced two squares).
std::vector<move_t> legal_moves(bool* ep_generated = nullptr, bool* ep_legal = nullptr) {
  const int end = generate_moves(brd.turn, 0);
  std::vector<move_t> legal;
  bool ep = false;
  bool ep_ok = false;
  for (int i = 0; i < end; ++i) {
    const move_t m = brd.move_array[static_cast<std::size_t>(i)];
    ep = ep || m.special == SPECIAL_EP;
    if (make_move(m, 0) == 1) {
      legal.push_back(m);
      ep_ok = ep_ok || m.special == SPECIAL_EP;
    }
    undo_move(m, 0);
  }
  clear_move_list(0, end);
  if (ep_generated != nullptr) *ep_generated = ep;
  if (ep_legal != nullptr) *ep_legal = ep_ok;
  return legal;
}

// How many positions of each kind the replay passed through.
struct coverage {
  std::int64_t positions = 0;
  std::int64_t entries_checked = 0;
  std::int64_t castles[4] = {};  // white O-O, white O-O-O, black O-O, black O-O-O found in the book
  std::int64_t rights_partly_lost = 0;
  std::int64_t ep_counted = 0;          // a pawn can take e.p.: the file is in the key
  std::int64_t ep_not_counted = 0;      // a double step no pawn can take e.p.
  std::int64_t ep_counted_illegal = 0;  // counted, though the capture would leave the king in check
  std::int64_t ep_captures = 0;
  std::int64_t promotions = 0;
  std::int64_t keys = 0;
};

class PolyglotRealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(POLYGLOT.c_str(), X_OK) != 0) GTEST_SKIP() << POLYGLOT << " is not installed";
    if (!std::filesystem::is_directory(PGN_DIR)) GTEST_SKIP() << PGN_DIR << " is not there";
    ASSERT_EQ(reset_engine_state(12, 10), 0);
    char dir[] = "/tmp/brim-polyglot-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    if (dir_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // polyglot make-book with every game counted; the book's path, "" when the
  // tool refused the file.
  std::string make_book(const std::string& pgn, const std::string& name) const {
    const std::string bin = dir_ + "/" + name;
    const std::string cmd =
        POLYGLOT + " make-book -pgn '" + pgn + "' -bin '" + bin + "' -min-game 1 >'" + dir_ + "/make.log' 2>&1";
    if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(bin)) return "";
    return bin;
  }

  std::string write_text(const std::string& name, const std::string& text) const {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Replays the games through the book at bin and checks every position.
  coverage check_book(const std::vector<pgn_games::game>& games, const std::string& bin) {
    coverage c;
    const std::vector<unsigned char> bytes = file_bytes(bin);
    const whole_book w = read_sequentially(bytes);
    EXPECT_TRUE(w.sorted);
    EXPECT_EQ(bytes.size() % 16, 0U);
    std::FILE* f = std::fopen(bin.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return c;
    const auto size = static_cast<std::int64_t>(bytes.size());
    EXPECT_TRUE(looks_like_polyglot(f, size));

    // (n, points) of each move code at each key, as the tool counts them.
    std::map<std::uint64_t, std::map<std::uint16_t, std::pair<int, int>>> model;
    std::array<polyglot_entry, POLYGLOT_MAX_ENTRIES> out{};
    int faults = 0;
    auto fault = [&faults](const std::string& what) {
      if (++faults <= 10) ADD_FAILURE() << what;
    };
    for (std::size_t gi = 0; gi < games.size(); ++gi) {
      const pgn_games::game& g = games[gi];
      setup_board(nullptr);
      init_the_game(the_game);
      for (std::size_t ply = 0; ply < g.moves.size(); ++ply) {
        const std::string where =
            "game " + std::to_string(gi + 1) + " ply " + std::to_string(ply + 1) + " " + g.moves[ply];
        const std::uint64_t key = polyglot_key(0, brd.turn);
        bool ep_generated = false;
        bool ep_legal = false;
        const std::vector<move_t> legal = legal_moves(&ep_generated, &ep_legal);
        const move_flag_t& flags = brd.move_flags[0];
        ++c.positions;
        if (flags.castling_flags != 0 && flags.castling_flags != 15) ++c.rights_partly_lost;
        if ((flags.e_p_square & 0x70) != 0) ++(ep_generated ? c.ep_counted : c.ep_not_counted);
        if (ep_generated && !ep_legal) ++c.ep_counted_illegal;

        // The engine's lookup gives exactly what the file holds for the key.
        const auto it = w.by_key.find(key);
        static const std::vector<polyglot_entry> none;
        const std::vector<polyglot_entry>& stored = it == w.by_key.end() ? none : it->second;
        const int n = read_polyglot_entries(f, size, key, out);
        if (!same_entries(out.data(), n, stored)) fault(where + ": the lookup differs from the file");
        // Each entry names exactly one legal move.
        for (const polyglot_entry& e : stored) {
          ++c.entries_checked;
          int named = 0;
          for (const move_t& m : legal) named += polyglot_move_is(e.move, m) ? 1 : 0;
          if (named != 1) fault(where + ": entry " + std::to_string(e.move) + " names " + std::to_string(named));
        }

        move_t m{};
        if (read_move(g.moves[ply].c_str(), m) != 1) {
          fault(where + ": not read");
          break;
        }
        const std::uint16_t code = polyglot_move(m);
        const bool white = brd.turn == WHITE;
        const int points = g.result == "1-0" ? (white ? 2 : 0) : g.result == "0-1" ? (white ? 0 : 2) : 1;
        auto& counted = model[key][code];
        ++counted.first;
        counted.second += points;
        if ((m.special & SPECIAL_CASTLING) != 0) {
          bool found = false;
          for (const polyglot_entry& e : stored) found = found || e.move == code;
          if (found) ++c.castles[(white ? 0 : 2) + (file_of(move_to(m)) < 4 ? 1 : 0)];
        }
        if (m.special == SPECIAL_EP) ++c.ep_captures;
        if (move_promotion(m) != 0) ++c.promotions;
        if (make_root_move(the_game, m) != 1) {
          fault(where + ": not legal");
          break;
        }
      }
    }
    std::fclose(f);
    setup_board(nullptr);
    init_the_game(the_game);

    // The file holds, for each key and move, the points the games gave it, and
    // nothing else; a move that scored nothing is left out.
    std::size_t expected_entries = 0;
    for (const auto& [key, moves] : model) {
      const auto it = w.by_key.find(key);
      for (const auto& [code, counted] : moves) {
        if (counted.second == 0) continue;
        ++expected_entries;
        const polyglot_entry* found = nullptr;
        if (it != w.by_key.end())
          for (const polyglot_entry& e : it->second)
            if (e.move == code) found = &e;
        if (found == nullptr)
          fault("key " + std::to_string(key) + " move " + std::to_string(code) + " missing from the book");
        else if (found->weight != counted.second)
          fault("key " + std::to_string(key) + " move " + std::to_string(code) + " weighs " +
                std::to_string(found->weight) + ", not " + std::to_string(counted.second));
      }
    }
    EXPECT_EQ(w.entries, expected_entries);
    for (const auto& [key, entries] : w.by_key)
      if (model.count(key) == 0) fault("key " + std::to_string(key) + " of no position played");
    EXPECT_EQ(faults, 0);
    c.keys = static_cast<std::int64_t>(w.by_key.size());
    return c;
  }

  static void print(const char* what, const coverage& c) {
    std::printf(
        "%s: %lld positions, %lld keys, %lld entries checked; castling found O-O %lld O-O-O %lld ... O-O %lld "
        "... O-O-O %lld; rights partly lost %lld; e.p. counted %lld (capture illegal %lld), not counted %lld; e.p. "
        "captures %lld; "
        "promotions %lld\n",
        what, static_cast<long long>(c.positions), static_cast<long long>(c.keys),
        static_cast<long long>(c.entries_checked), static_cast<long long>(c.castles[0]),
        static_cast<long long>(c.castles[1]), static_cast<long long>(c.castles[2]),
        static_cast<long long>(c.castles[3]), static_cast<long long>(c.rights_partly_lost),
        static_cast<long long>(c.ep_counted), static_cast<long long>(c.ep_counted_illegal),
        static_cast<long long>(c.ep_not_counted), static_cast<long long>(c.ep_captures),
        static_cast<long long>(c.promotions));
  }

  // The collection's games that replay, as a plain PGN the tool reads, made
  // into a book and checked; when the tool also reads the original file, the
  // book it makes of it must be the same, byte for byte (so the games checked
  // are the games it read). Of the first `limit` games only.
  coverage check_collection(const std::string& name, bool tool_reads_original, std::size_t limit = 0) {
    std::vector<pgn_games::game> games = pgn_games::scan_file(PGN_DIR + name);
    if (limit != 0 && games.size() > limit) games.resize(limit);
    games = pgn_games::legal_games(games);
    const std::string plain = make_book(write_text("plain.pgn", pgn_games::plain_pgn(games)), "plain.bin");
    EXPECT_NE(plain, "") << "polyglot refused the plain copy of " << name;
    if (plain.empty()) return {};
    if (tool_reads_original) {
      const std::string original = make_book(PGN_DIR + name, "original.bin");
      EXPECT_NE(original, "") << "polyglot refused " << name;
      if (!original.empty()) {
        EXPECT_TRUE(file_bytes(original) == file_bytes(plain)) << name;
      }
    }
    const coverage c = check_book(games, plain);
    print(name.c_str(), c);
    return c;
  }

  std::string dir_;
};

}  // namespace

// Every castling, both wings both sides, rights partly lost, double steps
// with and without a pawn to take e.p., and e.p. captures all occur.
TEST_F(PolyglotRealTest, FischerGamesBook) {
  const coverage c = check_collection("fischer.pgn", true);
  EXPECT_GE(c.positions, 50000);
  EXPECT_GE(c.keys, 20000);
  for (const std::int64_t castles : c.castles) EXPECT_GE(castles, 5);
  EXPECT_GE(c.rights_partly_lost, 1000);
  EXPECT_GE(c.ep_counted, 20);
  EXPECT_GE(c.ep_not_counted, 1000);
  EXPECT_GE(c.ep_captures, 3);
  EXPECT_GE(c.promotions, 5);
}

TEST_F(PolyglotRealTest, AnnotatedGamesBook) {
  const coverage c = check_collection("steinitz-annotated.pgn", true);
  EXPECT_GE(c.positions, 300);
}

// The tool stops at the odds games (set up elsewhere, which it cannot tell):
// their moves are illegal from the initial position. The plain copy keeps the rest.
TEST_F(PolyglotRealTest, MorphyGamesBook) {
  EXPECT_EQ(make_book(PGN_DIR + "morphy.pgn", "original.bin"), "");
  const coverage c = check_collection("morphy.pgn", false);
  EXPECT_GE(c.positions, 10000);
  EXPECT_GE(c.ep_counted, 5);
}

// The tool stops at the collection's corrupted tag lines; 800 of its games.
TEST_F(PolyglotRealTest, MastersGamesBook) {
  EXPECT_EQ(make_book(PGN_DIR + "masters-11k.pgn", "original.bin"), "");
  const coverage c = check_collection("masters-11k.pgn", false, 800);
  EXPECT_GE(c.positions, 50000);
  for (const std::int64_t castles : c.castles) EXPECT_GE(castles, 5);
  EXPECT_GE(c.ep_counted, 20);
}
