// The pawn hash table: its size and its shrinking when memory is short,
// entries, clearing, and a missing table.
#include "eval/pawntable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "board/data.h"
#include "eval/thread_state.h"
#include "log/logger.h"

namespace {

constexpr std::size_t NO_LIMIT = std::numeric_limits<std::size_t>::max();

// Each test runs in its own directory so that velko.log holds only its messages.
class PawnTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    // Process id and test name together keep tests that run at the same time out of each other's
    // directory.
    dir_ = std::filesystem::temp_directory_path() / ("brim_pawntable_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    log_reset_for_test();
    reset_gameoptions();
    table_alloc_limit = NO_LIMIT;
  }
  void TearDown() override {
    // The limit is global and would otherwise still shrink or refuse tables in a later test.
    table_alloc_limit = NO_LIMIT;
    log_reset_for_test();
    // Moves out first, so that the directory being deleted is no longer the current one.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static std::string log_text() {
    std::ifstream in(LOG_FILE_NAME);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static bool logged(const std::string& text) { return log_text().find(text) != std::string::npos; }

  static void small_table() {
    // ASSERT leaves only this helper on failure; the calling test would go on.
    ASSERT_EQ(init_pawn_table(9), 0);
    ph_clear();
  }

  std::filesystem::path old_, dir_;
};

TEST_F(PawnTableTest, PawnTableShrinksAndFails) {
  // Room for 2048 entries of 24 bytes, 49152 in all. The default 8192 entries need 196608 and half
  // of them 98304, so two halvings are logged before the table fits.
  table_alloc_limit = 2048 * sizeof(ph_entry_t);
  ASSERT_EQ(init_pawn_table(0), 0);
  // The mask is the entry count less one: 2048 gives 2047, or 0x7ff.
  EXPECT_EQ(evs->ph_sizemask, 2047U);
  std::string log = log_text();
  // These messages carry no newline, so they run on into the next log line.
  EXPECT_NE(log.find("Shrinking requested ptable size of 8192V2: "), std::string::npos) << log;
  EXPECT_NE(log.find("Shrinking requested ptable size of 4096V2: "), std::string::npos) << log;
  EXPECT_NE(log.find("Pawn table: 49152 bytes (0x00000800 entries of size 24), sizemask 000007ff\n"), std::string::npos)
      << log;

  // No size fits now: halving goes on past 512 and gives up at 256 with -1.
  table_alloc_limit = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(init_pawn_table(0), -1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error shrinking ptable (256).\n"), std::string::npos) << err;
  log = log_text();
  EXPECT_NE(log.find("Shrinking requested ptable size of 512"), std::string::npos);
  // The table that was there before is kept.
  EXPECT_EQ(evs->ph_sizemask, 2047U);
}

TEST_F(PawnTableTest, DefaultPawnTableHas8192Entries) {
  ASSERT_EQ(init_pawn_table(0), 0);
  EXPECT_EQ(evs->ph_sizemask, 8191U);
  EXPECT_TRUE(logged("Pawn table: 196608 bytes (0x00002000 entries of size 24), sizemask 00001fff\n"));
}

TEST_F(PawnTableTest, PawnEntriesAndClearing) {
  small_table();
  const position_hash_t sig{0x1234, 0x5678};
  // Both start at 1, so the zeros below show that a miss overwrites them.
  std::uint32_t score = 1, wp = 1;
  EXPECT_EQ(ph_retrieve(sig, score, wp), 0);
  EXPECT_EQ(score, 0U);
  EXPECT_EQ(wp, 0U);
  EXPECT_EQ(ph_store(sig, 0xC3760000U | 2061U, 0x00100202U), 1);
  EXPECT_EQ(ph_retrieve(sig, score, wp), 1);
  EXPECT_EQ(score, 0xC3760000U | 2061U);
  EXPECT_EQ(wp, 0x00100202U);
  // One differing bit in the second half of the signature is enough for a miss.
  EXPECT_EQ(ph_retrieve(position_hash_t{0x1234, 0x5679}, score, wp), 0);

  // The pawnless signature 0:0 lives in slot 0, like a zeroed entry.
  const position_hash_t none{0, 0};
  ASSERT_EQ(ph_store(none, 2048, 0), 1);
  EXPECT_EQ(ph_retrieve(none, score, wp), 1);
  EXPECT_EQ(ph_clear(), 1);
  // A cleared slot also holds the signature 0:0, so an equal signature alone must not count as a
  // hit.
  EXPECT_EQ(ph_retrieve(none, score, wp), 0);
  EXPECT_EQ(ph_retrieve(sig, score, wp), 0);
}

TEST_F(PawnTableTest, WithoutPawnTableClearingReportsIt) {
  evs->ptable.reset();
  evs->ph_sizemask = 0;
  EXPECT_EQ(ph_clear(), 0);
  std::uint32_t score = 1, wp = 1;
  EXPECT_EQ(ph_retrieve(position_hash_t{0, 0}, score, wp), 0);
  // The store still answers 1, so its result does not tell whether a table exists.
  EXPECT_EQ(ph_store(position_hash_t{0, 0}, 5, 5), 1);
}

}  // namespace
