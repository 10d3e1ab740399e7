// The settings sub-commands of "book admin": what each line changes and says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "admin_line.h"
#include "board/data.h"
#include "board/thread_state.h"
#include "book/admin.h"
#include "book/book.h"

namespace {

using book_admin_test::admin;

TEST(BookAdmin, SettingsLinesChangeTheirSettingOnly) {
  struct Case {
    const char* line;
    const char* reply;
    std::int32_t accept, reject, random, lower;
    float played;
  };
  constexpr std::int32_t A = -228, R = 3;  // the default masks
  const Case cases[] = {
      {"mask accept ?\n", "", static_cast<std::int32_t>(0x2), R & ~0x2, 5, 1, 0.005F},
      {"mask reject ?=\n", "", A & ~0x6, 0x6, 5, 1, 0.005F},
      {"mask accept *\n", "", -1, 0, 5, 1, 0.005F},
      {"mask\nreject\n!!\n", "", A & ~0x10, 0x10, 5, 1, 0.005F},  // words may come on later lines
      {"mask up !\n", "usage:  book mask accept|reject <chars>\n", A, R, 5, 1, 0.005F},
      {"random 1\n", "play the most popular book line.\n", A, R, 1, 1, 0.005F},
      {"random 12\n", "valid options are 0-7.\n", A, R, 12, 1, 0.005F},
      {"random x\n", "valid options are 0-7.\n", A, R, 5, 1, 0.005F},
      {"lower 4\n", "", A, R, 5, 4, 0.005F},
      {"lower many\n", "usage:  book edit/create/off [filename]\n", A, R, 5, 1, 0.005F},
      {"played 50\n", "moves must be played at least  50.00 to be used.\n", A, R, 5, 1, 0.5F},
      {"played 1.5\n", "moves must be played at least   1.50 to be used.\n", A, R, 5, 1, 0.015F},
      {"played nan\n", "usage:  book edit/create/off [filename]\n", A, R, 5, 1, 0.005F},
      {"edit\n", "usage:  book edit/create/off [filename]\n", A, R, 5, 1, 0.005F},
      {"", "", A, R, 5, 1, 0.005F},  // the input ended: nothing happens
  };
  for (const Case& c : cases) {
    reset_book_settings();
    EXPECT_EQ(admin(c.line), c.reply) << c.line;
    EXPECT_EQ(book_accept_mask, c.accept) << c.line;
    EXPECT_EQ(book_reject_mask, c.reject) << c.line;
    EXPECT_EQ(book_random, c.random) << c.line;
    EXPECT_EQ(book_lower_bound, c.lower) << c.line;
    EXPECT_FLOAT_EQ(book_min_percent_played, c.played) << c.line;
  }
}

// The sub-command words are compared whole and with their case, and a
// sub-command whose argument does not come before the end of input does
// nothing: none of these lines changes a setting.
TEST(BookAdmin, PartialWordsAndEndOfInputChangeNothing) {
  const char* const lines[] = {
      "rand 1\n",
      "randoms 1\n",
      "Random 1\n",
      "random\n",
      "random",
      "lo 3\n",
      "lowers 3\n",
      "LOWER 3\n",
      "lower\n",
      "lower 3x\n",
      "play 50\n",
      "playeds 50\n",
      "played\n",
      "played 5%\n",
      "mas accept ?\n",
      "masks accept ?\n",
      "mask accepts ?\n",
      "mask Reject ?\n",
      "mask\n",
      "mask accept\n",
      "mask reject \n",
      "\n\n",
      "of\n",
      "ad x.pgn\n",
      "cr x.pgn\n",
  };
  for (const char* line : lines) {
    reset_book_settings();
    book_random = 3;  // not the default: a reset in the wrong place shows
    admin(line);
    EXPECT_EQ(book_accept_mask, -228) << line;
    EXPECT_EQ(book_reject_mask, 3) << line;
    EXPECT_EQ(book_random, 3) << line;
    EXPECT_EQ(book_lower_bound, 1) << line;
    EXPECT_FLOAT_EQ(book_min_percent_played, 0.005F) << line;
  }
}

// The reset gives every setting its start-up value, as the users of the book
// know them.
TEST(BookSettings, ResetGivesTheStartUpValues) {
  book_accept_mask = 0;
  book_reject_mask = 0;
  book_random = 0;
  book_lower_bound = 0;
  book_absolute_lower_bound = 0;
  book_min_percent_played = 0.0F;
  show_book = 0;
  reset_book_settings();
  // "=", "!", "!!", the user marks and the high bits; not "??", "?" nor the results.
  EXPECT_EQ(book_accept_mask, -228);
  EXPECT_EQ(book_accept_mask, ~(BOOK_BLUNDER | BOOK_MISTAKE | BOOK_WHITE_WON | BOOK_BLACK_WON | BOOK_DRAWN));
  EXPECT_EQ(book_reject_mask, book_mask("???"));
  EXPECT_EQ(book_random, 5);
  EXPECT_EQ(book_lower_bound, 1);
  EXPECT_EQ(book_absolute_lower_bound, 1);
  EXPECT_FLOAT_EQ(book_min_percent_played, 0.005F);
  EXPECT_EQ(show_book, 1);
  EXPECT_EQ(book_accept_mask, DEFAULT_BOOK_ACCEPT_MASK);
  EXPECT_EQ(book_reject_mask, DEFAULT_BOOK_REJECT_MASK);
  EXPECT_EQ(book_random, DEFAULT_BOOK_RANDOM);
  EXPECT_EQ(book_lower_bound, DEFAULT_BOOK_LOWER_BOUND);
  EXPECT_EQ(book_absolute_lower_bound, DEFAULT_BOOK_ABSOLUTE_LOWER_BOUND);
  EXPECT_FLOAT_EQ(book_min_percent_played, DEFAULT_BOOK_MIN_PERCENT_PLAYED);
  EXPECT_EQ(show_book, DEFAULT_SHOW_BOOK);
}

// "off" closes the file, "on" opens book.bin of the working directory again;
// neither switches the book itself on or off.
TEST(BookAdmin, OffAndOnCloseAndReopenTheFile) {
  char dir[] = "/tmp/brim-admin-dir-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  std::FILE* f = std::fopen("book.bin", "wb");
  ASSERT_NE(f, nullptr);
  const std::string index(static_cast<std::size_t>(BOOK_INDEX_BYTES), '\xff');
  std::fwrite(index.data(), 1, index.size(), f);
  std::fclose(f);

  reset_gameoptions();
  const int options = brd.gameopt.options;
  ASSERT_EQ(book_open("book.bin", book_file), 1);
  EXPECT_EQ(admin("off\n"), "book file disabled.\n");
  EXPECT_FALSE(book_file);
  EXPECT_EQ(admin("on\n"), "book file enabled.\n");
  EXPECT_TRUE(book_file);
  EXPECT_EQ(bookstat.size, BOOK_INDEX_BYTES);
  EXPECT_EQ(brd.gameopt.options, options);

  // "on" without a book.bin says the same and opens nothing.
  book_file.reset();
  std::remove("book.bin");
  EXPECT_EQ(admin("on\n"), "book file enabled.\n");
  EXPECT_FALSE(book_file);

  // A FIFO named book.bin is no book: "on" reports it and does not wait on it.
  ASSERT_EQ(mkfifo("book.bin", 0600), 0);
  alarm(20);
  testing::internal::CaptureStderr();
  EXPECT_EQ(admin("on\n"), "book file enabled.\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open (rb) book file: ./book.bin: not a regular file\n");
  alarm(0);
  EXPECT_FALSE(book_file);
  std::remove("book.bin");
  ASSERT_EQ(chdir(here), 0);
  rmdir(dir);
}

// A line longer than the loop's buffer is passed over whole: cut at the
// buffer's end, the rest of a number would be left behind as the engine's next
// line ("45" here).
TEST(BookAdmin, PassesOverALongLine) {
  reset_book_settings();
  EXPECT_EQ(admin("lower" + std::string(247, ' ') + "12345\nrandom 1\n"), "play the most popular book line.\n");
  EXPECT_EQ(book_lower_bound, 1);
  EXPECT_EQ(book_random, 1);
  EXPECT_EQ(std::getc(stdin), EOF);
}

}  // namespace
