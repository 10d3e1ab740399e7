// The command table and its dispatcher: every command word the console and
// xboard understand, its handler, when it may run and its error reply.
#pragma once

#include <array>

// Command numbers: the index of each word in cmds. saved_command and the
// blocking reader's result carry these numbers.
enum command_number : int {
  CMD_UNKNOWN = 0,
  CMD_OO,
  CMD_OOO,
  CMD_BD,
  CMD_LIST,
  CMD_UNDO,
  CMD_EDIT,
  CMD_SWITCH,
  CMD_WHITE,
  CMD_DEPTH,
  CMD_POST,
  CMD_SAVE,
  CMD_RANDOM,
  CMD_QUIT,
  CMD_MATERIAL,
  CMD_EASY,
  CMD_HASH,
  CMD_REVERSE,
  CMD_BOOK,
  CMD_REMOVE,
  CMD_FORCE,
  CMD_BOTH,
  CMD_BLACK,
  CMD_CLOCK,
  CMD_HINT,
  CMD_GET,
  CMD_NEW,
  CMD_GO,
  CMD_HELP,
  CMD_NOPOST,
  CMD_OTIM,
  CMD_TIME,
  CMD_LEVEL,
  CMD_ST,
  CMD_PONDER,
  CMD_SETBOARD,
  CMD_HARD,
  CMD_XBOARD,
  CMD_BOGOMIPS,
  CMD_BENCH,
  CMD_ANALYZE,
  CMD_EXIT,
  CMD_MOVE_NOW,
  CMD_STATUS,
  CMD_PING,
  CMD_BK,
  CMD_NAME,
  CMD_RATING,
  CMD_COMPUTER,
  CMD_ICS,
  CMD_PAUSE,
  CMD_RESUME,
  CMD_FRITZ,
  CMD_DRAW,
  CMD_RESULT,
  CMD_PROTOVER,
  CMD_ACCEPTED,
  CMD_REJECTED,
  CMD_RESET,
  CMD_SD,
  CMD_OPTION,
  CMD_EXCLUDE,
  CMD_INCLUDE,
  CMD_CORES,
  CMD_MEMORY,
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
  // Protocol words an interface sends whole: no abbreviation of the console
  // finds them, so that the abbreviations it had stay as they were.
  bool whole_word = false;
};

extern const std::array<command_tag, NUM_COMMANDS> cmds;
extern int command_error_reason;

// The depth limit that "new" sets again: the one the program started with
// (--maxdepth, or the default), not what "sd" or "depth" made of it since.
void set_new_game_depth(int depth);

// The command number of the first word (exact word, else unique prefix), or 0.
int command_match(const char* input_command);
int read_command(const char* inbuf);
// 1 done, 0 must wait until idle (nothing changed), -1 refused (reply written).
// cmd_buf is the command line; nullptr means static_inbuf.
int do_command(int command, const char* cmd_buf);
