#include "log/logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the body in a fresh temporary directory so velko.log is ours alone.
class LoggerTest : public ::testing::Test {
 protected:
  // The old path is saved before the switch, and remove_all clears leftovers of an earlier run
  // under the same name.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("brim_log_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    log_reset_for_test();
  }
  // The logger is reset while its directory still exists, and the old path is restored before the
  // deletion so the process is not left in a removed directory.
  void TearDown() override {
    log_reset_for_test();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static std::vector<std::string> log_lines() {
    std::ifstream in(LOG_FILE_NAME);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // The message after "V2: <24 chars>: ".
  static std::string body(const std::string& line) { return line.size() > 30 ? line.substr(30) : ""; }

  std::filesystem::path old_, dir_;
};

TEST_F(LoggerTest, VersionLineTimestampAndRepeatFolding) {
  log_open();
  log_msg("same\n");
  log_msg("same\n");
  log_msg("same\n");
  log_msg("other\n");
  const auto lines = log_lines();
  // Version line, the first "same", the count of the 2 further ones, then "other".
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0].substr(0, 4), "V2: ");
  // Index 28 follows the 4 characters of "V2: " and the 24 of the timestamp.
  EXPECT_EQ(lines[0][28], ':');
  EXPECT_EQ(body(lines[0]).rfind("Brimvaldine 2.16.pl1 KW (", 0), 0U);
  EXPECT_EQ(body(lines[1]), "same");
  EXPECT_EQ(lines[2], "V2: Last message repeated 2 times.");
  EXPECT_EQ(body(lines[3]), "other");
}

TEST_F(LoggerTest, RepeatsAreJudgedOnFirst127Characters) {
  const std::string head(127, 'a');
  // X and Y are character 128, just past the compared part, so the second message counts as a
  // repeat and its Y is not logged.
  log_msg("%sX\n", head.c_str());
  log_msg("%sY\n", head.c_str());
  log_msg("z\n");
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[2], "V2: Last message repeated 1 times.");
}

TEST_F(LoggerTest, EmptyFirstMessageIsARepeatAndNoNewlineRunsOn) {
  log_msg("%s", "");
  log_msg("no newline");
  log_msg("next\n");
  const auto lines = log_lines();
  // The version line plus one joined line: the empty message leaves no line of its own.
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_NE(lines[1].find("no newlineV2: "), std::string::npos);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "next");
}

TEST_F(LoggerTest, ErrMsgGoesToStderrAndLogWithNewline) {
  ::testing::internal::CaptureStderr();
  err_msg("x");
  err_msg("100%% sure");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "x\n100% sure\n");
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(body(lines[1]), "x");
  EXPECT_EQ(body(lines[2]), "100% sure");
}

TEST_F(LoggerTest, ErrRetAppendsSystemErrorText) {
  // The missing directory makes fopen fail with ENOENT, whose text err_ret must add after the
  // colon.
  std::FILE* f = std::fopen("/nonexistent/dir/file", "r");
  ASSERT_EQ(f, nullptr);
  ::testing::internal::CaptureStderr();
  err_ret("open failed");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "open failed: No such file or directory\n");
}

TEST_F(LoggerTest, CloseWritesClosingLine) {
  log_msg("Exiting.\n");
  log_close();
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(body(lines[2]), "Closing log.");
}

// A FIFO (with or without a reader) or a directory named velko.log is no log:
// opening it must not wait, the run goes on without a log, and says so once.
TEST_F(LoggerTest, NoRegularLogFileIsSaidOnceAndLeftAlone) {
  enum class kind { FIFO, FIFO_READ, DIRECTORY };
  for (const kind k : {kind::FIFO, kind::FIFO_READ, kind::DIRECTORY}) {
    SCOPED_TRACE(static_cast<int>(k));
    // Without this reset the notice, given once per run, would not appear for the second and third
    // kind.
    log_reset_for_test();
    if (k == kind::DIRECTORY) {
      ASSERT_TRUE(std::filesystem::create_directory(LOG_FILE_NAME));
    } else {
      ASSERT_EQ(mkfifo(LOG_FILE_NAME, 0600), 0);
    }
    // With O_NONBLOCK this open returns at once although the FIFO has no writer yet.
    const int reader = k == kind::FIFO_READ ? ::open(LOG_FILE_NAME, O_RDONLY | O_NONBLOCK) : -1;
    if (k == kind::FIFO_READ) {
      ASSERT_GE(reader, 0);
    }
    alarm(20);  // a blocked opening ends the test instead of hanging it
    ::testing::internal::CaptureStderr();
    log_open();
    log_msg("one\n");
    err_msg("two");
    log_msg("three\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    alarm(0);
    EXPECT_EQ(err, "Could not open log file velko.log: not a regular file; running without a log file\ntwo\n");
    if (reader >= 0) {
      char buf[16];
      EXPECT_LE(::read(reader, buf, sizeof buf), 0);  // nothing was written into it
      ::close(reader);
    }
    // This also removes an empty directory, which frees the name for the next kind.
    std::filesystem::remove(LOG_FILE_NAME);
  }
}

TEST_F(LoggerTest, FatalFunctionsExitWithTheirStatus) {
  // EXPECT_EXIT runs the call in a child process; the empty pattern for log_quit matches any
  // stderr, so only status 2 is tested there.
  EXPECT_EXIT(err_quit("bye"), ::testing::ExitedWithCode(1), "bye");
  EXPECT_EXIT(log_quit("internal\n"), ::testing::ExitedWithCode(2), "");
}

}  // namespace
