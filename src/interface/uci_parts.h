// What the parts of UCI mode share: uci.cpp (output, input, options and the
// command loop), uci_go.cpp ("go" and the search's reports) and
// uci_position.cpp ("position"). Not for use outside them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "board/board.h"
#include "interface/input.h"
#include "interface/uci.h"

namespace uci_parts {

// ------------------------------------------------------------------ output

// Lines sent so far: tells whether a line is still the last one the GUI got.
extern unsigned long long lines_sent;

void send(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "info string": what the GUI is told about a line the engine did not carry out.
void tell(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// One output line built in pieces; cut (never overrun) when it would not fit.
struct text_line {
  std::array<char, 1024> buf{};
  std::size_t len = 0;

  void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (len >= buf.size() - 1) return;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf.data() + len, buf.size() - len, fmt, ap);
    va_end(ap);
    if (n > 0) len = std::min(buf.size() - 1, len + static_cast<std::size_t>(n));
  }
};

// ------------------------------------------------------------------- words

inline bool is_blank(char c) { return c == ' '; }

// The words of a line, one after the other; an empty view at its end.
struct words {
  const char* p;

  std::string_view next() {
    while (is_blank(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
    return {start, static_cast<std::size_t>(p - start)};
  }
  std::string_view peek() const {
    words copy = *this;
    return copy.next();
  }
  // The rest of the line, blanks before it skipped.
  const char* rest() const {
    const char* q = p;
    while (is_blank(*q)) ++q;
    return q;
  }
};

inline int text_size(std::string_view s) { return static_cast<int>(std::min<std::size_t>(s.size(), 200)); }

// A whole word as a decimal number (an optional minus sign and digits only).
bool word_number(std::string_view w, std::int64_t& value);

// ------------------------------------------------------------------- input

extern std::array<char, UCI_LINE_SIZE> line_buf;
// Set at the end of the input: nothing more will come.
extern bool input_ended;
// One line of standard input into line_buf in the UCI form: a line longer than
// the buffer is refused whole, and a read error ends the input as its end does.
// bytes: what was taken from the input.
read_result read_uci_line(int& bytes);
// A line too long to be read is refused whole; when it was a position, the
// position is refused with it.
void refuse_long_line();
// Carries out one command line.
void dispatch(const char* line);

// ---------------------------------------------------------------- position

// Set when the GUI's last "position" was refused, until one is set up: a search
// of the position before it would answer a question the GUI did not ask.
extern bool position_refused;
// The same move, an underpromotion not taken for the queen's.
bool same_move(const move_t& a, const move_t& b);
// A move word of UCI: two squares and a promotion letter, e.g. e2e4, e7e8q.
bool read_move_word(std::string_view w, move_t& m);

// ---------------------------------------------------------------------- go

// Whether a "go" is being carried out, from the command to its "bestmove".
bool search_running();
// A new game: the last search's line is no reply to ponder on any more.
void forget_searched_line();
void cmd_go(const char* args);
void cmd_stop(const char*);
void cmd_ponderhit(const char*);

}  // namespace uci_parts
