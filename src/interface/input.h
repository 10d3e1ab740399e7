// Line input, idle and while thinking: the one line buffer, the blocking
// reader of the game loop and the handlers the search polls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>

#include "board/board.h"

constexpr int INBUF_SIZE = 128;

// The current input line with its newline; at most 127 characters.
extern std::array<char, INBUF_SIZE> static_inbuf;
// Input bytes known to be waiting that no line has consumed yet.
extern int input_pending;
// Set for the command-line test runs: they read nothing from standard input and
// must search to their time or depth whether it is open or closed.
extern bool ignore_end_of_input;
// Set by the ponder handler when the reply came in algebraic notation: it is
// still in static_inbuf, to be read once the root position is back.
extern bool ponder_reply_text;

// What a line reader found: a line, a line too long for its buffer (read to
// its end, to be refused whole), the end of the input, or a read error.
enum class read_result { LINE, TOO_LONG, END, ERROR };

// How a reader wants its lines. The console and xboard lines keep their
// newline (a carriage return before it dropped); UCI lines lose their line end
// and have tabs, carriage returns and NUL bytes turned into blanks.
struct line_format {
  bool keep_newline;
  bool blank_controls;
};
constexpr line_format XBOARD_LINE{true, false};
constexpr line_format UCI_LINE{false, true};

// The one line reader of the engine: one line of in into buf, which holds size
// bytes with the terminator. The newline, where kept, takes a place of its own,
// so that a line that just fills the buffer is kept without it. A longer line
// is read to its end and given as TOO_LONG with its first size - 1 characters:
// its tail read as a line of its own would be a command nobody sent. END and
// ERROR leave buf empty; the stream's flags are left clear. bytes: what the
// read took from the input, the newline included.
read_result read_line(std::FILE* in, char* buf, std::size_t size, line_format form, int& bytes);
// One line into static_inbuf, in the form of XBOARD_LINE.
read_result read_input_line(std::FILE* in);
// Set when a handler met the end of the input while thinking: the search was
// stopped for it and not for a line. The analysis loop clears it before each
// search and tells by it the end of the input from a line that stopped nothing.
extern bool thinking_input_ended;

// Blocking reader: 0 with a legal move in m (or from_to 0 when a command was
// saved), CMD_GO or CMD_EXIT after those commands.
int fread_input(std::FILE* in, move_t& m);
// Non-zero when input is waiting.
int check_input();
// Whether input is waiting or has ended, as check_input would find, but
// without its bookkeeping: the count it keeps and the pace of its end checks.
bool input_waiting();
// The handlers for one line while thinking: 1 the search may go on, 0 it stops.
int handle_search_input(std::FILE* in);
int handle_ponder_input(std::FILE* in, move_t& m, const move_t& p);
int handle_analysis_input(std::FILE* in, move_t& m);
// After pondering stopped for an algebraic reply (ponder_reply_text): 1 with the
// legal move in m; otherwise the line was carried out as a command and m is empty.
int take_ponder_reply_text(move_t& m);
