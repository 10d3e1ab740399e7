#include "interface/uci.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "../board/board_fixture.h"
#include "board/data.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "eval/network.h"
#include "eval/network_builtin.h"
#include "interface/chessio.h"
#include "interface/commands.h"
#include "interface/main.h"
#include "search/mstimer.h"
#include "search/search.h"
#include "search/thread_state.h"
#include "search/threads.h"
#include "search/transref.h"

namespace {

// Writes a book of our format without positions to fd; the bytes written.
long write_empty_book(int fd) {
  // An index filled with 0xFF has no cluster in use, so these bytes alone make a complete book.
  // Callers compare the returned count with BOOK_INDEX_BYTES, which catches a short write as well
  // as the -1 of a failed one.
  const std::vector<unsigned char> index(static_cast<std::size_t>(BOOK_INDEX_BYTES), 0xFF);
  return static_cast<long>(::write(fd, index.data(), index.size()));
}

// The protocol's output caught in a temporary file.
class caught_output {
 public:
  // From here until the destructor runs, everything written to uci_out lands in this file.
  caught_output() : file_(std::tmpfile()) { uci_out = file_; }
  // uci_out goes back to stdout before the file is closed, so it never points at a closed stream.
  ~caught_output() {
    uci_out = stdout;
    std::fclose(file_);
  }
  // A copy would close the same FILE a second time.
  caught_output(const caught_output&) = delete;
  caught_output& operator=(const caught_output&) = delete;

  // What was written since the last call.
  std::string take() {
    // C wants a flush or a seek between writing and reading on one stream. The way back to writing
    // needs neither, because the loop below reads up to the end of the file, and new output is
    // appended there.
    std::fflush(file_);
    std::string out;
    std::fseek(file_, read_at_, SEEK_SET);
    for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) out.push_back(static_cast<char>(c));
    read_at_ = std::ftell(file_);
    return out;
  }

 private:
  std::FILE* file_;
  // Offset of the first byte not yet returned by take().
  long read_at_ = 0;
};

void start_position() {
  board_test::init_engine();
  ASSERT_EQ(setup_board(nullptr), 1);
  uci_position = uci_position_tag{};
  srch->global_search_state = IDLING;
}

// The promotion piece sits from bit 8 upwards in the third field, which is where move_promotion
// finds it; the key stays 0.
move_t mv(int from, int to, int special = SPECIAL_NONE, int promo = 0) {
  return move_t{make_from_to(from, to), special, promo << 8, 0};
}

}  // namespace

// Plies are rounded up to whole moves for the mating side: 29997 is 3 plies from mate, so 2 moves.
// For the mated side the number is negative: -29998 is 2 plies, so -1, and -30000 is mate on the
// board, so 0.
TEST(UciNumbers, MateDistanceInMoves) {
  struct mate_case {
    int score;
    int moves;
  };
  // A side mated at ply p scores p - 30000; the mating side sees 30000 - p.
  constexpr mate_case cases[] = {{29999, 1},  {29997, 2},   {29995, 3},   {29801, 100},
                                 {-30000, 0}, {-29998, -1}, {-29996, -2}, {-29802, -99}};
  for (const mate_case& c : cases) EXPECT_EQ(uci_mate_moves(c.score), c.moves) << c.score;
}

TEST(UciNumbers, HashMegabytesAndTableSizes) {
  struct hash_case {
    int megabytes;
    int key_bits;
  };
  // 20-byte entries: the largest table of 2^bits entries within the megabytes,
  // from 2^15 to 2^30 (20 GB): a size between two powers of two gets the smaller.
  constexpr hash_case cases[] = {{1, 15},     {2, 16},     {5, 18},     {6, 18},     {9, 18},    {10, 19},
                                 {16, 19},    {20, 20},    {40, 21},    {80, 22},    {159, 22},  {160, 23},
                                 {256, 23},   {319, 23},   {320, 24},   {1024, 25},  {4096, 27}, {8192, 28},
                                 {20479, 29}, {20480, 30}, {32768, 30}, {100000, 30}};
  for (const hash_case& c : cases) EXPECT_EQ(uci_hash_key_bits(c.megabytes), c.key_bits) << c.megabytes;
  EXPECT_EQ(UCI_HASH_MAX_MB, 32768);
  EXPECT_EQ(uci_hash_megabytes(18), 5);
  EXPECT_EQ(uci_hash_megabytes(23), 160);
  EXPECT_EQ(uci_hash_megabytes(30), 20480);
  EXPECT_EQ(uci_hash_megabytes(15), UCI_HASH_MIN_MB);
  // What is announced for a table leads back to that table.
  for (int bits = 15; bits <= TT_MAX_BITS; ++bits) EXPECT_EQ(uci_hash_key_bits(uci_hash_megabytes(bits)), bits) << bits;
}

TEST(UciText, MovesInCoordinates) {
  // Room for two squares, a promotion letter and the null.
  char buf[6];
  EXPECT_STREQ(uci_move_text(mv(0x14, 0x34, SPECIAL_DOUBLE_PUSH), buf), "e2e4");
  EXPECT_STREQ(uci_move_text(mv(0x64, 0x74, SPECIAL_PROMOTION, QUEEN), buf), "e7e8q");
  EXPECT_STREQ(uci_move_text(mv(0x10, 0x01, SPECIAL_PROMOTION, KNIGHT), buf), "a2b1n");
  EXPECT_STREQ(uci_move_text(mv(0x04, 0x06, SPECIAL_CASTLING), buf), "e1g1");
  EXPECT_STREQ(uci_move_text(mv(0x74, 0x72, SPECIAL_CASTLING), buf), "e8c8");
  EXPECT_STREQ(uci_move_text(move_t{}, buf), "0000");
}

// Blanks and a line end around the word do not matter, but its case does, and a longer word or a
// second word turns it down.
TEST(UciText, OnlyTheWordUciAloneChoosesTheMode) {
  for (const char* yes : {"uci\n", "uci", "  uci  \n", "uci \n"}) EXPECT_TRUE(uci_requested(yes)) << yes;
  for (const char* no : {"ucinewgame\n", "uci now\n", "xboard\n", "UCI\n", "\n", "", "u\n"})
    EXPECT_FALSE(uci_requested(no)) << no;
}

// A time that is not given stays at -1, which keeps it apart from a clock of 0, while movestogo
// and depth use 0. A word whose value is no number is reported and the reader goes on with the
// very next word: in "wtime btime 5" the btime still gets its 5, and in "movestogo x" the x is
// reported a second time as an unknown word. 3000000000 is a number too large for an int and is
// held at INT_MAX; the twenty nines do not count as a number.
TEST(UciGo, WordsAndValues) {
  caught_output out;
  struct go_case {
    const char* args;
    uci_go_tag expected;
    const char* replies;
  };
  const go_case cases[] = {
      {"wtime 60000 btime 30000 winc 1000 binc 500 movestogo 12",
       {60000, 30000, 1000, 500, -1, 12, 0, false, false},
       ""},
      {"movetime 250", {-1, -1, -1, -1, 250, 0, 0, false, false}, ""},
      {"depth 7 infinite", {-1, -1, -1, -1, -1, 0, 7, true, false}, ""},
      {"ponder wtime 1 btime 2", {1, 2, -1, -1, -1, 0, 0, false, true}, ""},
      {"", {}, ""},
      {"wtime -1 depth 0 movestogo x",
       {},
       "info string go: negative wtime ignored\ninfo string go: depth below 1 ignored\n"
       "info string go: movestogo needs a number; ignored\ninfo string go: unknown word x ignored\n"},
      {"wtime btime 5", {-1, 5, -1, -1, -1, 0, 0, false, false}, "info string go: wtime needs a number; ignored\n"},
      {"depth 99999999999999999999",
       {},
       "info string go: depth needs a number; ignored\n"
       "info string go: unknown word 99999999999999999999 ignored\n"},
      {"depth 3000000000", {-1, -1, -1, -1, -1, 0, INT_MAX, false, false}, ""},
  };
  for (const go_case& c : cases) {
    // A new object for each case, so a value read in the case before cannot stand in for a missing
    // one.
    uci_go_tag go;
    uci_read_go(c.args, go);
    EXPECT_EQ(go.wtime, c.expected.wtime) << c.args;
    EXPECT_EQ(go.btime, c.expected.btime) << c.args;
    EXPECT_EQ(go.winc, c.expected.winc) << c.args;
    EXPECT_EQ(go.binc, c.expected.binc) << c.args;
    EXPECT_EQ(go.movetime, c.expected.movetime) << c.args;
    EXPECT_EQ(go.movestogo, c.expected.movestogo) << c.args;
    EXPECT_EQ(go.depth, c.expected.depth) << c.args;
    EXPECT_EQ(go.infinite, c.expected.infinite) << c.args;
    EXPECT_EQ(go.ponder, c.expected.ponder) << c.args;
    EXPECT_EQ(out.take(), c.replies) << c.args;
  }
}

// A UCI clock gives the budget that the same clock gives in an xboard game.
TEST(UciGo, ClockBudgetAsInAnXboardGame) {
  start_position();
  struct clock_case {
    const char* go;
    unsigned side;
    const char* xboard[2];  // the same clock in xboard commands
  };
  const clock_case cases[] = {
      {"wtime 60000 btime 30000 winc 2000 binc 0", WHITE, {"level 0 1 2", "time 6000"}},
      {"wtime 60000 btime 30000 winc 2000 binc 0", BLACK, {"level 0 1 0", "time 3000"}},
      {"wtime 90000 btime 90000 movestogo 20", WHITE, {"level 20 2 0", "time 9000"}},
      {"wtime 60000 btime 60000 winc 500 binc 500", WHITE, {"level 0 1 0.5", "time 6000"}},
      {"wtime 10000 btime 10000 winc 100 binc 100", BLACK, {"level 0 0:10 0.1", "time 1000"}},
      {"wtime 1230 btime 5000 movestogo 3", WHITE, {"level 3 1 0", "time 123"}},
      {"movetime 2500 wtime 100000 btime 1000", WHITE, {"st 2.5", "time 10000"}},
  };
  for (const clock_case& c : cases) {
    brd.turn = c.side;
    srch->game_time = game_time_tag{};
    init_game_time();
    for (const char* line : c.xboard) ASSERT_EQ(do_command(read_command(line), line), 1) << line;
    allocate_time(0);
    const std::uint64_t xboard_budget = srch->game_time.time_allocated;

    srch->game_time = game_time_tag{};
    init_game_time();
    uci_go_tag go;
    uci_read_go(c.go, go);
    uci_set_clock(go);
    allocate_time(0);
    EXPECT_EQ(srch->game_time.time_allocated, xboard_budget) << c.go;
    EXPECT_NE(srch->game_time.kind, limit_kind_tag::OWN_TIME_PER_MOVE) << c.go;
  }
}

TEST(UciGo, LimitsWithoutAClock) {
  start_position();
  struct limit_case {
    const char* go;
    limit_kind_tag kind;
    int fixed_time;
  };
  // Depth, infinite and ponder alone are not ended by time; nothing at all is
  // the engine's own time per move.
  constexpr limit_case cases[] = {{"depth 5", limit_kind_tag::NO_LIMIT, 0},
                                  {"infinite", limit_kind_tag::NO_LIMIT, 0},
                                  {"ponder", limit_kind_tag::NO_LIMIT, 0},
                                  {"infinite wtime 100 btime 100", limit_kind_tag::NO_LIMIT, 0},
                                  {"movetime 5", limit_kind_tag::FIXED_TIME_PER_MOVE, 5},
                                  {"", limit_kind_tag::OWN_TIME_PER_MOVE, 0}};
  for (const limit_case& c : cases) {
    srch->game_time = game_time_tag{};
    init_game_time();
    uci_go_tag go;
    uci_read_go(c.go, go);
    uci_set_clock(go);
    EXPECT_EQ(srch->game_time.kind, c.kind) << c.go;
    EXPECT_EQ(srch->game_time.fixed_time, c.fixed_time) << c.go;
  }
  srch->game_time = game_time_tag{};
  init_game_time();
  uci_set_clock(uci_go_tag{});
  allocate_time(0);
  EXPECT_EQ(srch->game_time.time_allocated, 100U * DEFAULT_TIME_PER_MOVE);
}

// Nodes, mate and searchmoves are read; the moves are checked against the
// position when the search starts: illegal ones told and left out, a repeat
// counted once, none left meaning every move.
TEST(UciGo, NodesMateAndSearchmovesAreRead) {
  caught_output out;
  start_position();
  uci_go_tag go;
  uci_read_go("nodes 12345 mate 3 searchmoves e2e4 d2d4 e2e4 e7e5 g1f3 depth 4", go);
  EXPECT_EQ(go.nodes, 12345);
  EXPECT_EQ(go.mate, 3);
  EXPECT_EQ(go.depth, 4);
  EXPECT_TRUE(go.searchmoves_given);
  EXPECT_EQ(go.searchmoves_count, 4);
  EXPECT_EQ(out.take(), "");
  std::array<move_t, UCI_MAX_SEARCHMOVES> moves{};
  ASSERT_EQ(uci_root_moves(go, moves.data()), 3);
  EXPECT_EQ(out.take(), "info string go: searchmoves: e7e5 is not legal here; left out\n");
  EXPECT_EQ(moves[0].from_to, make_from_to(0x14, 0x34));
  EXPECT_EQ(moves[2].from_to, make_from_to(0x06, 0x25));

  uci_go_tag none;
  uci_read_go("searchmoves e7e5 movetime 100", none);
  EXPECT_EQ(none.movetime, 100);
  EXPECT_EQ(uci_root_moves(none, moves.data()), 0);
  EXPECT_EQ(out.take(),
            "info string go: searchmoves: e7e5 is not legal here; left out\n"
            "info string go: searchmoves: no legal move named; the search takes every move\n");

  // Nodes or mate alone are no clock: only they, the depth or "stop" end the search.
  for (const char* args : {"nodes 1000", "mate 2"}) {
    srch->game_time = game_time_tag{};
    init_game_time();
    uci_go_tag limited;
    uci_read_go(args, limited);
    uci_set_clock(limited);
    EXPECT_EQ(srch->game_time.kind, limit_kind_tag::NO_LIMIT) << args;
  }
}

// The book answers a search for a move on a clock; analysis asks for the
// engine's own view.
TEST(UciGo, AnalysisIsNeverAnsweredFromTheBook) {
  caught_output out;
  struct book_case {
    const char* args;
    bool asks_book;
  };
  // The book is asked when the line holds nothing but clock words, a movetime or no word at all.
  // One of depth, infinite, ponder, nodes, mate or searchmoves is enough to rule it out, even
  // beside a clock.
  constexpr book_case cases[] = {
      {"wtime 60000 btime 60000", true},
      {"wtime 60000 btime 60000 winc 100 binc 100 movestogo 5", true},
      {"movetime 500", true},
      {"", true},
      {"depth 10", false},
      {"infinite", false},
      {"ponder wtime 60000 btime 60000", false},
      {"nodes 1000", false},
      {"mate 3", false},
      {"searchmoves e2e4 d2d4", false},
      {"wtime 60000 btime 60000 depth 4", false},
      {"movetime 500 nodes 20000", false},
  };
  for (const book_case& c : cases) {
    uci_go_tag go;
    uci_read_go(c.args, go);
    EXPECT_EQ(uci_go_asks_book(go), c.asks_book) << c.args;
  }
  out.take();
}

TEST(UciPosition, MovesPlayedTakenBackAndRefused) {
  caught_output out;
  start_position();
  const position_hash_t start = brd.move_flags[0].hash;
  ASSERT_EQ(uci_set_position("startpos moves e2e4 e7e5 g1f3"), 1);
  EXPECT_EQ(brd.turn, BLACK);
  EXPECT_EQ(the_game->current_move, 3U);
  EXPECT_EQ(uci_position.count, 3);
  const position_hash_t after_three = brd.move_flags[0].hash;

  // One move less: taken back, not set up anew.
  ASSERT_EQ(uci_set_position("startpos moves e2e4 e7e5"), 1);
  EXPECT_EQ(brd.turn, WHITE);
  EXPECT_EQ(the_game->current_move, 2U);
  ASSERT_EQ(uci_set_position("startpos moves e2e4 e7e5 g1f3"), 1);
  EXPECT_EQ(brd.move_flags[0].hash, after_three);

  // Refused: the position, the game record and the GUI's position stay.
  for (const char* bad : {"startpos moves e2e4 e7e5 g1f3 e8g8", "startpos moves e2e4 e7e5 g1f4",
                          "startpos moves d2d4 d7d5 zz", "fen 8/8/8/8/8/8/8/8 w - - 0 1",
                          "fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2 e8e7 e2e1 e7e8 e1f1 e8e6 f1f8"}) {
    EXPECT_EQ(uci_set_position(bad), 0) << bad;
    EXPECT_EQ(brd.move_flags[0].hash, after_three) << bad;
    EXPECT_EQ(the_game->current_move, 3U) << bad;
    EXPECT_EQ(uci_position.count, 3) << bad;
    EXPECT_TRUE(uci_position.startpos) << bad;
    EXPECT_EQ(board_test::board_ok(), "") << bad;
  }
  EXPECT_NE(out.take().find("info string position: move 4 (e8g8) is not legal"), std::string::npos);

  // Another base: set up anew, and back.
  ASSERT_EQ(uci_set_position("fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1"), 1);
  EXPECT_FALSE(uci_position.startpos);
  EXPECT_EQ(the_game->current_move, 1U);
  EXPECT_EQ(board_test::board_ok(), "");
  ASSERT_EQ(uci_set_position("startpos"), 1);
  EXPECT_EQ(brd.move_flags[0].hash, start);
  EXPECT_EQ(the_game->current_move, 0U);
}

// A "go" after a refused "position" would answer for the position before it,
// and the GUI would take that move for the answer to its own.
TEST(UciPosition, GoAfterARefusedPositionSearchesNothing) {
  caught_output out;
  start_position();
  brd.gameopt.options &= ~OPT_BOOK;
  const std::string refused =
      "info string go: the last position was refused; no search until a position is set up\nbestmove 0000\n";
  for (const char* bad : {"fen 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",  // the side not to move in check
                          "fen 8/8/8/8/8/8/8/8 w - - 0 1",        // no king
                          "fen 4k3/8/8/8/8/8/8/4K3 w - e9 0 1",   // an e.p. square that is no square
                          "startpos moves e2e4 e7e5 e1e3", "startpos moves e2e4 zz", "fen", "nowhere"}) {
    ASSERT_EQ(uci_set_position("startpos moves e2e4"), 1) << bad;
    EXPECT_FALSE(uci_position_refused()) << bad;
    EXPECT_EQ(uci_set_position(bad), 0) << bad;
    EXPECT_TRUE(uci_position_refused()) << bad;
    out.take();
    // Until a position is set up, every go.
    for (int i = 0; i < 2; ++i) {
      uci_command("go depth 1");
      EXPECT_EQ(out.take(), refused) << bad;
    }
    EXPECT_EQ(the_game->current_move, 1U) << bad;
  }
  // A position set up, or a new game, ends it.
  ASSERT_EQ(uci_set_position("startpos moves e2e4"), 1);
  EXPECT_FALSE(uci_position_refused());
  // The move of the last line, which is the bestmove.
  auto best = [&out] {
    const std::string text = out.take();
    const std::size_t at = text.rfind("bestmove ");
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return "no bestmove in: " + text;
    return text.substr(at + 9, 4);
  };
  uci_command("go depth 1");
  EXPECT_EQ(best(), "b8c6");
  EXPECT_EQ(uci_set_position("fen 8/8/8/8/8/8/8/8 w - - 0 1"), 0);
  uci_command("ucinewgame");
  EXPECT_FALSE(uci_position_refused());
  out.take();
  uci_command("go depth 1");
  EXPECT_EQ(best(), "b1c3");
}

TEST(UciPosition, PromotionsNeedTheirPiece) {
  caught_output out;
  start_position();
  EXPECT_EQ(uci_set_position("fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8"), 0);
  EXPECT_EQ(uci_set_position("fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a6q"), 0);
  // The console's German letters are no UCI: d is no queen here.
  EXPECT_EQ(uci_set_position("fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8d"), 0);
  ASSERT_EQ(uci_set_position("fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8r"), 1);
  EXPECT_EQ(move_promotion(uci_position.moves[0]), ROOK);
  const plistentry_t* e = brd.BOARD[0x70];
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(entry_piece(*e), ROOK);
}

// Hash beyond the old 160 MB: the largest power of two within it; a table
// that cannot be had leaves the one there, and says so. A large table is
// cleared by giving its pages back: it reads as empty all the same.
TEST(UciOptions, LargeHashOrTheTableThere) {
  caught_output out;
  start_position();
  ASSERT_EQ(init_transref_table(TT_DEFAULT_BITS), 0);
  brd.gameopt.transref_size = TT_DEFAULT_BITS;
  const position_hash_t sig{0x12345678U, 0x9ABCDEF0U};
  auto stored = [&sig]() {
    std::int32_t ft = 0;
    int score = 0;
    int h = 0;
    int flag = 0;
    return tt_retrieve(sig, ft, score, h, flag) == 1 && ft == 0x1234 && score == 77;
  };

  EXPECT_EQ(uci_set_option("name Hash value 256"), 1);
  EXPECT_EQ(tt_sizemask + 1, 1U << 23);
  EXPECT_EQ(uci_set_option("name Hash value 512"), 1);
  EXPECT_EQ(tt_sizemask + 1, 1U << 24);
  EXPECT_EQ(brd.gameopt.transref_size, 24);
  EXPECT_EQ(out.take(), "");
  ASSERT_EQ(tt_store(sig, 0x1234, 77, 5, TT_EXACT), 2);
  EXPECT_TRUE(stored());
  EXPECT_EQ(uci_set_option("name Clear Hash"), 1);
  EXPECT_FALSE(stored());
  ASSERT_EQ(tt_store(sig, 0x1234, 77, 5, TT_EXACT), 2);

  // As if memory were short: tables of more than 400 MB fail.
  table_alloc_limit = std::size_t{400} << 20;
  for (const char* size : {"1024", "32768"}) {
    EXPECT_EQ(uci_set_option((std::string("name Hash value ") + size).c_str()), 0) << size;
    EXPECT_EQ(out.take(), std::string("info string Hash: no table of ") + size +
                              " megabytes could be allocated; the table stays at 320 megabytes\n");
    EXPECT_EQ(tt_sizemask + 1, 1U << 24);
    EXPECT_EQ(brd.gameopt.transref_size, 24);
    EXPECT_TRUE(stored()) << "the table there is kept, entries and all";
  }
  // A table beyond the machine's memory is not even tried.
  EXPECT_GE(table_memory_bytes(), std::uint64_t{1} << 20);
  table_alloc_limit = ~std::size_t{0};

  EXPECT_EQ(uci_set_option("name Hash value 5"), 1);
  EXPECT_EQ(tt_sizemask + 1, 1U << TT_DEFAULT_BITS);
  EXPECT_EQ(out.take(), "");
}

TEST(UciOptions, SetAndRefused) {
  caught_output out;
  start_position();
  ASSERT_EQ(init_transref_table(TT_DEFAULT_BITS), 0);
  brd.gameopt.transref_size = TT_DEFAULT_BITS;

  EXPECT_EQ(uci_set_option("name Hash value 16"), 1);
  EXPECT_EQ(brd.gameopt.transref_size, 19);
  EXPECT_EQ(tt_sizemask + 1, 1U << 19);
  EXPECT_EQ(uci_set_option("name Ponder value false"), 1);
  EXPECT_EQ(brd.gameopt.options & OPT_PONDER, 0);
  EXPECT_EQ(uci_set_option("name ponder value TRUE"), 1);
  EXPECT_NE(brd.gameopt.options & OPT_PONDER, 0);
  EXPECT_EQ(uci_set_option("name OwnBook value false"), 1);
  EXPECT_EQ(brd.gameopt.options & OPT_BOOK, 0);
  EXPECT_EQ(uci_set_option("name Clear Hash"), 1);
  EXPECT_EQ(out.take(), "");

  const int options = brd.gameopt.options;
  for (const char* bad : {"name Hash value 0", "name Hash value 32769", "name Hash value 1x", "name Hash",
                          "name Ponder value yes", "name Book File value /nonexistent/brim.bin", "name Book File",
                          "name Style value aggressive", "name", "value 3", ""}) {
    EXPECT_EQ(uci_set_option(bad), 0) << bad;
    EXPECT_EQ(brd.gameopt.options, options) << bad;
    EXPECT_EQ(brd.gameopt.transref_size, 19) << bad;
    EXPECT_FALSE(book_file) << bad;
    EXPECT_EQ(out.take().rfind("info string ", 0), 0U) << bad;
  }

  // A book without positions: an index of empty clusters.
  char path[] = "/tmp/brim-uci-book-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write_empty_book(fd), BOOK_INDEX_BYTES);
  close(fd);
  // The file alone leaves the book as OwnBook has it: the GUI shows that one.
  const std::string line = std::string("name Book File value ") + path;
  EXPECT_EQ(uci_set_option(line.c_str()), 1);
  EXPECT_TRUE(book_file);
  EXPECT_EQ(brd.gameopt.options & OPT_BOOK, 0);
  EXPECT_STREQ(bookstat.name, path);
  EXPECT_EQ(uci_set_option("name OwnBook value true"), 1);
  EXPECT_NE(brd.gameopt.options & OPT_BOOK, 0);
  EXPECT_EQ(uci_set_option(line.c_str()), 1);
  EXPECT_NE(brd.gameopt.options & OPT_BOOK, 0);
  book_file.reset();
  std::remove(path);
}

// "uci" announces every option once, as it stands now: the table size in use,
// pondering as set, the book as off (the GUI switches it on) and its file.
TEST(UciOptions, AnnouncedAsTheyStand) {
  caught_output out;
  start_position();
  ASSERT_EQ(init_transref_table(TT_DEFAULT_BITS), 0);
  book_file.reset();
  bookstat.name[0] = '\0';
  const std::string id =
      std::string("id name ") + ENGINE_NAME + " " + VERSION_TEXT + "\nid author the Brimvaldine developers\n";
  auto reply = [&id](const char* hash, const char* ponder, const std::string& book) {
    return id + "option name Hash type spin default " + hash + " min 1 max 32768\n" +
           "option name Threads type spin default 1 min 1 max " + std::to_string(max_search_threads()) + "\n" +
           "option name Ponder type check default " + ponder + "\n" + "option name OwnBook type check default false\n" +
           "option name Book File type string default " + book + "\n" +
           "option name MultiPV type spin default 1 min 1 max 32\n" + "option name Clear Hash type button\n" +
           "option name Search type combo default classic var classic var strong\n"
           "option name UCI_LimitStrength type check default false\n"
           "option name UCI_Elo type spin default 2000 min 600 max 2000\n"
           "option name Evaluation type combo default network var network var classic\n" +
           "option name EvalFile type string default " + std::string(builtin_network_bytes().name) + "\nuciok\n";
  };
  ASSERT_EQ(uci_set_option("name Ponder value true"), 1);
  uci_command("uci");
  EXPECT_EQ(out.take(), reply("5", "true", "book.bin"));

  char path[] = "/tmp/brim-uci-book-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write_empty_book(fd), BOOK_INDEX_BYTES);
  close(fd);
  const std::string book_line = std::string("name Book File value ") + path;
  for (const char* set :
       {"name Hash value 16", "name Ponder value false", "name OwnBook value true", book_line.c_str()}) {
    ASSERT_EQ(uci_set_option(set), 1) << set;
  }
  uci_command("uci");
  EXPECT_EQ(out.take(), reply("10", "false", path));
  brd.gameopt.options &= ~OPT_BOOK;
  book_file.reset();
  bookstat.name[0] = '\0';
  std::remove(path);
}

TEST(UciInfo, SearchLines) {
  caught_output out;
  start_position();
  brd.principal_variation[0].fill(move_t{});
  brd.principal_variation[0][0] = mv(0x14, 0x34, SPECIAL_DOUBLE_PUSH);
  brd.principal_variation[0][1] = mv(0x64, 0x44, SPECIAL_DOUBLE_PUSH);
  brd.gamestat.evals = 12345;
  srch->selective_depth = 9;
  const std::regex form(R"(info depth (\d+) seldepth (\d+) score (.*) nodes 12345 nps \d+ time \d+ pv e2e4 e7e5\n)");
  struct info_case {
    int depth;
    int what;
    int score;
    const char* seldepth;
    const char* score_text;
  };
  constexpr info_case cases[] = {{4, 1, 25, "9", "cp 25"},
                                 {4, 0, -31, "9", "cp -31"},
                                 {12, 1, 29999, "12", "mate 1"},
                                 {5, 2, 65, "9", "cp 65 lowerbound"},
                                 {5, 3, -15, "9", "cp -15 upperbound"},
                                 {6, 1, -29996, "9", "mate -2"}};
  for (const info_case& c : cases) {
    uci_post(c.depth, c.what, c.score);
    const std::string line = out.take();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    EXPECT_EQ(m[1], std::to_string(c.depth));
    EXPECT_EQ(m[2], c.seldepth);
    EXPECT_EQ(m[3], c.score_text);
  }
  // The line of an interrupted iteration is not sent.
  uci_post(7, 4, 0);
  EXPECT_EQ(out.take(), "");

  // In UCI mode the search's lines become info lines, whatever stream they name.
  uci_mode = true;
  fpost(stdout, 3, 1, 10, 0.5F);
  uci_mode = false;
  EXPECT_EQ(out.take().rfind("info depth 3 seldepth 9 score cp 10 nodes 12345 ", 0), 0U);
}

TEST(UciCommands, ReadyNewGameAndUnknownWords) {
  caught_output out;
  start_position();
  uci_command("isready");
  EXPECT_EQ(out.take(), "readyok\n");
  ASSERT_EQ(uci_set_position("startpos moves e2e4"), 1);
  uci_command("ucinewgame");
  EXPECT_EQ(out.take(), "");
  EXPECT_EQ(brd.turn, WHITE);
  EXPECT_EQ(the_game->current_move, 0U);
  EXPECT_EQ(uci_position.count, 0);
  uci_command("stop");  // no search: nothing to say
  uci_command("");
  EXPECT_EQ(out.take(), "");
  uci_command("ponderhit");
  uci_command("stats please");
  EXPECT_EQ(out.take(),
            "info string ponderhit ignored: no ponder search is running\n"
            "info string unknown command: stats\n");
}
