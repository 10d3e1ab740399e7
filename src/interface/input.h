// Commands, move input and line input, idle and while thinking.
#pragma once

#include <array>
#include <cstdio>

#include "board/board.h"

// Command numbers: the index of each word in cmds. saved_command and the
// blocking reader's result carry these numbers.
enum command_number : int {
  CMD_UNKNOWN = 0, CMD_OO, CMD_OOO, CMD_BD, CMD_LIST, CMD_UNDO, CMD_EDIT, CMD_SWITCH,
  CMD_WHITE, CMD_DEPTH, CMD_POST, CMD_SAVE, CMD_RANDOM, CMD_QUIT, CMD_MATERIAL,
  CMD_EASY, CMD_HASH, CMD_REVERSE, CMD_BOOK, CMD_REMOVE, CMD_FORCE, CMD_BOTH,
  CMD_BLACK, CMD_CLOCK, CMD_HINT, CMD_GET, CMD_NEW, CMD_GO, CMD_HELP, CMD_NOPOST,
  CMD_OTIM, CMD_TIME, CMD_LEVEL, CMD_ST, CMD_PONDER, CMD_SETBOARD, CMD_HARD,
  CMD_XBOARD, CMD_BOGOMIPS, CMD_BENCH, CMD_ANALYZE, CMD_EXIT, CMD_MOVE_NOW,
  CMD_STATUS, CMD_PING, CMD_BK, CMD_NAME, CMD_RATING, CMD_COMPUTER, CMD_ICS,
  CMD_PAUSE, CMD_RESUME, CMD_FRITZ, CMD_DRAW, CMD_RESULT, CMD_PROTOVER,
  CMD_ACCEPTED, CMD_REJECTED, CMD_RESET, CMD_SD,
  NUM_COMMANDS
};
static_assert(CMD_GO == 27 && CMD_EXIT == 41 && CMD_NEW == 26 && CMD_RESET == 58);

// Why the last command failed; turned into the error reply by do_command.
enum command_reason : int {
  REASON_NONE = 0,
  REASON_UNKNOWN = 1,
  REASON_AMBIGUOUS = 2,
  REASON_NOT_NOW = 4,
  REASON_PARAMETERS = 8,
  REASON_NOT_IMPLEMENTED = 16,
  REASON_NO_WORD = 32,
  REASON_FAILED = 64,
};

// When a command may run. IDLE_ONLY commands return 0 (deferred) while thinking;
// OWN_RULE handlers decide by themselves.
enum class cmd_allowed : int { ALWAYS, IDLE_ONLY, OWN_RULE, NEVER, NOT_IMPLEMENTED };

struct command_tag {
  const char* word;
  int (*handler)(const char* line);  // 1 done, 0 deferred, -1 failed (reason set)
  cmd_allowed allowed;
};

constexpr int INBUF_SIZE = 128;

extern const std::array<command_tag, NUM_COMMANDS> cmds;
extern int command_error_reason;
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

// The command number of the first word (exact word, else unique prefix), or 0.
int command_match(const char* input_command);
int read_command(const char* inbuf);
// 1 done, 0 must wait until idle (nothing changed), -1 refused (reply written).
// cmd_buf is the command line; nullptr means static_inbuf.
int do_command(int command, const char* cmd_buf);

// Algebraic and pawn-coordinate moves; 1 with the complete legal move in m.
int parse_abbreviated(const char* inbuf, move_t& m);
int read_move(const char* buf, move_t& m);
// Coordinate moves and castling words by their form alone; legality unchecked.
int parse_move(const char* inbuf, move_t& m);
// True when the text has the form of an algebraic or pawn move (legality unknown).
bool looks_like_algebraic(const char* inbuf);

// What read_input_line found: a line, a line too long for the buffer (read to
// its end, to be refused whole), the end of the input, or a read error.
enum class read_result { LINE, TOO_LONG, END, ERROR };
// One line into static_inbuf, as every reader of the engine takes it: at most
// 127 characters with the newline (a line of exactly 127 without it), a
// carriage return before the newline dropped. TOO_LONG leaves the first 127
// characters. END and ERROR leave static_inbuf empty and the stream's flags clear.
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
// The handlers for one line while thinking: 1 the search may go on, 0 it stops.
int handle_search_input(std::FILE* in);
int handle_ponder_input(std::FILE* in, move_t& m, const move_t& p);
int handle_analysis_input(std::FILE* in, move_t& m);
// After pondering stopped for an algebraic reply (ponder_reply_text): 1 with the
// legal move in m; otherwise the line was carried out as a command and m is empty.
int take_ponder_reply_text(move_t& m);
