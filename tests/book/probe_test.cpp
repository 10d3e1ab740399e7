/*
 * Runs the engine's book probe against small books written on the spot and checks its result, its
 * printed listing and the move it leaves in the principal variation. Each test lists first moves
 * with play counts and flags; the fixture turns them into a file in a temporary directory and
 * opens it as the global book_file. Tests then change global settings (strategy, masks, game
 * counters, search state) before calling book(). Since board, game and book are shared globals,
 * the fixture resets much of that state before each test, and a test that limits the root moves
 * lifts the limit itself.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/execute.h"
#include "board/hash.h"
#include "board/init.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "interface/main.h"
#include "search/mstimer.h"
#include "search/search.h"
#include "search/thread_state.h"

namespace {

// Squares are written as rank times 16 plus file, so e2 is 0x14.
struct entry {
  int from, to;
  std::uint32_t count;
  std::int32_t flags;
};

// A book of the initial position's children, written as the builder lays it out.
class ProbeTest : public ::testing::Test {
 protected:
  // A failed assertion here is fatal, so the test body is not run. The position set up is the one
  // whose hash write_book takes as the root of its records.
  void SetUp() override {
    reset_gameoptions();
    reset_book_settings();
    init_hash();
    ASSERT_EQ(setup_board(nullptr), 1);
    ASSERT_EQ(init_the_game(the_game), 1);
    srch->global_search_state = IDLING;
    // mkdtemp replaces the X's in place, so the template has to be a writable array.
    char dir[] = "/tmp/brim-probe-XXXXXX";
    dir_ = mkdtemp(dir);
    path_ = dir_ + "/book.bin";
  }
  // The file has to go before the directory, because rmdir removes only an empty one.
  void TearDown() override {
    book_file.reset();
    srch->global_search_state = IDLING;
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }

  // Gives a zero move when nothing matches, which callers detect by from_to being 0. The match is
  // copied out, so it outlives the clearing of the move list.
  static move_t find_move(int from, int to) {
    const int end = generate_moves(brd.turn, 0);
    move_t found{};
    for (int i = 0; i < end; ++i) {
      const move_t& m = brd.move_array[static_cast<std::size_t>(i)];
      if (move_from(m) == from && move_to(m) == to) found = m;
    }
    clear_move_list(0, end);
    return found;
  }

  // Builds an index of BOOK_INDEX_BYTES, then one cluster: a 4-byte record count followed by
  // 16-byte records. A fatal assertion in here leaves only this helper, not the test that called
  // it.
  void write_book(const std::vector<entry>& entries) {
    const std::uint32_t root = brd.move_flags[0].hash.part_one;
    std::vector<book_position_t> records;
    for (const entry& e : entries) {
      const move_t m = find_move(e.from, e.to);
      ASSERT_NE(m.from_to, 0);
      ASSERT_EQ(make_move(m, 0), 1);
      // make_move from ply 0 leaves the child's hash at ply 1, so the key pairs the root's hash
      // with the child's. The record takes flags before count, the reverse of the entry above.
      records.push_back({book_key(root, brd.move_flags[1].hash), {static_cast<std::uint32_t>(e.flags), e.count}});
      undo_move(m, 0);
    }
    // The records are stored in book_up_compare order, so the order in which a test lists its
    // moves does not reach the file.
    std::sort(records.begin(), records.end(),
              [](const book_position_t& a, const book_position_t& b) { return book_up_compare(a, b) < 0; });
    // Index slots other than the root's keep the value 0xFFFFFFFF; only the root's cluster gets a
    // real offset.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(BOOK_INDEX_BYTES), 0xFF);
    // Writes low byte first and grows the buffer when needed: the record count lands just past the
    // index and adds its four bytes there.
    auto put32 = [&bytes](std::size_t at, std::uint32_t v) {
      if (bytes.size() < at + 4) bytes.resize(at + 4);
      for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(4U * static_cast<std::size_t>(book_cluster_of(root)), static_cast<std::uint32_t>(BOOK_INDEX_BYTES));
    put32(static_cast<std::size_t>(BOOK_INDEX_BYTES), static_cast<std::uint32_t>(records.size()));
    for (const book_position_t& r : records) {
      unsigned char rec[16];
      put_book_record(rec, r);
      bytes.insert(bytes.end(), rec, rec + 16);
    }
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    // Closing flushes the buffered bytes, so book_open sees the whole file.
    std::fclose(f);
    ASSERT_EQ(book_open(path_.c_str(), book_file), 1);
  }

  // One probe: its result and what it printed.
  static int probe(std::string& out) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int r = book();
    out = testing::internal::GetCapturedStdout();
    // The text is dropped, but the call is needed to end the capture before the next probe starts
    // another.
    testing::internal::GetCapturedStderr();
    return r;
  }

  // The low three bits of a square are its file and the bits above the fourth its rank: 0x14 gives
  // 4 and 1, printed as e2.
  static std::string pv_text() {
    const move_t& m = brd.principal_variation[0][0];
    std::string t;
    t += static_cast<char>('a' + (move_from(m) & 7));
    t += static_cast<char>('1' + (move_from(m) >> 4));
    t += static_cast<char>('a' + (move_to(m) & 7));
    t += static_cast<char>('1' + (move_to(m) >> 4));
    return t;
  }

  static constexpr int E2 = 0x14, E4 = 0x34, D2 = 0x13, D4 = 0x33, G1 = 0x06, F3 = 0x25, B1 = 0x01, C3 = 0x22;
  std::string dir_;
  std::string path_;
};

// Counts 30, 10 and 1 under strategy 5 weigh 6, 4 and 2.
TEST_F(ProbeTest, SquareRootStrategyListsAndChoosesByWeight) {
  write_book({{E2, E4, 30, BOOK_WHITE_WON}, {D2, D4, 10, BOOK_DRAWN}, {G1, F3, 1, 0}});
  // Seeded once, outside the loop, so that the 1200 probes do not all restart the same random
  // sequence.
  std::srand(1);
  std::map<std::string, int> chosen;
  // Shares of the total weight 12, cut to whole numbers: 6/12, 4/12 and 2/12. The listing below
  // shows shares of the 41 games instead, so e2e4 has 73% there.
  const std::map<std::string, std::string> percent = {{"e2e4", " 50%"}, {"d2d4", " 33%"}, {"g1f3", " 16%"}};
  for (int i = 0; i < 1200; ++i) {
    the_game->last_in_book = 0;
    std::string out;
    ASSERT_EQ(probe(out), 1);
    const std::string move = pv_text();
    ++chosen[move];
    if (i == 0) {
      // The searched text has one space more than the "book moves" line, so rfind finds the final
      // line with the chosen move and not the list.
      EXPECT_EQ(out.substr(0, out.rfind("               book")),
                " 73% 0 e2e4     {played 30 times}\n"
                " 24% 0 d2d4     {played 10 times}\n"
                "  2% 0 g1f3     {played 1 times}\n"
                "              book moves {e2e4  d2d4  g1f3  }\n");
    }
    EXPECT_EQ(out.substr(out.rfind("               book")),
              "               book   0.0s    " + percent.at(move) + "   " + move + "  \n");
    EXPECT_EQ(brd.principal_variation[0][1].from_to, 0);
  }
  // Expected counts are 1200 times 1/2, 1/3 and 1/6; the margins are over four standard deviations
  // wide.
  EXPECT_NEAR(chosen["e2e4"], 600, 80);
  EXPECT_NEAR(chosen["d2d4"], 400, 80);
  EXPECT_NEAR(chosen["g1f3"], 200, 60);
}

TEST_F(ProbeTest, MostPopularStrategyAlwaysPlaysTheMostPlayed) {
  write_book({{D2, D4, 10, 0}, {E2, E4, 30, 0}, {G1, F3, 1, 0}});
  book_random = 1;
  for (int seed = 1; seed < 40; ++seed) {
    std::srand(static_cast<unsigned>(seed));
    std::string out;
    ASSERT_EQ(probe(out), 1);
    EXPECT_EQ(pv_text(), "e2e4");
  }
}

// An excellent move is the only one selectable and weighs a hundred times its count.
TEST_F(ProbeTest, ExcellentMoveIsTheOnlyChoice) {
  write_book({{E2, E4, 30, 0}, {G1, F3, 2, BOOK_EXCELLENT}});
  std::string out;
  ASSERT_EQ(probe(out), 1);
  EXPECT_EQ(pv_text(), "g1f3");
  // The listing still counts plain games, 30 and 2 of 32, and includes e2e4, although only g1f3
  // can be chosen and so gets 100% below.
  EXPECT_NE(out.find(" 93% 0 e2e4     {played 30 times}\n  6% 0 g1f3  !! {played 2 times}\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("              book moves {g1f3  }\n"), std::string::npos) << out;
  EXPECT_NE(out.find("               book   0.0s    100%   g1f3  !!\n"), std::string::npos) << out;
}

// A mistake is rejected by default; accepting "?" makes it a candidate again.
TEST_F(ProbeTest, RejectedAnnotationsAreNoCandidates) {
  write_book({{E2, E4, 30, BOOK_MISTAKE}});
  std::string out;
  EXPECT_EQ(probe(out), 0);
  EXPECT_EQ(out, "");
  // The annotation is moved from one mask to the other, so that it is not left in both.
  book_reject_mask &= ~book_mask("?");
  book_accept_mask |= book_mask("?");
  EXPECT_EQ(probe(out), 1);
  EXPECT_EQ(pv_text(), "e2e4");
}

TEST_F(ProbeTest, OffWindowAndMissingFile) {
  write_book({{E2, E4, 30, 0}});
  // A marker text: with the book option off, the probe must leave the listing buffer untouched.
  std::snprintf(bookstat.book_buf, sizeof bookstat.book_buf, "kept");
  brd.gameopt.options &= ~OPT_BOOK;
  std::string out;
  EXPECT_EQ(probe(out), 0);
  EXPECT_STREQ(bookstat.book_buf, "kept");

  brd.gameopt.options |= OPT_BOOK;
  the_game->current_move = 11;  // eleven half-moves after the last book move
  the_game->last_in_book = 0;
  EXPECT_EQ(probe(out), 0);
  EXPECT_EQ(out, "");
  // Ten half-moves since the last book move is still within the window, and a hit moves
  // last_in_book up to the current move.
  the_game->current_move = 10;
  EXPECT_EQ(probe(out), 1);
  EXPECT_EQ(the_game->last_in_book, 10U);
  the_game->current_move = 0;
  the_game->last_in_book = 0;

  book_file.reset();
  EXPECT_EQ(probe(out), 0);
  EXPECT_EQ(out, "no book.bin file\n");
}

TEST_F(ProbeTest, AnalysisModeOnlyWritesTheListing) {
  write_book({{E2, E4, 30, 0}, {D2, D4, 10, 0}, {B1, C3, 1, 0}});
  srch->global_search_state = ANALYZING;
  // Cleared first, so that a move written by the probe would show in the check below.
  brd.principal_variation[0][0] = move_t{};
  std::string out;
  EXPECT_EQ(probe(out), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(brd.principal_variation[0][0].from_to, 0);
  EXPECT_STREQ(bookstat.book_buf, "\t41 games, 3 different moves.\n\te2e4    73%\n\td2d4    24%\n\tb1c3     2%\n");
}

// Played at least half the time: the most played move (3 of 7) is below that.
TEST_F(ProbeTest, TooRarelyPlayedMostPopularMoveIsNoBookMove) {
  write_book({{E2, E4, 3, 0}, {D2, D4, 2, 0}, {G1, F3, 2, 0}});
  book_min_percent_played = 0.5F;
  std::string out;
  EXPECT_EQ(probe(out), 0);
  // Equal counts keep the order in which the moves were generated.
  EXPECT_NE(out.find("              book moves {e2e4  g1f3  d2d4  }\n"), std::string::npos) << out;
  // The candidates are listed, but the line naming a chosen move must be absent.
  EXPECT_EQ(out.find("book   0.0s"), std::string::npos) << out;
}

// A damaged book whose counts are 0 gives nothing to divide by: no book move.
TEST_F(ProbeTest, CountsOfZeroGiveNoBookMove) {
  write_book({{E2, E4, 0, 0}, {D2, D4, 0, 0}});
  std::string out;
  EXPECT_EQ(probe(out), 0);
}

}  // namespace

// Strategy 0 plays no move from the book: the engine's search is limited to
// the moves considered, which before move 20 leave out those played less than
// a quarter as often as the first, and from then on include every selected one.
TEST_F(ProbeTest, BestLineAfterSearchRestrictsTheRootToTheConsideredMoves) {
  // A quarter of the first move's 30 games is 7.5, so g1f3 with 7 just misses and d2d4 with 10
  // stays.
  write_book({{E2, E4, 30, 0}, {D2, D4, 10, 0}, {G1, F3, 7, 0}, {B1, C3, 1, 0}});
  book_random = 0;
  std::string out;
  EXPECT_EQ(probe(out), 0);
  EXPECT_NE(out.find("              book moves {e2e4  d2d4  g1f3  b1c3  }\n"
                     "              moves considered {e2e4  , d2d4  }\n"),
            std::string::npos)
      << out;
  // The probe returned 0, yet the position still counts as in the book.
  EXPECT_EQ(the_game->last_in_book, the_game->current_move);
  EXPECT_FALSE(root_move_excluded(find_move(E2, E4)));
  EXPECT_FALSE(root_move_excluded(find_move(D2, D4)));
  EXPECT_TRUE(root_move_excluded(find_move(G1, F3)));
  EXPECT_TRUE(root_move_excluded(find_move(0x16, 0x26)));  // g3: not in the book

  // The engine's move at the console: searched, and one of the two.
  reset_gamestats();
  srch->game_time.time_per_move = 1000000;
  // The shallow depth keeps the search short despite the large time allowance.
  brd.gameopt.maxdepth = 3;
  brd.gameopt.options &= ~OPT_POST;
  testing::internal::CaptureStdout();
  computer_move(0);
  testing::internal::GetCapturedStdout();
  const move_t played = the_game->history[0].m;
  EXPECT_TRUE(move_to(played) == E4 || move_to(played) == D4) << move_to(played);
  // This is g7g6, a reply by Black, who is now to move.
  EXPECT_FALSE(root_move_excluded(find_move(0x66, 0x56))) << "the restriction ends with the search";

  // From half-move 20 on every selected move is considered.
  ASSERT_EQ(unmake_root_move(the_game), 1);
  the_game->current_move = 20;
  // Moved along with current_move; left at 0 it would put the probe twenty half-moves outside the
  // window.
  the_game->last_in_book = 20;
  EXPECT_EQ(probe(out), 0);
  the_game->current_move = 0;
  EXPECT_NE(out.find("              moves considered {e2e4  , d2d4  , g1f3  , b1c3  }\n"), std::string::npos) << out;
  EXPECT_FALSE(root_move_excluded(find_move(B1, C3)));
  EXPECT_TRUE(root_move_excluded(find_move(0x16, 0x26)));
  // TearDown does not lift the restriction, so without this it would carry over into later tests.
  clear_root_restriction();
}
