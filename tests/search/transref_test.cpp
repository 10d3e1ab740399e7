/*
 * Checks the transposition table through its own calls and, for some cases, through the raw
 * entries in ttable: sizing under an allocation limit, mate scores shifted by ply, the packing of
 * depth and flag, misses, mixed entries and the states in which the table is off. A second fixture
 * puts one entry in the transposition table and one in the pawn table, runs a set-up, a command or
 * a book build, and looks at which entries survive. The tables, options, ply and abort flag are
 * shared by the whole process, so the fixtures set what they rely on before each test. The
 * messages about sizes are read back from the log file in the test's own directory.
 */
#include "search/transref.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include <unistd.h>

#include "board/data.h"
#include "board/hash.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "book/build.h"
#include "eval/thread_state.h"
#include "interface/commands.h"
#include "interface/input.h"
#include "interface/main.h"
#include "interface/uci.h"
#include "log/logger.h"
#include "search/thread_state.h"

namespace {

// The largest size_t, which no request can exceed, so it lifts the limit on allocations.
constexpr std::size_t NO_LIMIT = std::numeric_limits<std::size_t>::max();

// Each test runs in its own directory so that velko.log holds only its messages.
class TableTest : public ::testing::Test {
 protected:
  // Process id and test name keep directories apart when several test processes run at once;
  // remove_all clears what an earlier process with the same id may have left.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("brim_transref_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    log_reset_for_test();
    reset_gameoptions();
    table_alloc_limit = NO_LIMIT;
    srch->abort_search = 0;
    brd.current_ply = 0;
    // Commands such as "new" are refused while a search is said to run.
    srch->global_search_state = IDLING;
  }
  // The limit outlives the test and would starve the next one's tables. The working directory is
  // changed back before its removal, so the process is never left in a deleted directory.
  void TearDown() override {
    table_alloc_limit = NO_LIMIT;
    log_reset_for_test();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // Reads the file anew at each call; if there is none, the result is an empty string.
  static std::string log_text() {
    std::ifstream in(LOG_FILE_NAME);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static bool logged(const std::string& text) { return log_text().find(text) != std::string::npos; }

  // 1024 entries, so the slot is the low ten bits of part_one. The clears drop whatever was stored
  // before. A failed ASSERT here returns from this helper only, and the calling test goes on.
  void small_tables() {
    ASSERT_EQ(init_transref_table(10), 0);
    ASSERT_EQ(init_pawn_table(9), 0);
    tt_clear();
    ph_clear();
  }

  std::filesystem::path old_, dir_;
};

TEST_F(TableTest, SizesOutsideTheRangeRevertToTheDefault) {
  for (int bits : {9, 31, -3, 40}) {
    // Log and file start afresh for each size, so a message found below belongs to this size and
    // not to an earlier one.
    log_reset_for_test();
    std::filesystem::remove(LOG_FILE_NAME);
    ASSERT_EQ(init_transref_table(bits), 0) << bits;
    // The default is 18 bits: 262144 entries (0x40000) of 20 bytes make the 5242880 bytes in the
    // log, and the mask is one less than the number of entries.
    EXPECT_EQ(tt_sizemask, (1U << 18) - 1) << bits;
    EXPECT_TRUE(logged(": transref: init_transref_table - reverting to default size.\n")) << bits;
    EXPECT_TRUE(
        logged(": transref: ttsize 5242880 bytes (0x00040000 entries of size 20), "
               "sizemask 0003ffff\n"))
        << log_text();
  }
  // Up to 2^30 entries; a table of 320 MB costs only its addresses here,
  // since nothing touches it.
  for (int bits : {10, 23, 24}) {
    ASSERT_EQ(init_transref_table(bits), 0) << bits;
    EXPECT_EQ(tt_sizemask, (1U << bits) - 1) << bits;
  }
}

TEST_F(TableTest, TransrefShrinksByHalvesUntilItFits) {
  // Room for exactly 4096 entries, 81920 bytes. The request for 65536 is halved four times, and
  // each size that did not fit is logged before it is halved.
  table_alloc_limit = 4096 * sizeof(tt_entry_t);
  ASSERT_EQ(init_transref_table(16), 0);
  EXPECT_EQ(tt_sizemask, 4095U);
  const std::string log = log_text();
  for (int n : {65536, 32768, 16384, 8192})
    EXPECT_NE(log.find(": transref: Shrinking requested ttable size of " + std::to_string(n) + "\n"), std::string::npos)
        << n;
  // The size that fits is reported as the table's size, not as one to shrink.
  EXPECT_EQ(log.find("size of 4096"), std::string::npos);
  EXPECT_NE(log.find("transref: ttsize 81920 bytes (0x00001000 entries of size 20), sizemask 00000fff\n"),
            std::string::npos);
}

TEST_F(TableTest, TransrefFailsBelowTheMinimum) {
  // With no bytes allowed every size fails: 262144 is halved down to 1024, the last one tried, and
  // the next half, 512, ends in the error on stderr and the result -1.
  table_alloc_limit = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(init_transref_table(18), -1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error shrinking main hash table (512).\n"), std::string::npos) << err;
  const std::string log = log_text();
  EXPECT_NE(log.find("Shrinking requested ttable size of 262144\n"), std::string::npos);
  EXPECT_NE(log.find("Shrinking requested ttable size of 1024\n"), std::string::npos);
  EXPECT_EQ(log.find("size of 512"), std::string::npos);
}

// An exact mate score counts plies from the root, but the same position can be reached at another
// ply. Storing adds the ply and probing subtracts the ply of the probe: 29990 at ply 4 is a mate 6
// plies from the node, kept as 29994, and read at ply 6 it is 29988. The shift starts at 29801 in
// size; 29800 is left alone.
TEST_F(TableTest, MateScoresAreStoredRelativeToTheNode) {
  small_tables();
  struct Case {
    int flag;
    int score;
    unsigned store_ply;
    int stored;
    unsigned probe_ply;
    int retrieved;
  };
  const Case cases[] = {
      {TT_EXACT, 29990, 4, 29994, 6, 29988},    {TT_EXACT, -29990, 4, -29994, 6, -29988},
      {TT_EXACT, 29801, 0, 29801, 3, 29798},    {TT_EXACT, 29800, 5, 29800, 2, 29800},  // not a mate score
      {TT_EXACT, -29800, 5, -29800, 2, -29800}, {TT_EXACT, 123, 7, 123, 1, 123},
      {TT_LOWER, 29990, 4, 29990, 6, 29990},  // bounds are kept as they are
      {TT_UPPER, -29990, 4, -29990, 6, -29990},
  };
  const position_hash_t sig{0x12345678, 0x9abcdef0};
  for (const Case& c : cases) {
    brd.current_ply = c.store_ply;
    // Every case reuses the same signature, so each store replaces the entry of the case before; 2
    // is the result of a store that was made.
    ASSERT_EQ(tt_store(sig, 0x1c0c, c.score, 5, c.flag), 2);
    EXPECT_EQ(ttable[sig.part_one & tt_sizemask].score, c.stored) << c.score << " flag " << c.flag;
    brd.current_ply = c.probe_ply;
    std::int32_t ft = 0;
    int score = 0, h = 0, flag = 0;
    ASSERT_EQ(tt_retrieve(sig, ft, score, h, flag), 1);
    EXPECT_EQ(score, c.retrieved) << c.score << " flag " << c.flag;
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(ft, 0x1c0c);
  }
}

TEST_F(TableTest, DepthAndFlagShareOneWord) {
  small_tables();
  const position_hash_t sig{0x400, 0x77};
  for (int flag : {TT_EXACT, TT_LOWER, TT_UPPER}) {
    for (int depth : {0, 1, 35, 0xFFFF}) {
      ASSERT_EQ(tt_store(sig, 0, 10, depth, flag), 2);
      // The depth takes the low 16 bits and the flag lies above them, so even depth 0xFFFF leaves
      // the flag readable.
      EXPECT_EQ(ttable[sig.part_one & tt_sizemask].hf, static_cast<std::uint32_t>(depth | flag));
      std::int32_t ft = 0;
      int score = 0, h = 0, got = 0;
      ASSERT_EQ(tt_retrieve(sig, ft, score, h, got), 1);
      EXPECT_EQ(h, depth);
      EXPECT_EQ(got, flag);
    }
  }
  // A depth that does not fit in 16 bits must not corrupt the flag.
  ASSERT_EQ(tt_store(sig, 0, 10, -1, TT_UPPER), 2);
  // As a 32-bit word -1 has every bit set and would cover the flag if it were merged in whole.
  // Only the flag is checked; the depth read back is left open.
  std::int32_t ft = 0;
  int score = 0, h = 0, got = 0;
  tt_retrieve(sig, ft, score, h, got);
  EXPECT_EQ(got, TT_UPPER);
}

TEST_F(TableTest, MissLeavesMoveAndScoreUntouched) {
  small_tables();
  // With ten bits of index, 0x00AB0010 falls in slot 0x010 and 0x00AB0011 in slot 0x011. The first
  // probe is therefore turned away by part_two, the second finds a slot never filled.
  const position_hash_t sig{0x00AB0010, 1};
  const position_hash_t same_slot{0x00AB0010, 2};  // same part_one, other position
  const position_hash_t other_slot{0x00AB0011, 1};
  ASSERT_EQ(tt_store(sig, 0x3424, 55, 3, TT_EXACT), 2);
  for (const position_hash_t& probe : {same_slot, other_slot}) {
    // Start values that no store here uses, so anything copied out on a miss would show. Depth and
    // flag, by contrast, are reset to -1 and 0.
    std::int32_t ft = 777;
    int score = -777, h = 9, flag = 9;
    EXPECT_EQ(tt_retrieve(probe, ft, score, h, flag), 0);
    EXPECT_EQ(ft, 777);
    EXPECT_EQ(score, -777);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(flag, 0);
  }
  // A store always overwrites its slot.
  ASSERT_EQ(tt_store(same_slot, 0x1, 1, 1, TT_LOWER), 2);
  std::int32_t ft = 0;
  int score = 0, h = 0, flag = 0;
  // A slot holds one entry, so the older position is lost, whatever its depth: here depth 1
  // replaces depth 3.
  EXPECT_EQ(tt_retrieve(sig, ft, score, h, flag), 0);
  EXPECT_EQ(tt_retrieve(same_slot, ft, score, h, flag), 1);
}

// Threads write entries word by word: an entry holding the words of two
// stores (one overwritten halfway) must be a miss for both positions.
TEST_F(TableTest, AnEntryOfTwoStoresIsAMiss) {
  small_tables();
  const position_hash_t first{0x00CD0020, 7};
  const position_hash_t second{0x00CD0020, 8};  // the same slot
  // The two stores differ in move, score, depth with flag, and part_two. If one of these words
  // were equal, some mask below would rebuild a whole entry and the expected miss would be wrong.
  ASSERT_EQ(tt_store(first, 0x1234, 40, 5, TT_EXACT), 2);
  // A copy, not a reference: the second store overwrites this slot.
  const tt_entry_t before = ttable[first.part_one & tt_sizemask];
  ASSERT_EQ(tt_store(second, 0x2345, -60, 7, TT_LOWER), 2);
  const tt_entry_t after = ttable[first.part_one & tt_sizemask];
  // Each mix of the two stores' words but the whole of either.
  for (int mask = 1; mask < 15; ++mask) {
    // Writes straight into the live slot, past tt_store. All four words are set from the copies on
    // each pass, so no pass depends on the last. With mask 1 only the move is the second store's,
    // and the first position must still miss although part_two is its own: the check has to cover
    // every word.
    tt_entry_t& e = ttable[first.part_one & tt_sizemask];
    e.ft = (mask & 1) != 0 ? after.ft : before.ft;
    e.score = (mask & 2) != 0 ? after.score : before.score;
    e.hf = (mask & 4) != 0 ? after.hf : before.hf;
    e.signature.part_two = (mask & 8) != 0 ? after.signature.part_two : before.signature.part_two;
    for (const position_hash_t& probe : {first, second}) {
      std::int32_t ft = 0;
      int score = 0, h = 0, flag = 0;
      EXPECT_EQ(tt_retrieve(probe, ft, score, h, flag), 0) << mask << " " << probe.part_two;
    }
  }
}

TEST_F(TableTest, SwitchedOffTableNeitherStoresNorAnswers) {
  small_tables();
  const position_hash_t sig{0x5, 0x6};
  ASSERT_EQ(tt_store(sig, 0x22, 40, 2, TT_EXACT), 2);
  brd.gameopt.options &= ~OPT_TRANSREF;
  std::int32_t ft = 5;
  int score = 6, h = 7, flag = 8;
  // Off is -1, distinct from the 0 of a plain miss, but the outputs are treated alike: depth -1,
  // flag 0, move and score untouched.
  EXPECT_EQ(tt_retrieve(sig, ft, score, h, flag), -1);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(ft, 5);
  EXPECT_EQ(score, 6);
  EXPECT_EQ(tt_store(sig, 0x33, 99, 4, TT_LOWER), -1);
  // tt_clear does nothing while the table is off.
  EXPECT_EQ(tt_clear(), 1);
  brd.gameopt.options |= OPT_TRANSREF;
  // The entry from before the switch is still there with score 40: neither the refused store of 99
  // nor the clear reached it. The clear returns 1 either way, so its result does not tell whether
  // it did anything.
  ASSERT_EQ(tt_retrieve(sig, ft, score, h, flag), 1);
  EXPECT_EQ(score, 40);
  EXPECT_EQ(ft, 0x22);
  EXPECT_EQ(tt_clear(), 1);
  EXPECT_EQ(tt_retrieve(sig, ft, score, h, flag), 0);
}

TEST_F(TableTest, AbandonedSearchStoresNothing) {
  small_tables();
  const position_hash_t sig{0x99, 0x98};
  // The abort flag alone refuses the store, with the table on; it is lowered again before the
  // probe, which finds the slot still empty.
  srch->abort_search = 1;
  EXPECT_EQ(tt_store(sig, 0x22, 40, 2, TT_EXACT), -1);
  srch->abort_search = 0;
  std::int32_t ft = 0;
  int score = 0, h = 0, flag = 0;
  EXPECT_EQ(tt_retrieve(sig, ft, score, h, flag), 0);
}

// One entry in each table, and whether each is still there.
class SetUpTablesTest : public TableTest {
 protected:
  static constexpr position_hash_t SIG{0x2468, 0x1357};

  // The base comes first, for the directory, log and options. The emptied uci_position leaves no
  // earlier position to build on, and the small tables come last, so each test starts with both
  // empty.
  void SetUp() override {
    TableTest::SetUp();
    init_hash();
    ASSERT_EQ(init_the_game(the_game), 1);
    ASSERT_EQ(setup_board(nullptr), 1);
    uci_position = uci_position_tag{};
    small_tables();
  }
  static void fill() {
    ASSERT_EQ(tt_store(SIG, 0x3414, 25, 4, TT_EXACT), 2);
    ASSERT_EQ(ph_store(SIG, 2061U, 0U), 1);
  }
  // "tt ph": which of the two entries survived.
  static std::string entries() {
    std::int32_t ft = 0;
    int score = 0, h = 0, flag = 0;
    std::uint32_t pscore = 0, wp = 0;
    std::string s = tt_retrieve(SIG, ft, score, h, flag) == 1 ? "tt" : "--";
    s += ph_retrieve(SIG, pscore, wp) == 1 ? " ph" : " --";
    return s;
  }
  // Takes the path of a typed line, through the shared input buffer, parser and dispatcher; hence
  // the newline in the callers' strings.
  static int command(const char* line) {
    std::snprintf(static_inbuf.data(), static_inbuf.size(), "%s", line);
    return do_command(read_command(static_inbuf.data()), nullptr);
  }
};

TEST_F(SetUpTablesTest, SetUpClearsBothTablesUnlessTheyAreKept) {
  struct Case {
    const char* name;
    int extra_options;
    const char* after;
  };
  const Case cases[] = {
      {"default", 0, "-- --"},
      {"kept", OPT_KEEP_TABLES, "tt ph"},
  };
  for (const Case& c : cases) {
    // Drops the option added by the previous case, which would otherwise keep the tables in this
    // one too.
    reset_gameoptions();
    brd.gameopt.options |= c.extra_options;
    fill();
    ASSERT_EQ(entries(), "tt ph") << c.name;
    ASSERT_EQ(setup_board(nullptr), 1) << c.name;
    EXPECT_EQ(entries(), c.after) << c.name;
  }
}

// Fritz mode keeps the tables over every set-up and clears them on "reset".
TEST_F(SetUpTablesTest, FritzModeKeepsTheTablesUntilReset) {
  ASSERT_EQ(command("fritz\n"), 1);
  EXPECT_NE(brd.gameopt.options & OPT_FRITZ, 0);
  fill();
  ASSERT_EQ(setup_board(nullptr), 1);
  EXPECT_EQ(entries(), "tt ph");
  ASSERT_EQ(command("new\n"), 1);
  EXPECT_EQ(entries(), "tt ph");
  ASSERT_EQ(command("reset\n"), 1);
  EXPECT_EQ(entries(), "-- --");
}

// A UCI position keeps the tables for its own set-up only; each of these
// differs from the one before in its base, so each is set up anew.
TEST_F(SetUpTablesTest, UciPositionKeepsTheTablesForItsSetUpOnly) {
  // Filled once, before the loop: the same entries must outlast both positions.
  fill();
  for (const char* args : {"fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1", "startpos moves e2e4 e7e5"}) {
    testing::internal::CaptureStdout();
    const int done = uci_set_position(args);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(done, 1) << args << ": " << out;
    EXPECT_EQ(entries(), "tt ph") << args;
  }
  // Keeping the tables must not stay behind as an option, so the plain set-up that follows clears
  // them again.
  EXPECT_EQ(brd.gameopt.options, OPT_DEFAULT);
  ASSERT_EQ(setup_board(nullptr), 1);
  EXPECT_EQ(entries(), "-- --");
}

// The book builder replays its games on the board and leaves the tables alone.
TEST_F(SetUpTablesTest, BookBuildLeavesTheTablesAlone) {
  fill();
  std::FILE* in = std::tmpfile();
  ASSERT_NE(in, nullptr);
  std::fputs("[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 *\n\n[Event \"b\"]\n\n1. d4 d5 *\n", in);
  std::rewind(in);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int built = book_create(in, false, DEFAULT_BOOK_NAME, DEFAULT_BOOK_MAX_PLY);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  std::fclose(in);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(entries(), "tt ph");
  // The builder must also hand back the options as they were; the last set-up shows that clearing
  // still works after it.
  EXPECT_EQ(brd.gameopt.options, OPT_DEFAULT);
  ASSERT_EQ(setup_board(nullptr), 1);
  EXPECT_EQ(entries(), "-- --");
}

TEST_F(TableTest, WithoutTransrefTableEveryOperationIsOff) {
  // Leaves the process without a table, so a later test has to allocate its own, as small_tables
  // does. Store and probe answer -1 as when switched off, and the clear still returns 1.
  ttable.reset();
  tt_sizemask = 0;
  std::int32_t ft = 0;
  int score = 0, h = 0, flag = 0;
  EXPECT_EQ(tt_store(position_hash_t{1, 2}, 0, 0, 0, TT_EXACT), -1);
  EXPECT_EQ(tt_retrieve(position_hash_t{1, 2}, ft, score, h, flag), -1);
  EXPECT_EQ(tt_clear(), 1);
}

}  // namespace
