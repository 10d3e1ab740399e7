// The reset of the program-wide state that tests, fuzz targets and benchmarks
// start from: whatever ran before, the state is the one of a fresh start.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "../search/search_fixture.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/hash.h"
#include "board/helpers.h"
#include "board/init.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "book/build.h"
#include "eval/tables.h"
#include "eval/thread_state.h"
#include "interface/commands.h"
#include "interface/input.h"
#include "interface/main.h"
#include "interface/uci.h"
#include "log/logger.h"
#include "search/history.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/search.h"
#include "search/thread_state.h"
#include "search/transref.h"
#include "suites/test.h"

namespace {

// Given to reset_engine_state as the size of the transposition table in bits: the mask expected
// below is (1 << 16) - 1 = 65535.
constexpr int BITS = 16;
// Written out rather than computed here, so that a change in how the keys are made shows as a
// failure. START_SIGNATURE is compared with the hash of the start position, FIRST_KEY with the
// first entry of hash_array64.
const position_hash_t START_SIGNATURE{0xC7840360, 0x1AFCCEB9};
const position_hash_t FIRST_KEY{0x039B11BF, 0x4890D6A4};

// Generates the moves of the side to move from slot 0 and returns the one with these squares, or a
// zero move when there is none. The move is copied out before clear_move_list runs over the range,
// so the caller does not depend on the list.
move_t legal_move(int from, int to) {
  const int end = generate_moves(brd.turn, 0);
  const int i = find_move(make_from_to(from, to), 0, end);
  move_t m = i >= 0 ? brd.move_array[static_cast<std::size_t>(i)] : move_t{};
  clear_move_list(0, end);
  return m;
}

struct reset_case {
  const char* what;
  std::function<void()> spoil;         // leaves something as a test or an input could
  std::function<void()> expect_fresh;  // after the reset
};

// Each piece of state spoiled on its own, so that a piece the reset forgets
// shows by its name.
TEST(EngineReset, EveryPieceOfStateIsBackAsAtAFreshStart) {
  const reset_case cases[] = {
      {"options",
       [] {
         brd.gameopt.maxdepth = 3;
         brd.gameopt.options = OPT_XBOARD | OPT_FORCE;
         brd.gameopt.test = 5;
         brd.gameopt.transref_size = 12;
       },
       [] {
         EXPECT_EQ(brd.gameopt.maxdepth, 35);
         EXPECT_EQ(brd.gameopt.options, OPT_DEFAULT);
         EXPECT_EQ(brd.gameopt.test, 0);
         EXPECT_EQ(brd.gameopt.transref_size, BITS);
       }},
      {"book settings and book",
       [] {
         book_random = 0;
         book_accept_mask = -1;
         show_book = 0;
         sort_blocksize = 64;
         // A real open stream, so that the reset has something to let go of.
         book_file.reset(std::tmpfile());
         bookstat.size = 99;
       },
       [] {
         EXPECT_EQ(book_random, 5);
         EXPECT_EQ(book_accept_mask, -228);
         EXPECT_EQ(show_book, 1);
         EXPECT_EQ(sort_blocksize, DEFAULT_SORT_BLOCKSIZE);
         EXPECT_FALSE(book_file);
         EXPECT_EQ(bookstat.size, -1);
       }},
      {"keys", [] { hash_array64[0][0][0] = position_hash_t{}; }, [] { EXPECT_EQ(hash_array64[0][0][0], FIRST_KEY); }},
      {"transposition table",
       [] {
         // The store has to succeed, or the miss expected after the reset would prove nothing.
         ASSERT_EQ(tt_store(START_SIGNATURE, make_from_to(0x14, 0x34), 17, 5, TT_EXACT), 2);
         table_alloc_limit = 1;
       },
       [] {
         std::int32_t from_to = 0;
         int score = 0, height = 0, flag = 0;
         EXPECT_EQ(tt_retrieve(START_SIGNATURE, from_to, score, height, flag), 0);
         EXPECT_EQ(tt_sizemask, (1U << BITS) - 1);
         EXPECT_EQ(table_alloc_limit, ~std::size_t{0});
       }},
      {"a table of another size", [] { ASSERT_EQ(init_transref_table(12), 0); },
       [] { EXPECT_EQ(tt_sizemask, (1U << BITS) - 1); }},
      {"pawn table", [] { ph_store(brd.move_flags[0].phash, 123, 0); },
       [] {
         std::uint32_t score = 1, wp = 1;
         EXPECT_EQ(ph_retrieve(brd.move_flags[0].phash, score, wp), 0);
         // The mask is one less than the number of entries.
         EXPECT_EQ(evs->ph_sizemask + 1, PH_DEFAULT_ENTRIES);
       }},
      {"search state",
       [] {
         srch->Killer[3][1] = killer_struct_tag{0x1234, 7};
         brd.principal_variation[0][0] = move_t{make_from_to(0x14, 0x34), 0, 0, 0};
         brd.principal_variation[2][1] = move_t{make_from_to(0x14, 0x34), 0, 0, 0};
         iterate_stats = iterate_stats_tag{1, -30000};
         iterations_completed = 4;
         srch->selective_depth = 9;
         srch->last_ply_null = 1;
         const move_t only{make_from_to(0x14, 0x34), 0, 0, 0};
         // With e2e4 as the one root move allowed, d2d4 (0x13 to 0x33) would be excluded;
         // expect_fresh asks for that move to see that the restriction is gone.
         restrict_root_moves(&only, 1);
         game_phase = ENDGAME;
         brd.move_array_overflow = true;
       },
       [] {
         EXPECT_EQ(srch->Killer[3][1].from_to, 0);
         EXPECT_EQ(srch->Killer[3][1].use_count, 0);
         EXPECT_EQ(brd.principal_variation[0][0].from_to, 0);
         EXPECT_EQ(brd.principal_variation[2][1].from_to, 0);
         EXPECT_EQ(iterate_stats.max_depth_reached, 0);
         EXPECT_EQ(iterate_stats.reason, 0);
         EXPECT_EQ(iterations_completed, 0);
         EXPECT_EQ(srch->selective_depth, 0U);
         EXPECT_EQ(srch->last_ply_null, 0);
         EXPECT_FALSE(root_move_excluded(move_t{make_from_to(0x13, 0x33), 0, 0, 0}));
         EXPECT_EQ(game_phase, MIDDLEGAME);
         EXPECT_FALSE(brd.move_array_overflow);
       }},
      {"clock",
       [] {
         srch->game_time.time_per_move = 7;
         srch->game_time.kind = limit_kind_tag::GAME_CLOCK;
         srch->game_time.fixed_time = 30;
         srch->game_time.left = 12;
         time_check_interval = 64;
         // Charged half a second for a reply sent at once: the interface's lag.
         clock_reported(60000);
         reply_sent();
         clock_reported(59500);
         // The clock fell by 500 ms between the two reports; a bound of 400 leaves room for the
         // time that really passes between the calls.
         ASSERT_GT(interface_lag(), 400);
       },
       [] {
         EXPECT_EQ(srch->game_time.time_per_move, DEFAULT_TIME_PER_MOVE);
         EXPECT_EQ(srch->game_time.kind, limit_kind_tag::OWN_TIME_PER_MOVE);
         EXPECT_EQ(srch->game_time.fixed_time, 0);
         EXPECT_EQ(srch->game_time.left, 300000);
         EXPECT_EQ(time_check_interval, TIME_CHECK_INTERVAL);
         EXPECT_EQ(interface_lag(), 0);
       }},
      {"activity and input",
       [] {
         srch->global_search_state = PONDERING;
         saved_command = CMD_QUIT;
         user_move = move_t{make_from_to(0x14, 0x34), 0, 0, 0};
         ponder_move = user_move;
         srch->abort_search = 1;
         input_pending = 3;
         command_error_reason = REASON_NOT_NOW;
         ignore_end_of_input = true;
         ponder_reply_text = true;
         thinking_input_ended = true;
         static_inbuf[0] = 'x';
         uci_position.startpos = false;
         uci_position.count = 3;
       },
       [] {
         EXPECT_EQ(srch->global_search_state, IDLING);
         EXPECT_EQ(saved_command, 0);
         EXPECT_EQ(user_move.from_to, 0);
         EXPECT_EQ(ponder_move.from_to, 0);
         EXPECT_EQ(srch->abort_search, 0);
         EXPECT_EQ(input_pending, 0);
         EXPECT_EQ(command_error_reason, 0);
         EXPECT_FALSE(ignore_end_of_input);
         EXPECT_FALSE(ponder_reply_text);
         EXPECT_FALSE(thinking_input_ended);
         EXPECT_EQ(static_inbuf[0], '\0');
         EXPECT_TRUE(uci_position.startpos);
         EXPECT_EQ(uci_position.count, 0);
       }},
      {"test-suite counters",
       [] {
         test_stat.pos = 4;
         fixed_leaf_count = 9;
         bogo_cnt = 9;
       },
       [] {
         EXPECT_EQ(test_stat.pos, 0);
         EXPECT_EQ(fixed_leaf_count, 0U);
         EXPECT_EQ(bogo_cnt, 0U);
       }},
      {"position and game",
       [] {
         // A move is played into the_game first and another position is set up after it, with
         // Black to move, so that the hash, the side to move and the start text all have something
         // to come back from.
         move_t e4 = legal_move(0x14, 0x34);
         ASSERT_EQ(make_root_move(the_game, e4), 1);
         std::string fen = "4k3/8/8/8/8/8/8/4K2R b K - 0 1";
         ASSERT_EQ(setup_board(fen.data()), 1);
       },
       [] {
         EXPECT_EQ(brd.move_flags[0].hash, START_SIGNATURE);
         EXPECT_EQ(brd.turn, WHITE);
         EXPECT_EQ(computer_color, BLACK);
         EXPECT_EQ(brd.current_ply, 0U);
         EXPECT_EQ(the_game->current_move, 0U);
         EXPECT_STREQ(game_start_text(), START_POSITION_EPD);
         // A result of 1 is the pass; the text left in why goes into the failure message.
         std::string why;
         EXPECT_EQ(check_game(&why), 1) << why;
       }},
  };
  for (const reset_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row runs between two resets: this one clears away what an earlier row or test left,
    // the one after spoil is under test.
    ASSERT_EQ(reset_engine_state(BITS), 0);
    // An ASSERT that fails inside spoil leaves only the lambda, so expect_fresh still runs; the
    // trace puts the row's name on the messages of both.
    c.spoil();
    ASSERT_EQ(reset_engine_state(BITS), 0);
    c.expect_fresh();
  }
}

// A log opened elsewhere (a test that ran in a directory of its own) is not
// where the next messages go: as at a fresh start, the log opens in the
// working directory at its first message.
TEST(EngineReset, TheLogOpensAgainInTheWorkingDirectory) {
  // Kept because the working directory belongs to the whole process, so tests that run after this
  // one would see the change.
  const std::filesystem::path home = std::filesystem::current_path();
  char first[] = "/tmp/brim-reset-a-XXXXXX";
  char second[] = "/tmp/brim-reset-b-XXXXXX";
  ASSERT_NE(mkdtemp(first), nullptr);
  ASSERT_NE(mkdtemp(second), nullptr);
  std::filesystem::current_path(first);
  // The first message opens the log in this directory. If the reset left it open, the message sent
  // after the change of directory would still go here.
  log_msg("in the first directory\n");
  std::filesystem::current_path(second);
  ASSERT_EQ(reset_engine_state(BITS), 0);
  log_msg("after the reset\n");
  std::ifstream in(std::string(second) + "/" + LOG_FILE_NAME);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("after the reset\n"), std::string::npos) << text;
  // The log is reset before its directories are removed, and the process goes home first so that
  // it does not stand in a directory about to be deleted.
  log_reset_for_test();
  std::filesystem::current_path(home);
  std::filesystem::remove_all(first);
  std::filesystem::remove_all(second);
}

using EngineResetSearch = SearchTest;

// Nodes and first move of a fixed-depth search of the fifth benchmark position.
std::pair<long long, std::int32_t> probe_search() {
  // Index 4 is the fifth entry, counted from 0. It is copied so that setup_board gets a writable
  // buffer rather than the shared text.
  std::array<char, 512> buf{};
  std::snprintf(buf.data(), buf.size(), "%s", epdset[4]);
  EXPECT_EQ(setup_board(buf.data()), 1);
  // In tenths of a second this is 100000 s, so the depth ends the search and not the clock. A
  // search cut off by time would give node counts that vary with the machine's speed.
  srch->game_time.time_per_move = 1000000;
  timestamp();
  iterate(5, SEARCHING);
  srch->global_search_state = IDLING;
  // The first counter is widened before the addition, so the sum is made in long long.
  return {static_cast<long long>(brd.gamestat.search_nps) + brd.gamestat.quies_nps,
          brd.principal_variation[0][0].from_to};
}

// After another game, other settings and a search of its own, a reset gives
// the search that a fresh process gives, node for node.
TEST_F(EngineResetSearch, ASearchAfterAResetIsTheSearchOfAFreshStart) {
  // Taken before this test disturbs anything, as the yardstick for the last line.
  const auto fresh = probe_search();
  ASSERT_GT(fresh.first, 0);

  std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  ASSERT_EQ(setup_board(fen.data()), 1);
  move_t ng5 = legal_move(0x25, 0x46);
  ASSERT_EQ(make_root_move(the_game, ng5), 1);
  // Null moves off, another position and a search to another depth: settings or table entries left
  // over from these could shift the node count of the second probe.
  brd.gameopt.options &= ~OPT_NULLMOVE;
  srch->game_time.time_per_move = 1000000;
  timestamp();
  iterate(4, SEARCHING);
  srch->global_search_state = IDLING;
  clock_reported(60000);
  reply_sent();
  clock_reported(59500);
  // As the book leaves the root of the coming search when it passes.
  restrict_root_moves(&ng5, 1);

  // TT_BITS here, not this file's BITS: the size of the table can change which entries survive and
  // with them the node count, so both probes need the same size.
  ASSERT_EQ(reset_engine_state(TT_BITS), 0);
  // Has to come after the reset, which puts the options back to OPT_DEFAULT and would undo it.
  brd.gameopt.options &= ~OPT_POST;
  // Compares the pair, so the node total and the first move both have to match.
  EXPECT_EQ(probe_search(), fresh);
}

}  // namespace
