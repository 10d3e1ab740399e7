// Books built from real game collections, checked against counts worked out
// here from the PGN text: a scan of our own finds each game's main line, and a
// replay of those lines in the game record gives every position the book must
// hold, with its count and its results.
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "board/movegen.h"
#include "board/thread_state.h"
#include "build_fixture.h"
#include "pgn_games.h"

using book_build_test::BookBuildTest;
using book_build_test::read_whole_book;

namespace {

const std::string PGN_DIR = std::string(BRIM_SHARED_DATA) + "/pgn/";

struct scanned_game {
  bool set_up = false;  // FEN or SetUp "1": it starts elsewhere
  std::uint32_t result = 0;
  std::vector<std::string> moves;  // the main line, numbers, checks and annotations taken off
};

// The result flags of a Result tag's value.
std::uint32_t result_flags(const std::string& value) {
  if (value.find("1-0") != std::string::npos) return BOOK_WHITE_WON;
  if (value.find("0-1") != std::string::npos) return BOOK_BLACK_WON;
  if (value.find("1/2") != std::string::npos) return BOOK_DRAWN;
  return 0;
}

// Games as a reader of PGN sees them (the scan the Polyglot tests use too).
std::vector<scanned_game> scan_pgn(const std::string& text) {
  std::vector<scanned_game> games;
  for (const pgn_games::game& g : pgn_games::scan(text)) games.push_back({g.set_up, result_flags(g.result), g.moves});
  return games;
}

// What the book must hold after replaying the scanned main lines.
struct expected_book {
  std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> records;  // key: count, flags
  std::int64_t moves = 0;
  int errors = 0;
  int set_up = 0;
  int deepest = 0;
  std::int64_t discarded = 0;
};

std::uint64_t key_of(const position_hash_t& p) { return static_cast<std::uint64_t>(p.part_one) << 32 | p.part_two; }

// Replays every game in the game record from the initial position: the first
// move that is not legal ends the game; beyond the ply limit a line is kept
// only while it captures or promotes.
expected_book replay(const std::vector<scanned_game>& games, int max_ply) {
  expected_book e;
  for (const scanned_game& g : games) {
    if (g.set_up) {
      ++e.set_up;
      continue;
    }
    setup_board(nullptr);
    init_the_game(the_game);
    int ply = 0;
    bool following = true;
    for (const std::string& san : g.moves) {
      move_t m{};
      if (read_move(san.c_str(), m) != 1) {
        ++e.errors;
        break;
      }
      const std::uint32_t parent = brd.move_flags[0].hash.part_one;
      if (make_root_move(the_game, m) != 1) {
        ++e.errors;
        break;
      }
      ++ply;
      ++e.moves;
      e.deepest = std::max(e.deepest, ply);
      if (ply <= max_ply || (following && m.cap_pro != 0)) {
        auto& r = e.records[key_of(book_key(parent, brd.move_flags[0].hash))];
        ++r.first;
        r.second |= g.result;
      } else {
        ++e.discarded;
        following = false;
      }
    }
  }
  setup_board(nullptr);
  init_the_game(the_game);
  return e;
}

// Games not set up elsewhere whose main line begins with the line and has at
// least `more` moves after it.
std::uint32_t games_starting(const std::vector<scanned_game>& games, const std::string& line, std::size_t more = 0) {
  std::vector<std::string> prefix;
  std::istringstream words(line);
  for (std::string w; words >> w;) prefix.push_back(w);
  std::uint32_t n = 0;
  for (const scanned_game& g : games) {
    if (!g.set_up && g.moves.size() >= prefix.size() + more &&
        std::equal(prefix.begin(), prefix.end(), g.moves.begin()))
      ++n;
  }
  return n;
}

class PgnDataTest : public BookBuildTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(PGN_DIR)) GTEST_SKIP() << PGN_DIR << " is not there";
    BookBuildTest::SetUp();
  }
  void TearDown() override {
    if (!dir_.empty()) BookBuildTest::TearDown();
  }

  // Builds the collection once, scans it, and checks the whole book against
  // the replay: every position with its count and results, nothing else.
  void build_and_compare(const std::string& name) {
    const std::string path = PGN_DIR + name;
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    games_ = scan_pgn(text);
    expected_ = replay(games_, DEFAULT_BOOK_MAX_PLY);

    const build_result b = build_file(path);
    ASSERT_EQ(b.result, 1) << b.out.substr(0, 2000);
    EXPECT_EQ(book_build.total_moves, expected_.moves);
    EXPECT_EQ(book_build.errors, expected_.errors);
    EXPECT_EQ(book_build.setup_games, expected_.set_up);
    EXPECT_EQ(book_build.deepest, expected_.deepest);
    EXPECT_EQ(book_build.discarded, expected_.discarded);
    EXPECT_EQ(book_build.book_positions, static_cast<std::int64_t>(expected_.records.size()));

    const book_build_test::book_contents book = read_whole_book(DEFAULT_BOOK_NAME);
    ASSERT_EQ(book.fault, "");
    EXPECT_EQ(book.max_cluster, book_build.max_cluster);
    ASSERT_EQ(book.records.size(), expected_.records.size());
    int wrong = 0;
    for (const book_position_t& r : book.records) {
      const auto it = expected_.records.find(key_of(r.position));
      const bool right = it != expected_.records.end() && it->second.first == r.status.part_two &&
                         it->second.second == r.status.part_one;
      if (!right && ++wrong <= 5)
        ADD_FAILURE() << std::hex << "record " << r.position.part_one << ":" << r.position.part_two << " counted "
                      << std::dec << r.status.part_two << " flags " << std::hex << r.status.part_one;
    }
    EXPECT_EQ(wrong, 0);
  }

  // Counts from the text alone: the games starting with each line against the
  // count stored for the position it leads to. Only short lines: the count is
  // that of the position after the one before the last move, which a longer
  // line may also reach in another order (the replay counts those too).
  void compare_openings(const std::vector<const char*>& lines) {
    for (const char* line : lines) {
      const std::uint32_t games = games_starting(games_, line);
      EXPECT_GT(games, 0U) << line;
      EXPECT_EQ(count_of(line), games) << line;
    }
  }

  // The counts of all the positions one move after the line: each game with
  // at least that many moves passes through exactly one of them.
  std::uint32_t children_total(const std::string& line) {
    std::uint32_t parent = 0;
    EXPECT_TRUE(play_line(line, parent));
    const std::uint32_t root = brd.move_flags[0].hash.part_one;
    std::array<book_position_t, MAX_CLUSTER_RECORDS> cluster{};
    const int records = read_book_cluster(book_file.get(), bookstat.size, root, cluster);
    const int end = generate_moves(brd.turn, 0);
    std::uint32_t total = 0;
    for (int i = 0; i < end; ++i) {
      const move_t& m = brd.move_array[static_cast<std::size_t>(i)];
      if (make_move(m, 0) == 1) {
        const position_hash_t key = book_key(root, brd.move_flags[1].hash);
        for (int r = 0; r < records; ++r)
          if (cluster[static_cast<std::size_t>(r)].position == key)
            total += cluster[static_cast<std::size_t>(r)].status.part_two;
      }
      undo_move(m, 0);
    }
    clear_move_list(0, end);
    setup_board(nullptr);
    init_the_game(the_game);
    return total;
  }

  std::uint32_t games_with_moves() const { return games_starting(games_, "", 1); }

  std::vector<scanned_game> games_;
  expected_book expected_;
};

}  // namespace

TEST_F(PgnDataTest, FischerCleanCollection) {
  build_and_compare("fischer.pgn");
  EXPECT_EQ(games_.size(), 827U);
  EXPECT_EQ(book_build.errors, 0);
  EXPECT_EQ(book_build.setup_games, 0);
  compare_openings({"e4", "d4", "c4", "Nf3", "e4 e5", "e4 c5", "e4 e6", "e4 c6", "d4 Nf6", "e4 c5 Nf3"});
  EXPECT_EQ(children_total(""), games_with_moves());
}

// The two games with an illegal king move count as errors; the corrupted tag
// lines cost no game.
TEST_F(PgnDataTest, MastersCollectionWithItsDefects) {
  build_and_compare("masters-11k.pgn");
  EXPECT_EQ(games_.size(), 11369U);
  EXPECT_EQ(book_build.errors, 2);
  EXPECT_EQ(book_build.setup_games, 0);
  compare_openings({"e4", "d4", "c4", "Nf3", "e4 e5", "e4 c5", "e4 e6", "d4 d5", "d4 Nf6", "e4 e5 Nf3", "e4 e5 f4",
                    "d4 d5 c4"});
  EXPECT_EQ(children_total(""), games_with_moves());
  EXPECT_EQ(children_total("e4"), games_starting(games_, "e4", 1));
  EXPECT_EQ(children_total("d4 Nf6"), games_starting(games_, "d4 Nf6", 1));
}

// Odds games start from a set-up position: skipped and counted, so the one
// game with an illegal move (an odds game itself) costs no error; "1/2" is a
// draw; en passant captures written "exd6ep" are read as the captures they are.
TEST_F(PgnDataTest, MorphyCollectionWithOddsGames) {
  build_and_compare("morphy.pgn");
  EXPECT_EQ(games_.size(), 415U);
  EXPECT_EQ(book_build.setup_games, 162);
  EXPECT_EQ(book_build.errors, 0);
  EXPECT_NE(expected_.records.size(), 0U);
  compare_openings({"e4", "e4 e5", "e4 e5 Nf3", "e4 e5 f4", "e4 c5"});
  EXPECT_EQ(children_total(""), games_with_moves());
  bool some_draw = false;
  for (const auto& [key, r] : expected_.records) some_draw = some_draw || (r.second & BOOK_DRAWN) != 0;
  EXPECT_TRUE(some_draw);
}

// Comments (some starting "[pgndiagram]"), nested variations and glyphs: the
// book holds the ten main lines and no move of a variation.
TEST_F(PgnDataTest, AnnotatedGamesGiveTheirMainLinesOnly) {
  build_and_compare("steinitz-annotated.pgn");
  EXPECT_EQ(games_.size(), 10U);
  EXPECT_EQ(book_build.errors, 0);
  EXPECT_EQ(children_total(""), 10U);
  compare_openings({"e4", "e4 e5", "e4 e5 Nf3"});
  // The first game's 7... Nxe4 and 8... Nxc3 are variations only.
  for (const char* variation : {"e4 e5 Nf3 Nc6 Bc4 Bc5 c3 Nf6 d4 exd4 cxd4 Bb4 Nc3 Nxe4",
                                "e4 e5 Nf3 Nc6 Bc4 Bc5 c3 Nf6 d4 exd4 cxd4 Bb4 Nc3 Nxe4 O-O Nxc3"}) {
    EXPECT_EQ(games_starting(games_, variation), 0U) << variation;
    EXPECT_EQ(count_of(variation), 0U) << variation;
  }
}
