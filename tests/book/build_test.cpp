// Building books from PGN: what is recorded, with which counts and flags, and
// the file the runs and the merge produce.
#include <sys/stat.h>

#include <regex>

#include "board/thread_state.h"
#include "build_fixture.h"
#include "interface/chessio.h"

using book_build_test::BookBuildTest;
using book_build_test::file_bytes;
using book_build_test::read_whole_book;

namespace {

const std::string SMALL_PGN = std::string(BRIM_FIXTURES) + "/book_small.pgn";

// The statistics at the end of a build, with the time taken out.
std::string statistics_of(const std::string& out) {
  const std::size_t at = out.find("\n\nparsed ");
  if (at == std::string::npos) return "";
  return std::regex_replace(out.substr(at), std::regex("time used:  [ 0-9]{5}[0-9]\\.[0-9]{3} s\n"),
                            "time used: T s\n");
}

// A game with the given tags and move text.
std::string game(const std::string& tags, const std::string& moves) { return tags + "\n\n" + moves + "\n\n"; }

}  // namespace

// Eight games of common openings: every position of them, counted once per
// game and flagged with the union of the games' results.
TEST_F(BookBuildTest, SmallCollectionHasEveryPositionWithItsCountAndResults) {
  const build_result b = build_file(SMALL_PGN);
  ASSERT_EQ(b.result, 1) << b.out;
  EXPECT_EQ(book_build.total_moves, 210);
  EXPECT_EQ(book_build.errors, 0);
  EXPECT_EQ(book_build.discarded, 0);
  EXPECT_EQ(book_build.deepest, 32);
  // 1. e4 opens five games and 1. e4 e5 2. Nf3 Nc6 two, 1. d4 two: eight repeats.
  EXPECT_EQ(book_build.book_positions, 210 - 8);
  EXPECT_EQ(book_build.rarely_played, 0);
  EXPECT_EQ(book_build.setup_games, 0);

  const book_build_test::book_contents book = read_whole_book(DEFAULT_BOOK_NAME);
  ASSERT_EQ(book.fault, "");
  EXPECT_EQ(static_cast<std::int64_t>(book.records.size()), book_build.book_positions);
  EXPECT_EQ(book.max_cluster, book_build.max_cluster);
  EXPECT_EQ(file_bytes(DEFAULT_BOOK_NAME).size(), static_cast<std::size_t>(BOOK_INDEX_BYTES) +
                                                      4U * static_cast<std::size_t>(book.clusters) +
                                                      16U * book.records.size());
  std::uint64_t occurrences = 0;
  for (const book_position_t& r : book.records) occurrences += r.status.part_two;
  EXPECT_EQ(occurrences, 210U);

  struct expected {
    const char* line;
    std::uint32_t count;
    std::uint32_t flags;
  };
  const expected cases[] = {
      {"e4", 5, BOOK_WHITE_WON | BOOK_BLACK_WON | BOOK_DRAWN},  // the French ends "*"
      {"d4", 2, BOOK_BLACK_WON | BOOK_DRAWN},
      {"c4", 1, BOOK_WHITE_WON},
      {"e4 e5", 2, BOOK_BLACK_WON | BOOK_DRAWN},
      {"e4 e5 Nf3 Nc6", 2, BOOK_BLACK_WON | BOOK_DRAWN},
      {"e4 e5 Nf3 Nc6 Bb5", 1, BOOK_DRAWN},
      {"e4 e5 Nf3 Nc6 Bc4", 1, BOOK_BLACK_WON},
      {"e4 c5", 1, BOOK_WHITE_WON},
      {"e4 e6", 1, 0},
      {"e4 e6 d4 d5 Nc3 Bb4 e5 c5 a3 Bxc3 bxc3", 1, 0},
      {"e4 c6 d4 d5 Nc3 dxe4 Nxe4 Bf5 Ng3 Bg6 h4 h6 Nf3 Nd7 h5 Bh7 Bd3 Bxd3 Qxd3 e6 Bd2 Ngf6 O-O-O", 1, BOOK_DRAWN},
      {"d4 Nf6 c4 g6 Nc3 Bg7 e4 d6 Nf3 O-O", 1, BOOK_BLACK_WON},
  };
  for (const expected& e : cases) {
    EXPECT_EQ(count_of(e.line), e.count) << e.line;
    EXPECT_EQ(flags_of(e.line), e.flags) << e.line;
  }
  for (const char* absent : {"Nf3", "e4 d5", "d4 d5 c4 c6", "e4 e5 Nf3 Nf6"}) EXPECT_EQ(count_of(absent), 0U) << absent;
}

TEST_F(BookBuildTest, StatisticsLinesAndProgressOutput) {
  const build_result b = build_file(SMALL_PGN);
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.out.rfind("parsing pgn move file (1000 moves/dot)\n", 0), 0U) << b.out;
  EXPECT_NE(b.out.find("\nsorting 210 moves (200K/dot) .<done>\nmerging sorted files (1) (10K/dot)\n"),
            std::string::npos)
      << b.out;
  char cluster_line[64];
  std::snprintf(cluster_line, sizeof cluster_line, "longest cluster of moves was %d.\n", book_build.max_cluster);
  EXPECT_EQ(statistics_of(b.out), std::string("\n\nparsed 210 moves.\n"
                                              "found 0 errors during parsing.\n"
                                              "discarded 0 moves (maxply=40).\n"
                                              "book contains 202 unique positions.\n"
                                              "deepest book line was 32 plies.\n") +
                                      cluster_line +
                                      "0 positions were played less than 1 times.\n"
                                      "time used: T s\n");

  // A higher lower bound counts the positions played fewer times; a set-up
  // game is reported on a line of its own.
  book_file.reset();
  book_lower_bound = 2;
  const build_result c = build(game("[Event \"a\"]", "1. e4 e5 *") + game("[Event \"b\"]", "1. e4 c5 *") +
                                   game("[SetUp \"1\"]\n[FEN \"8/8/8/8/8/8/k7/K7 w - - 0 1\"]", "1. Kb1 *"),
                               7);
  ASSERT_EQ(c.result, 1);
  std::snprintf(cluster_line, sizeof cluster_line, "longest cluster of moves was %d.\n", book_build.max_cluster);
  EXPECT_EQ(statistics_of(c.out), std::string("\n\nparsed 4 moves.\n"
                                              "found 0 errors during parsing.\n"
                                              "skipped 1 games that start from a set-up position.\n"
                                              "discarded 0 moves (maxply=7).\n"
                                              "book contains 3 unique positions.\n"
                                              "deepest book line was 2 plies.\n") +
                                      cluster_line +
                                      "2 positions were played less than 2 times.\n"
                                      "time used: T s\n");
}

// Beyond the ply limit a line is followed only while it captures.
TEST_F(BookBuildTest, PlyLimitStillFollowsCaptures) {
  struct limit_case {
    const char* moves;
    int max_ply;
    std::vector<const char*> recorded;
    std::vector<const char*> left_out;
    int discarded;
  };
  const limit_case cases[] = {
      {"1. e4 e5 2. Nf3 Nc6", 2, {"e4", "e4 e5"}, {"e4 e5 Nf3", "e4 e5 Nf3 Nc6"}, 2},
      {"1. e4 d5 2. exd5 Qxd5 3. Nc3", 2, {"e4", "e4 d5", "e4 d5 exd5", "e4 d5 exd5 Qxd5"}, {"e4 d5 exd5 Qxd5 Nc3"}, 1},
      // A quiet move ends the line: the capture after it is no longer followed.
      {"1. e4 d5 2. exd5 Nf6 3. c4 Nxd5",
       2,
       {"e4", "e4 d5", "e4 d5 exd5"},
       {"e4 d5 exd5 Nf6", "e4 d5 exd5 Nf6 c4", "e4 d5 exd5 Nf6 c4 Nxd5"},
       3},
      {"1. e4 e5 2. Nf3 Nc6", 0, {}, {"e4", "e4 e5"}, 4},
      {"1. e4 e5 2. Nf3 Nc6", 4, {"e4", "e4 e5", "e4 e5 Nf3", "e4 e5 Nf3 Nc6"}, {}, 0},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(std::string(c.moves) + " limit " + std::to_string(c.max_ply));
    book_file.reset();
    const build_result b = build(game("[Result \"1-0\"]", std::string(c.moves) + " 1-0"), c.max_ply);
    ASSERT_EQ(b.result, 1) << b.out;
    EXPECT_EQ(book_build.discarded, c.discarded);
    EXPECT_EQ(book_build.book_positions, static_cast<std::int64_t>(c.recorded.size()));
    EXPECT_NE(b.out.find("discarded " + std::to_string(c.discarded) + " moves (maxply=" + std::to_string(c.max_ply) +
                         ").\n"),
              std::string::npos);
    for (const char* line : c.recorded) EXPECT_EQ(count_of(line), 1U) << line;
    for (const char* line : c.left_out) EXPECT_EQ(count_of(line), 0U) << line;
  }
}

TEST_F(BookBuildTest, ResultTagsGiveResultFlags) {
  struct result_case {
    const char* tags;
    std::uint32_t flags;
  };
  const result_case cases[] = {
      {"[Result \"1-0\"]", BOOK_WHITE_WON},
      {"[Result \"0-1\"]", BOOK_BLACK_WON},
      {"[Result \"1/2-1/2\"]", BOOK_DRAWN},
      {"[Result \"1/2\"]", BOOK_DRAWN},  // the short form some collections use
      {"[Result \"*\"]", 0},
      {"[Event \"no result tag\"]", 0},
  };
  for (const result_case& c : cases) {
    SCOPED_TRACE(c.tags);
    book_file.reset();
    ASSERT_EQ(build(game(c.tags, "1. d4 d5 2. c4")).result, 1);
    for (const char* line : {"d4", "d4 d5", "d4 d5 c4"}) EXPECT_EQ(flags_of(line), c.flags) << line;
  }
}

// The same opening in several games: one record, counted per game, with the
// union of their results.
TEST_F(BookBuildTest, RepeatedOpeningCountsEveryGameAndUnitesResults) {
  const std::string pgn = game("[Result \"1-0\"]", "1. d4 d5 2. c4 e6 1-0") +
                          game("[Result \"0-1\"]", "1. d4 d5 2. c4 c6 0-1") + game("[Result \"0-1\"]", "1. d4 Nf6 0-1");
  ASSERT_EQ(build(pgn).result, 1);
  EXPECT_EQ(count_of("d4"), 3U);
  EXPECT_EQ(flags_of("d4"), static_cast<std::uint32_t>(BOOK_WHITE_WON | BOOK_BLACK_WON));
  EXPECT_EQ(count_of("d4 d5 c4"), 2U);
  EXPECT_EQ(flags_of("d4 d5 c4"), static_cast<std::uint32_t>(BOOK_WHITE_WON | BOOK_BLACK_WON));
  EXPECT_EQ(count_of("d4 d5 c4 e6"), 1U);
  EXPECT_EQ(flags_of("d4 d5 c4 c6"), static_cast<std::uint32_t>(BOOK_BLACK_WON));
  EXPECT_EQ(count_of("d4 Nf6"), 1U);
  EXPECT_EQ(book_build.book_positions, 6);
}

// Annotations after a move word become flags of that move only.
TEST_F(BookBuildTest, AnnotationsBecomeFlagsOfTheirMove) {
  struct annotation_case {
    const char* moves;
    const char* annotated;  // the line up to the annotated move
    std::uint32_t flags;
    const char* plain;  // the reply, which keeps only the result
  };
  const annotation_case cases[] = {
      {"1. e4 e5 2. Nf3! Nc6", "e4 e5 Nf3", BOOK_GOOD, "e4 e5 Nf3 Nc6"},
      {"1. e4 e5 2. Nf3? Nc6", "e4 e5 Nf3", BOOK_MISTAKE, "e4 e5 Nf3 Nc6"},
      {"1. e4 e5 2. Nf3!! Nc6", "e4 e5 Nf3", BOOK_EXCELLENT, "e4 e5 Nf3 Nc6"},
      {"1. e4 e5 2. Nf3?? Nc6", "e4 e5 Nf3", BOOK_BLUNDER, "e4 e5 Nf3 Nc6"},
      {"1. e4 e5 2. Nf3!? Nc6", "e4 e5 Nf3", BOOK_GOOD | BOOK_MISTAKE, "e4 e5 Nf3 Nc6"},
      {"1. e4 e5 2. Nf3?! Nc6", "e4 e5 Nf3", BOOK_GOOD | BOOK_MISTAKE, "e4 e5 Nf3 Nc6"},
      {"1. e4 e5 2. Nf3/= Nc6", "e4 e5 Nf3", BOOK_EQUAL, "e4 e5 Nf3 Nc6"},
      {"1. e4 e5 2. Nf3/3 Nc6", "e4 e5 Nf3", 0x800, "e4 e5 Nf3 Nc6"},
      {"1. e4 e5 2. Nf3/!!3f Nc6", "e4 e5 Nf3", BOOK_EXCELLENT | 0x800 | BOOK_PLAYER_MARK, "e4 e5 Nf3 Nc6"},
      {"1. e4 e5? 2. Nf3 Nc6", "e4 e5", BOOK_MISTAKE, "e4 e5 Nf3"},
      {"1.e4 e5 2.Bc4 Nc6 3.Bxf7+! Kxf7", "e4 e5 Bc4 Nc6 Bxf7", BOOK_GOOD, "e4 e5 Bc4 Nc6 Bxf7 Kxf7"},
      {"1.e4 e5 2.Bc4 Nc6 3.Bxf7+ Kxf7", "e4 e5 Bc4 Nc6 Bxf7", 0, "e4 e5 Bc4 Nc6 Bxf7 Kxf7"},
  };
  for (const annotation_case& c : cases) {
    SCOPED_TRACE(c.moves);
    book_file.reset();
    const build_result b = build(game("[Result \"1-0\"]", std::string(c.moves) + " 1-0"));
    ASSERT_EQ(b.result, 1) << b.out;
    EXPECT_EQ(book_build.errors, 0) << b.out;
    EXPECT_EQ(flags_of(c.annotated), c.flags | BOOK_WHITE_WON);
    EXPECT_EQ(flags_of(c.plain), static_cast<std::uint32_t>(BOOK_WHITE_WON));
    EXPECT_EQ(flags_of("e4"), static_cast<std::uint32_t>(BOOK_WHITE_WON));
  }
}

// "?" is rejected by default when probing; "!" makes a move a candidate.
TEST_F(BookBuildTest, MistakesAreLeftOutOfTheProbe) {
  struct probe_case {
    const char* moves;
    int found;
  };
  const probe_case cases[] = {{"1. e4? e5 *", 0}, {"1. e4?? e5 *", 0}, {"1. e4! e5 *", 1}, {"1. e4 e5 *", 1}};
  for (const probe_case& c : cases) {
    SCOPED_TRACE(c.moves);
    book_file.reset();
    ASSERT_EQ(build(game("[Event \"x\"]", c.moves)).result, 1);
    ASSERT_TRUE(book_file);
    std::srand(7);
    testing::internal::CaptureStdout();
    const int r = book();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, c.found) << out;
    if (c.found == 1) {
      EXPECT_EQ(move_from(brd.principal_variation[0][0]), 0x14) << out;
      EXPECT_EQ(move_to(brd.principal_variation[0][0]), 0x34) << out;
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

// The mark of the named player goes on that player's moves only, and only in
// that player's games.
TEST_F(BookBuildTest, NamedPlayerMarksOnlyTheirOwnMoves) {
  struct player_case {
    const char* tags;
    std::uint32_t white_moves;
    std::uint32_t black_moves;
  };
  const player_case cases[] = {
      {"[White \"Dravnik, Ivo\"]\n[Black \"Other, Al\"]", BOOK_PLAYER_MARK, 0},
      {"[White \"Other, Al\"]\n[Black \"Dravnik, Ivo\"]", 0, BOOK_PLAYER_MARK},
      {"[White \"Other, Al\"]\n[Black \"Dravnikova\"]", 0, BOOK_PLAYER_MARK},  // the name contains it
      {"[White \"Other, Al\"]\n[Black \"Someone\"]", 0, 0},
  };
  for (const player_case& c : cases) {
    SCOPED_TRACE(c.tags);
    book_file.reset();
    ASSERT_EQ(build(game(c.tags, "1. e4 e5 2. Nf3 Nc6")).result, 1);
    EXPECT_EQ(flags_of("e4"), c.white_moves);
    EXPECT_EQ(flags_of("e4 e5"), c.black_moves);
    EXPECT_EQ(flags_of("e4 e5 Nf3"), c.white_moves);
    EXPECT_EQ(flags_of("e4 e5 Nf3 Nc6"), c.black_moves);
  }
}

// A result and a player mark belong to their game: the next game starts without them.
TEST_F(BookBuildTest, ResultAndPlayerMarkStartAfreshWithEveryGame) {
  const std::string pgn = game("[Event \"1\"]\n[White \"Dravnik, Ivo\"]\n[Result \"1-0\"]", "1. e4 e5 1-0") +
                          game("[Event \"2\"]\n[Site \"here\"]", "1. d4 d5") +
                          game("[Event \"3\"]\n[Black \"Dravnik, Ivo\"]", "1. c4 e5") +
                          game("[Event \"4\"]", "1. Nf3 d5");
  ASSERT_EQ(build(pgn).result, 1);
  EXPECT_EQ(flags_of("e4"), static_cast<std::uint32_t>(BOOK_PLAYER_MARK | BOOK_WHITE_WON));
  EXPECT_EQ(flags_of("e4 e5"), static_cast<std::uint32_t>(BOOK_WHITE_WON));
  EXPECT_EQ(flags_of("d4"), 0U);
  EXPECT_EQ(flags_of("d4 d5"), 0U);
  EXPECT_EQ(flags_of("c4"), 0U);
  EXPECT_EQ(flags_of("c4 e5"), static_cast<std::uint32_t>(BOOK_PLAYER_MARK));
  EXPECT_EQ(flags_of("Nf3"), 0U);
  EXPECT_EQ(flags_of("Nf3 d5"), 0U);
}

// An illegal word is reported with the move number and the board; the rest of
// its game is skipped and the next game is read as usual.
TEST_F(BookBuildTest, IllegalWordEndsItsGameOnly) {
  // A word longer than the buffer is reported as far as it was kept.
  const std::string long_word_kept = "Q" + std::string(BOOK_WORD_SIZE - 2, 'x');
  const std::string long_word_game = "1. e4 e5 2. Q" + std::string(40, 'x') + " Nc6 3. Nf3 1-0";
  struct illegal_case {
    const char* moves;
    const char* played;  // the line up to the illegal word
    std::string message;
    const char* skipped;  // legal after `played`, but in the skipped rest
  };
  const illegal_case cases[] = {
      {"1. e4 e5 2. Ke3 Nc6 3. Nf3 1-0", "e4 e5", "ERROR!  move 2: Ke3 is illegal\n", "e4 e5 Nf3"},
      {"1. e4 Ke7 2. d4 d5 1-0", "e4", "ERROR!  move 1: Ke7 is illegal\n", "e4 d5"},
      {"1.e4 e5 2.Nf3 3.Bb5 a6 1-0", "e4 e5 Nf3", "ERROR!  move 2: Bb5 is illegal\n", "e4 e5 Nf3 a6"},
      {"1. e4 e5 2. Ke3! Nc6 3. Nf3 1-0", "e4 e5", "ERROR!  move 2: Ke3 is illegal\n", "e4 e5 Nf3"},
      {long_word_game.c_str(), "e4 e5",
       "word longer than 29 characters cut: " + long_word_kept + "\nERROR!  move 2: " + long_word_kept +
           " is illegal\n",
       "e4 e5 Nf3"},
  };
  for (const illegal_case& c : cases) {
    SCOPED_TRACE(c.moves);
    book_file.reset();
    // The board as it stands when the illegal word comes.
    std::uint32_t parent = 0;
    ASSERT_TRUE(play_line(c.played, parent));
    testing::internal::CaptureStdout();
    fprint_board(stdout);
    const std::string board = testing::internal::GetCapturedStdout();
    ASSERT_EQ(setup_board(nullptr), 1);

    const std::string pgn = game("[Event \"1\"]\n[Result \"1-0\"]", c.moves) +
                            game("[Event \"2\"]\n[Result \"0-1\"]", "1. c4 c5 2. Nc3 0-1");
    const build_result b = build(pgn);
    ASSERT_EQ(b.result, 1) << b.out;
    EXPECT_EQ(book_build.errors, 1);
    EXPECT_NE(b.out.find(c.message + board), std::string::npos) << b.out;
    EXPECT_NE(b.out.find("found 1 errors during parsing.\n"), std::string::npos);
    EXPECT_EQ(count_of(c.played), 1U);
    EXPECT_EQ(count_of(c.skipped), 0U);
    EXPECT_EQ(count_of("c4 c5 Nc3"), 1U);
    EXPECT_EQ(flags_of("c4 c5"), static_cast<std::uint32_t>(BOOK_BLACK_WON));
  }
}

// Input without a single move gives an index and nothing else, where there
// was no book before.
TEST_F(BookBuildTest, NoMovesGiveAnEmptyIndex) {
  const std::pair<const char*, int> cases[] = {
      {"", DEFAULT_BOOK_MAX_PLY},
      {"no tags, no games\n", DEFAULT_BOOK_MAX_PLY},
      {"[Event \"x\"]\n[Result \"*\"]\n\n*\n", DEFAULT_BOOK_MAX_PLY},
      {"[Event \"x\"]\n\n1. e4 e5 2. Nf3 *\n", 0},  // nothing within a limit of 0
  };
  for (const auto& [pgn, max_ply] : cases) {
    SCOPED_TRACE(pgn);
    book_file.reset();
    std::remove(DEFAULT_BOOK_NAME);
    const build_result b = build(pgn, max_ply);
    ASSERT_EQ(b.result, 1) << b.out;
    const std::vector<unsigned char> bytes = file_bytes(DEFAULT_BOOK_NAME);
    ASSERT_EQ(bytes.size(), 131072U);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xFF), 131072);
    EXPECT_EQ(book_build.book_positions, 0);
    EXPECT_NE(b.out.find("book contains 0 unique positions.\n"), std::string::npos);
    EXPECT_EQ(files_left(), std::vector<std::string>{DEFAULT_BOOK_NAME});
  }
}

// However the records are split into runs, and however often the same games
// are built, the book comes out byte for byte the same.
TEST_F(BookBuildTest, SameBytesOnEveryBuildAndWithAnyNumberOfRuns) {
  ASSERT_EQ(build_file(SMALL_PGN).result, 1);
  EXPECT_EQ(book_build.runs, 1);
  const std::vector<unsigned char> reference = file_bytes(DEFAULT_BOOK_NAME);
  ASSERT_GT(reference.size(), 131072U);

  struct run_case {
    int blocksize;
    int runs;  // made when sorting, before any merge pass
  };
  // 210 records: one run, a few, 149 (the most merged at once), 150 and 210
  // (merged in passes first).
  const run_case cases[] = {{DEFAULT_SORT_BLOCKSIZE, 1}, {100, 3}, {2, 105}, {1, 210}, {209, 2}, {210, 1}};
  for (const run_case& c : cases) {
    SCOPED_TRACE(c.blocksize);
    book_file.reset();
    sort_blocksize = c.blocksize;
    const build_result b = build_file(SMALL_PGN);
    ASSERT_EQ(b.result, 1) << b.out;
    EXPECT_NE(b.out.find("merging sorted files (" + std::to_string(c.runs) + ")"), std::string::npos) << b.out;
    EXPECT_LE(book_build.runs, MAX_MERGE_RUNS);
    EXPECT_EQ(book_build.book_positions, 202);
    EXPECT_TRUE(file_bytes(DEFAULT_BOOK_NAME) == reference);
    EXPECT_EQ(files_left(), std::vector<std::string>{DEFAULT_BOOK_NAME});
  }
  sort_blocksize = DEFAULT_SORT_BLOCKSIZE;
}

// 150 one-record runs: one more than a single merge takes.
TEST_F(BookBuildTest, OneRunMoreThanASingleMergeTakes) {
  // Knights out and back for 25 moves: 50 plies a game, the same positions
  // again and again, each time after the same position.
  auto knights = [](const char* out_white, const char* out_black, const char* back_white, const char* back_black) {
    std::string moves;
    for (int n = 1; n <= 25; ++n)
      moves += std::to_string(n) + ". " +
               (n % 2 == 1 ? std::string(out_white) + " " + out_black : std::string(back_white) + " " + back_black) +
               " ";
    return game("[Event \"knights\"]", moves + "*");
  };
  const std::string pgn =
      knights("Nf3", "Nf6", "Ng1", "Ng8") + knights("Nc3", "Nc6", "Nb1", "Nb8") + knights("Nf3", "Nc6", "Ng1", "Nb8");
  constexpr int every_ply = 50;
  ASSERT_EQ(build(pgn, every_ply).result, 1);
  ASSERT_EQ(book_build.total_moves, 150);
  ASSERT_EQ(book_build.errors, 0);
  ASSERT_EQ(book_build.discarded, 0);
  // Game 3's black knight comes home from the same position as game 2's.
  EXPECT_EQ(book_build.book_positions, 10);
  const std::vector<unsigned char> reference = file_bytes(DEFAULT_BOOK_NAME);
  book_file.reset();
  sort_blocksize = 1;
  const build_result b = build(pgn, every_ply);
  sort_blocksize = DEFAULT_SORT_BLOCKSIZE;
  ASSERT_EQ(b.result, 1) << b.out;
  EXPECT_NE(b.out.find("merging sorted files (150)"), std::string::npos);
  EXPECT_EQ(book_build.book_positions, 10);
  EXPECT_TRUE(file_bytes(DEFAULT_BOOK_NAME) == reference);
  EXPECT_EQ(files_left(), std::vector<std::string>{DEFAULT_BOOK_NAME});
  EXPECT_EQ(count_of("Nf3"), 26U);  // 13 times in each of two games
  EXPECT_EQ(count_of("Nf3 Nf6"), 13U);
  EXPECT_EQ(count_of("Nf3 Nf6 Ng1"), 12U);
  EXPECT_EQ(count_of("Nc3 Nc6 Nb1 Nb8"), 24U);
  EXPECT_EQ(count_of("Nf3 Nc6 Ng1 Nb8"), 24U);
  EXPECT_EQ(count_of("Nf3 Nc6"), 13U);
}

// A run file that cannot be made ends the build; what was there stays.
TEST_F(BookBuildTest, RunFileThatCannotBeMadeLeavesTheOldBook) {
  ASSERT_EQ(build(game("[Event \"old\"]", "1. e4 e5 2. Nf3 Nc6 *")).result, 1);
  book_file.reset();
  const std::vector<unsigned char> old_book = file_bytes(DEFAULT_BOOK_NAME);

  struct blocked_case {
    const char* directory;  // in the way of a file the build makes
    int blocksize;
  };
  const blocked_case cases[] = {{"sort.1", DEFAULT_SORT_BLOCKSIZE}, {"sort.3", 1}, {"sort.merge", 1}};
  for (const blocked_case& c : cases) {
    SCOPED_TRACE(c.directory);
    ASSERT_EQ(mkdir(c.directory, 0700), 0);
    sort_blocksize = c.blocksize;
    const build_result b = build_file(SMALL_PGN);
    sort_blocksize = DEFAULT_SORT_BLOCKSIZE;
    EXPECT_EQ(b.result, 0) << b.out;
    EXPECT_NE(b.out.find("ERROR.  unable to open sort output file\n"), std::string::npos) << b.out;
    EXPECT_EQ(b.out.find("parsed 210 moves."), std::string::npos) << b.out;
    EXPECT_TRUE(file_bytes(DEFAULT_BOOK_NAME) == old_book);
    // The old book is open again, and nothing but it and the obstacle is left.
    EXPECT_TRUE(book_file);
    EXPECT_EQ(bookstat.size, static_cast<std::int64_t>(old_book.size()));
    std::vector<std::string> left = files_left();
    left.erase(std::remove(left.begin(), left.end(), c.directory), left.end());
    EXPECT_EQ(left, std::vector<std::string>{DEFAULT_BOOK_NAME});
    book_file.reset();
    rmdir(c.directory);
  }
}

// What is no part of the main line never reaches the move reader.
TEST_F(BookBuildTest, CommentsVariationsGlyphsAndEscapesAreSkipped) {
  const std::string pgn =
      "% an escape line 1. d4 d5\n"
      "[Event \"Open (rapid); round {1}\"]\n"
      "[Result \"1-0\"]\n"
      "\n"
      "{A comment before the moves: 1. c4 c5\n"
      "[pgndiagram] across lines} 1. e4 {short} e5 (1... c5 2. Nf3 (2. Nc3 {deep} Nc6) d6)\n"
      "2. Nf3 $1 ; the rest of this line is a comment: 2... d5\n"
      "2... Nc6{glued}3. Bb5(3. Bc4 Bc5)a6 $14 4. Ba4 ; 4... b5\n"
      "% 4... d6 in an escape line\n"
      "4... Nf6 1-0\n";
  const build_result b = build(pgn);
  ASSERT_EQ(b.result, 1) << b.out;
  EXPECT_EQ(book_build.errors, 0) << b.out;
  EXPECT_EQ(book_build.total_moves, 8);
  EXPECT_EQ(book_build.book_positions, 8);
  EXPECT_EQ(count_of("e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6"), 1U);
  EXPECT_EQ(flags_of("e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6"), static_cast<std::uint32_t>(BOOK_WHITE_WON));
  EXPECT_EQ(flags_of("e4 e5 Nf3"), static_cast<std::uint32_t>(BOOK_WHITE_WON));  // no "!" from $1
  for (const char* absent : {"d4", "c4", "e4 c5", "e4 c5 Nc3", "e4 e5 Nf3 d5", "e4 e5 Nf3 Nc6 Bc4",
                             "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 b5", "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 d6"})
    EXPECT_EQ(count_of(absent), 0U) << absent;
}

// A game from a set-up position is skipped whole and counted.
TEST_F(BookBuildTest, SetUpGamesAreSkippedAndCounted) {
  const std::string fen = "[FEN \"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\"]";
  const std::string pgn = game("[Event \"1\"]\n[SetUp \"1\"]\n" + fen, "1... Nf6 2. Nc3 *") +
                          game("[Event \"2\"]\n" + fen, "1... Nc6 2. Nf3 *") +  // FEN without SetUp
                          game("[Event \"3\"]\n[SetUp \"1\"]", "1. Nf3 Nf6 *") +
                          game("[Event \"4\"]\n[SetUp \"0\"]", "1. d4 d5 *") + game("[Event \"5\"]", "1. Nc3 Nc6 *");
  const build_result b = build(pgn);
  ASSERT_EQ(b.result, 1) << b.out;
  EXPECT_EQ(book_build.setup_games, 3);
  EXPECT_EQ(book_build.errors, 0) << b.out;
  EXPECT_EQ(book_build.total_moves, 4);
  EXPECT_NE(b.out.find("skipped 3 games that start from a set-up position.\n"), std::string::npos);
  for (const char* present : {"d4", "d4 d5", "Nc3", "Nc3 Nc6"}) EXPECT_EQ(count_of(present), 1U) << present;
  for (const char* absent : {"Nf3", "Nf3 Nf6", "Nc3 Nf6", "e4 Nf6", "e4 Nc6"})
    EXPECT_EQ(count_of(absent), 0U) << absent;
}

// However the move numbers and castling are written, the book is the same.
TEST_F(BookBuildTest, MoveNumberAndCastlingSpellingsGiveTheSameBook) {
  const std::string tags = "[Event \"x\"]\n[Result \"1/2-1/2\"]";
  const std::string reference_moves = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. d4 d6 1/2-1/2";
  ASSERT_EQ(build(game(tags, reference_moves)).result, 1);
  const std::vector<unsigned char> reference = file_bytes(DEFAULT_BOOK_NAME);
  EXPECT_EQ(book_build.total_moves, 12);
  const std::string long_reference = "1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. O-O-O O-O-O 6. e3 e6 1/2-1/2";
  book_file.reset();
  ASSERT_EQ(build(game(tags, long_reference)).result, 1);
  const std::vector<unsigned char> long_book = file_bytes(DEFAULT_BOOK_NAME);
  EXPECT_EQ(book_build.total_moves, 12);
  EXPECT_EQ(count_of("d4 d5 Nc3 Nc6 Bf4 Bf5 Qd2 Qd7 O-O-O O-O-O"), 1U);

  const std::pair<const char*, bool> spellings[] = {
      {"1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 6.d4 d6 1/2-1/2", false},
      {"1.e4 1...e5 2.Nf3 2...Nc6 3.Bb5 3...a6 4.Ba4 4...Nf6 5.0-0 5...Be7 6.d4 6...d6 1/2-1/2", false},
      {"1. e4 1... e5 2. Nf3 2... Nc6 3. Bb5 3... a6 4. Ba4 4... Nf6 5. 0-0 5... Be7 6. d4 6... d6 1/2", false},
      {"1.d4 d5 2.Nc3 Nc6 3.Bf4 Bf5 4.Qd2 Qd7 5.0-0-0 0-0-0 6.e3 e6 1/2-1/2", true},
      {"1.d4 d5 2.Nc3 Nc6 3.Bf4 Bf5 4.Qd2 Qd7 5.O-O-O 5...0-0-0 6.e3 6...e6 1/2-1/2", true},
  };
  for (const auto& [moves, queenside] : spellings) {
    SCOPED_TRACE(moves);
    book_file.reset();
    const build_result b = build(game(tags, moves));
    ASSERT_EQ(b.result, 1) << b.out;
    EXPECT_EQ(book_build.errors, 0) << b.out;
    EXPECT_EQ(book_build.total_moves, 12);
    EXPECT_TRUE(file_bytes(DEFAULT_BOOK_NAME) == (queenside ? long_book : reference));
  }
}

// Old collections mark en passant captures; the capture is the same move.
TEST_F(BookBuildTest, EnPassantMarksAreReadAsTheCapture) {
  const std::string tags = "[Event \"x\"]\n[Result \"1-0\"]";
  ASSERT_EQ(build(game(tags, "1. e4 Nf6 2. e5 d5 3. exd6 Qxd6 1-0")).result, 1);
  const std::vector<unsigned char> reference = file_bytes(DEFAULT_BOOK_NAME);
  EXPECT_EQ(count_of("e4 Nf6 e5 d5 exd6 Qxd6"), 1U);
  for (const char* moves : {"1. e4 Nf6 2. e5 d5 3. exd6ep Qxd6 1-0", "1. e4 Nf6 2. e5 d5 3. exd6e.p. Qxd6 1-0",
                            "1. e4 Nf6 2. e5 d5 3. exd6 e.p. Qxd6 1-0", "1. e4 Nf6 2. e5 d5 3. exd6 ep Qxd6 1-0",
                            "1.e4 Nf6 2.e5 d5 3.exd6ep? Qxd6 1-0"}) {
    SCOPED_TRACE(moves);
    book_file.reset();
    const build_result b = build(game(tags, moves));
    ASSERT_EQ(b.result, 1);
    EXPECT_EQ(book_build.errors, 0) << b.out;
    EXPECT_EQ(book_build.total_moves, 6);
    if (std::string(moves).find('?') == std::string::npos) {
      EXPECT_TRUE(file_bytes(DEFAULT_BOOK_NAME) == reference);
    }
  }
  EXPECT_EQ(flags_of("e4 Nf6 e5 d5 exd6"), static_cast<std::uint32_t>(BOOK_MISTAKE | BOOK_WHITE_WON));
}

// Games typed in: a title prompt, then one prompt per move (and per tag).
TEST_F(BookBuildTest, TypedGamesArePromptedMoveByMove) {
  const build_result b = build("[Event \"typed\"]\ne4 e5\nNf3\nend\n1. d4\n", DEFAULT_BOOK_MAX_PLY, true);
  ASSERT_EQ(b.result, 1) << b.out;
  EXPECT_EQ(b.out.rfind("parsing pgn move file (1000 moves/dot)\n"
                        "enter book text, first line must be [title information],\n"
                        "type \"end\" to exit.\n"
                        "title(1): WhitePieces(1): BlackPieces(1): WhitePieces(2): BlackPieces(2): \nsorting 3 moves",
                        0),
            0U)
      << b.out;
  EXPECT_EQ(book_build.total_moves, 3);
  EXPECT_EQ(count_of("e4 e5 Nf3"), 1U);
  EXPECT_EQ(count_of("d4"), 0U);  // after "end"
}

// The games were replayed on the engine's board: afterwards the game starts
// afresh from the initial position.
TEST_F(BookBuildTest, GameRecordStartsAfreshAfterABuild) {
  const position_hash_t initial = brd.move_flags[0].hash;
  move_t m{};
  ASSERT_EQ(read_move("d4", m), 1);
  ASSERT_EQ(make_root_move(the_game, m), 1);
  ASSERT_EQ(the_game->current_move, 1U);
  ASSERT_EQ(build(game("[Event \"x\"]", "1. e4 e5 2. Nf3")).result, 1);
  EXPECT_EQ(the_game->current_move, 0U);
  EXPECT_EQ(brd.turn, static_cast<unsigned>(WHITE));
  EXPECT_EQ(brd.move_flags[0].hash, initial);
  // And the position is the initial one: 1. e4 is legal again and in the book.
  ASSERT_EQ(read_move("e4", m), 1);
  std::srand(3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(book(), 1);
  testing::internal::GetCapturedStdout();
}

// A build that read no game leaves the book that is there as it was (and open
// again): an empty input must not wipe a full book.
TEST_F(BookBuildTest, BuildThatReadNoGameKeepsTheBook) {
  ASSERT_EQ(build(game("[Event \"old\"]", "1. e4 e5 2. Nf3 Nc6 *")).result, 1);
  book_file.reset();
  const std::vector<unsigned char> old_book = file_bytes(DEFAULT_BOOK_NAME);
  ASSERT_GT(old_book.size(), 131072U);
  const char* const inputs[] = {
      "",                                      // the end of input at once
      "end\n",                                 // typed "end" at once
      "no tags, no games\n",                   // words, but no game
      "[Event \"x\"]\n[Result \"*\"]\n\n*\n",  // tags only
      "[Event \"x\"]\n\n1. Ke2 e5 *\n",        // its first move is illegal
  };
  for (const char* pgn : inputs) {
    for (const bool interactive : {false, true}) {
      SCOPED_TRACE(std::string(pgn) + (interactive ? " typed" : ""));
      book_file.reset();
      const build_result b = build(pgn, DEFAULT_BOOK_MAX_PLY, interactive);
      EXPECT_EQ(b.result, 0) << b.out;
      EXPECT_NE(b.out.find("\nbook not built: no game was read; book.bin left as it was.\n"), std::string::npos)
          << b.out;
      EXPECT_TRUE(file_bytes(DEFAULT_BOOK_NAME) == old_book);
      EXPECT_TRUE(book_file);
      EXPECT_EQ(bookstat.size, static_cast<std::int64_t>(old_book.size()));
      EXPECT_EQ(files_left(), std::vector<std::string>{DEFAULT_BOOK_NAME});
    }
  }
}

// When book.bin cannot be created the build is reported and given up before
// anything is touched: the game goes on, and the book that was open (whatever
// its name) is open again.
TEST_F(BookBuildTest, UncreatableBookLeavesTheGameAndTheOpenBook) {
  ASSERT_EQ(build(game("[Event \"old\"]", "1. e4 e5 *")).result, 1);
  book_file.reset();
  ASSERT_EQ(std::rename(DEFAULT_BOOK_NAME, "mine.bin"), 0);
  const std::vector<unsigned char> mine = file_bytes("mine.bin");
  ASSERT_EQ(book_open("mine.bin", book_file), 1);
  // The build writes book.bin under a working name first: a directory of that
  // name stops it, whoever runs the test.
  ASSERT_EQ(mkdir("book.bin.tmp", 0700), 0);

  move_t m{};
  ASSERT_EQ(read_move("d4", m), 1);
  ASSERT_EQ(make_root_move(the_game, m), 1);
  const position_hash_t position = brd.move_flags[0].hash;
  const unsigned played = the_game->current_move;

  std::FILE* in = std::tmpfile();
  ASSERT_NE(in, nullptr);
  std::fputs(game("[Event \"new\"]", "1. c4 c5 *").c_str(), in);
  std::rewind(in);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int r = book_create(in, false, DEFAULT_BOOK_NAME, DEFAULT_BOOK_MAX_PLY);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  std::fclose(in);

  EXPECT_EQ(r, 0);
  EXPECT_EQ(err, "book_up: could not open (wb+) book.bin.\n\n");
  EXPECT_EQ(out, "book not built: the book file could not be created; book.bin left as it was.\n");
  EXPECT_TRUE(brd.move_flags[0].hash == position);
  EXPECT_EQ(the_game->current_move, played);
  EXPECT_EQ(brd.turn, BLACK);
  EXPECT_TRUE(book_file);
  EXPECT_EQ(std::string(bookstat.name), "mine.bin");
  EXPECT_EQ(bookstat.size, static_cast<std::int64_t>(mine.size()));
  EXPECT_FALSE(std::filesystem::exists(DEFAULT_BOOK_NAME));
  EXPECT_TRUE(file_bytes("mine.bin") == mine);
  rmdir("book.bin.tmp");
}

// The tags after an illegal word are read as tags, also when the next game's
// first tag is its result: that game gets its own result and player marks,
// nothing of the broken game's.
TEST_F(BookBuildTest, TagsAfterAnIllegalWordAreRead) {
  struct tags_case {
    const char* tags;  // of the game after the broken one
    std::uint32_t white_move, black_move;
  };
  const tags_case cases[] = {
      {"[Result \"0-1\"]", BOOK_BLACK_WON, BOOK_BLACK_WON},
      {"[Result \"1/2-1/2\"]\n[Event \"2\"]", BOOK_DRAWN, BOOK_DRAWN},
      {"[White \"Dravnik, Ivo\"]\n[Result \"0-1\"]", BOOK_BLACK_WON | BOOK_PLAYER_MARK, BOOK_BLACK_WON},
      {"[Black \"Dravnik, Ivo\"]", 0, BOOK_PLAYER_MARK},
  };
  for (const tags_case& c : cases) {
    SCOPED_TRACE(c.tags);
    book_file.reset();
    const std::string pgn =
        game("[Event \"1\"]\n[Black \"Dravnik, Ivo\"]\n[Result \"1-0\"]", "1. e4 e5 2. Ke3 Nc6 1-0") +
        game(c.tags, "1. c4 c5 *");
    const build_result b = build(pgn);
    ASSERT_EQ(b.result, 1) << b.out;
    EXPECT_EQ(book_build.errors, 1);
    EXPECT_EQ(flags_of("e4 e5"), static_cast<std::uint32_t>(BOOK_WHITE_WON | BOOK_PLAYER_MARK));
    EXPECT_EQ(flags_of("c4"), c.white_move);
    EXPECT_EQ(flags_of("c4 c5"), c.black_move);
  }
}

// A word longer than the buffer is reported also when what was kept of it
// still reads as a move (which is then recorded).
TEST_F(BookBuildTest, CutWordThatReadsAsAMoveIsReported) {
  const std::string marks(40, '!');
  const std::string kept = "Nf3" + marks.substr(0, BOOK_WORD_SIZE - 4);
  const std::string users = "Nf3/" + std::string(40, '1');
  const std::pair<std::string, std::string> cases[] = {
      {"2. Nf3" + marks, kept},
      {"2." + users, "2." + users.substr(0, BOOK_WORD_SIZE - 3)},
  };
  for (const auto& [word, shown] : cases) {
    SCOPED_TRACE(word);
    book_file.reset();
    const build_result b = build(game("[Event \"x\"]", "1. e4 e5 " + word + " Nc6 *"));
    ASSERT_EQ(b.result, 1) << b.out;
    EXPECT_NE(b.out.find("word longer than 29 characters cut: " + shown + "\n"), std::string::npos) << b.out;
    EXPECT_EQ(book_build.errors, 0);
    EXPECT_EQ(count_of("e4 e5 Nf3 Nc6"), 1U);
  }
}
