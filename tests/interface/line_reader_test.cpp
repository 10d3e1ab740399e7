// The one line reader of the engine in both of its forms.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "interface/input.h"

namespace {

struct read_case {
  std::string text;
  read_result result;
  std::string line;
  int bytes;
};

// Reads the first line of text through a buffer of size bytes.
void expect_first_line(const read_case& c, line_format form, std::size_t size) {
  std::FILE* in = fmemopen(const_cast<char*>(c.text.data()), c.text.size(), "r");
  ASSERT_NE(in, nullptr);
  std::array<char, 64> buf{};
  buf.fill('#');
  int bytes = -1;
  EXPECT_EQ(read_line(in, buf.data(), size, form, bytes), c.result) << c.text;
  EXPECT_EQ(std::string(buf.data()), c.line) << c.text;
  EXPECT_EQ(bytes, c.bytes) << c.text;
  std::fclose(in);
}

TEST(LineReader, ConsoleFormKeepsTheNewlineInItsBounds) {
  // A buffer of 8: seven characters, the newline counting as one.
  const read_case cases[] = {
      {"go\n", read_result::LINE, "go\n", 3},
      {"go\r\n", read_result::LINE, "go\n", 4},
      {"go", read_result::LINE, "go", 2},  // the input ended without a line end
      {"go\rx\n", read_result::LINE, "go\rx\n", 5},
      {"1234567\n", read_result::LINE, "1234567", 8},
      {"1234567\r\n", read_result::LINE, "1234567", 9},
      {"123456\r\n", read_result::LINE, "123456\n", 8},
      {"12345678\n", read_result::TOO_LONG, "1234567", 9},
      {"1234567\rx\n", read_result::TOO_LONG, "1234567", 10},
      {"1234567\r", read_result::TOO_LONG, "1234567", 8},
      {"", read_result::END, "", 0},
  };
  for (const read_case& c : cases) expect_first_line(c, XBOARD_LINE, 8);
}

TEST(LineReader, UciFormDropsTheLineEndAndBlanksControls) {
  const read_case cases[] = {
      {"go\n", read_result::LINE, "go", 3},
      {"go\r\n", read_result::LINE, "go ", 4},
      {std::string("a\tb\0c\n", 6), read_result::LINE, "a b c", 6},
      {"1234567\n", read_result::LINE, "1234567", 8},
      {"12345678\n", read_result::TOO_LONG, "1234567", 9},
      {"", read_result::END, "", 0},
  };
  for (const read_case& c : cases) expect_first_line(c, UCI_LINE, 8);
}

}  // namespace
