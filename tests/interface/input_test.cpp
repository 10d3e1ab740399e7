/*
 * Feeds command and move text to the engine's input code and checks return values, global state
 * and exact replies. Text travels by two main routes: run() puts a line into static_inbuf and
 * dispatches it directly, while piped_stdin with fake_search() sends bytes through the real
 * standard input to the handler that fits srch->global_search_state. Further tests call the
 * parsers, the line reader and the blocking reader themselves. The engine keeps its state in
 * globals such as brd, srch, user_move and saved_command, so tests that depend on them call
 * fresh_state() first and then set the search state before any input is handled.
 */
#include "interface/input.h"
#include "eval/network.h"
#include "eval/network_builtin.h"
#include "interface/commands.h"
#include "interface/moveread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/data.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "interface/main.h"
#include "search/mstimer.h"
#include "search/thread_state.h"
#include "search/transref.h"

namespace {

// Dispatches even when read_command() gives 0, because do_command() is what prints the error reply
// and returns -1 for it. The line has to be in static_inbuf, since do_command() gets just the
// command number and no text to take arguments from. Results: 1 means carried out at once, 0 means
// left for the main loop once any search has stopped, -1 means refused or failed.
int run(const char* line) {
  std::snprintf(static_inbuf.data(), static_inbuf.size(), "%s", line);
  const int command = read_command(static_inbuf.data());
  return do_command(command, nullptr);
}

// Returns void because ASSERT_EQ can be used only in a function without a return value.
void fresh_state() { ASSERT_EQ(reset_engine_state(), 0); }

// Standard input replaced by a pipe that the test writes to.
class piped_stdin {
 public:
  // The read end takes over descriptor 0, so code that reads stdin or polls the descriptor sees
  // the pipe. dup2() closes whatever was there before, including the pipe of an earlier test; the
  // original standard input is not restored.
  piped_stdin() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    write_fd_ = fds[1];
    // Without a buffer, stdio takes no bytes beyond the line being read. Read-ahead would empty
    // the pipe into the FILE, and a count of the bytes waiting on the descriptor would miss the
    // lines held there.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    // An earlier test may have read to the end of its pipe; the end-of-file flag of stdin would
    // otherwise carry over to this one.
    std::clearerr(stdin);
  }
  // Closes the write end only; descriptor 0 keeps this pipe's read end, so a read after this point
  // finds the end of input until the next object takes over.
  ~piped_stdin() { close_input(); }
  piped_stdin(const piped_stdin&) = delete;
  piped_stdin& operator=(const piped_stdin&) = delete;

  // Writer and reader share one thread, so the text has to fit into the pipe's own buffer; a
  // larger write would block with nobody left to drain it. Must not be called after close_input().
  void send(const std::string& text) {
    EXPECT_EQ(write(write_fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Bytes already written stay readable; the reader meets the end of input after them. Setting the
  // descriptor to -1 makes a second call harmless, which the destructor needs after a test has
  // closed the pipe itself.
  void close_input() {
    if (write_fd_ >= 0) close(write_fd_);
    write_fd_ = -1;
  }

 private:
  int write_fd_ = -1;
};

// What a search does at its polling points, without the search: returns the
// number of polls that found input.
int fake_search(int polls) {
  int seen = 0;
  // Ends early as soon as a handler asks for the search to stop, so lines behind the stopping one
  // stay in the pipe.
  for (int i = 0; i < polls && srch->abort_search == 0; ++i) {
    if (check_input() == 0) continue;
    ++seen;
    // The state is looked up afresh at each poll, as a handler can change it: the expected move
    // turns PONDERING into SEARCHING, and the next line then goes to the other handler.
    switch (srch->global_search_state) {
      case SEARCHING: handle_search_input(stdin); break;
      case PONDERING: handle_ponder_input(stdin, user_move, ponder_move); break;
      case ANALYZING: handle_analysis_input(stdin, user_move); break;
      case IDLING: break;
    }
  }
  return seen;
}

// Squares hold the rank from 0 in the high four bits and the file from 0 in the low four: e4 is
// rank 3, file 4, hence 0x34.
constexpr int E2 = 0x14, E4 = 0x34, E5 = 0x44, E7 = 0x64, E8 = 0x74, D5 = 0x43, D7 = 0x63;

}  // namespace

// A word matches in full or as a prefix that settles on one command; "re" fits several and gives
// REASON_AMBIGUOUS. Leading blanks and text after the word are ignored, as in "  go now". Case
// counts, and a word longer than the command ("quitter") is unknown. Failures return 0 and put the
// cause into command_error_reason.
TEST(CommandMatch, ExactWordsPrefixesAndFaults) {
  fresh_state();
  struct Case {
    const char* text;
    int number;
    int reason;
  };
  const Case cases[] = {
      {"quit\n", CMD_QUIT, 0},
      {"qu\n", CMD_QUIT, 0},
      {"q\n", CMD_QUIT, 0},
      {"u\n", CMD_UNDO, 0},
      {"w\n", CMD_WHITE, 0},
      {"x\n", CMD_XBOARD, 0},
      {"t\n", CMD_TIME, 0},
      {"o-o\n", CMD_OO, 0},
      {"o-o-o\n", CMD_OOO, 0},
      {"  go now\n", CMD_GO, 0},
      {"?\n", CMD_MOVE_NOW, 0},
      {".\n", CMD_STATUS, 0},
      {"st 5\n", CMD_ST, 0},
      {"reset\n", CMD_RESET, 0},
      {"bk\n", CMD_BK, 0},
      {"Quit\n", 0, REASON_UNKNOWN},
      {"quitter\n", 0, REASON_UNKNOWN},
      {"unknown\n", 0, REASON_UNKNOWN},
      {"re\n", 0, REASON_AMBIGUOUS},
      {"b\n", 0, REASON_AMBIGUOUS},
      {"e\n", 0, REASON_AMBIGUOUS},
      {"n\n", 0, REASON_AMBIGUOUS},
      {"p\n", 0, REASON_AMBIGUOUS},
      {"r\n", 0, REASON_AMBIGUOUS},
      {"s\n", 0, REASON_AMBIGUOUS},
      {"\n", 0, REASON_NO_WORD},
      {"   \n", 0, REASON_NO_WORD},
      {"", 0, REASON_NO_WORD},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_command(c.text), c.number) << c.text;
    EXPECT_EQ(command_error_reason, c.reason) << c.text;
  }
}

TEST(CommandMatch, AmbiguityNamesTheFirstTwoWordsInTableOrder) {
  fresh_state();
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_command("re\n"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Ambiguous command.(re matches at least reverse and remove)\n");
  // In xboard mode the explanation is left out, but the result is still 0.
  brd.gameopt.options |= OPT_XBOARD;
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_command("re\n"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The same word can give different results by state: "easy" is carried out during a search (1) but
// has to end pondering first (0), and "go" is refused while searching yet accepted while
// pondering. REASON_NOT_IMPLEMENTED is reported in IDLING and SEARCHING alike.
TEST(Dispatch, WhatEachStateAllows) {
  struct Case {
    global_search_state_tag state;
    const char* line;
    int result;
    int reason;  // checked when the result is -1
  };
  const Case cases[] = {
      {IDLING, "?\n", -1, REASON_NOT_NOW},
      {SEARCHING, "go\n", -1, REASON_NOT_NOW},
      {ANALYZING, "go\n", -1, REASON_NOT_NOW},
      {PONDERING, "go\n", 0, 0},
      {SEARCHING, "bd\n", 0, 0},
      {PONDERING, "new\n", 0, 0},
      {SEARCHING, "undo\n", 0, 0},
      {SEARCHING, "setboard 8/8/8/8/8/8/8/8 w\n", 0, 0},
      {SEARCHING, "quit\n", 0, 0},
      {SEARCHING, "bench\n", -1, REASON_NOT_NOW},
      {SEARCHING, "analyze\n", -1, REASON_NOT_NOW},
      {PONDERING, "easy\n", 0, 0},
      {SEARCHING, "easy\n", 1, 0},
      {PONDERING, "hard\n", 1, 0},
      {IDLING, "o-o\n", -1, REASON_NOT_NOW},
      {IDLING, "save\n", -1, REASON_NOT_IMPLEMENTED},
      {SEARCHING, "both\n", -1, REASON_NOT_IMPLEMENTED},
      {IDLING, "hint\n", -1, REASON_NOT_IMPLEMENTED},
      {IDLING, "exit\n", -1, REASON_NOT_NOW},
      {IDLING, ".\n", -1, REASON_NOT_NOW},
      {IDLING, "reset\n", -1, REASON_NOT_NOW},
      {SEARCHING, "post\n", 1, 0},
      {PONDERING, "list\n", 1, 0},
      {SEARCHING, "draw\n", 1, 0},
      {IDLING, "Quit\n", -1, REASON_UNKNOWN},
      {IDLING, "\n", -1, REASON_NO_WORD},
  };
  for (const Case& c : cases) {
    // Needed per case, because commands such as "post" or "easy" change options that the next case
    // would inherit.
    fresh_state();
    srch->global_search_state = c.state;
    // Captured just to keep the error text out of the test log; the wording is checked in
    // ErrorReplies.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(c.line), c.result) << c.line;
    testing::internal::GetCapturedStderr();
    if (c.result == -1) {
      EXPECT_EQ(command_error_reason, c.reason) << c.line;
    }
  }
}

// A reply is the reason, the line as typed and one more newline. The line brings its own newline,
// so a blank line follows. An empty line also returns -1 but is answered with silence.
TEST(Dispatch, ErrorReplies) {
  struct Case {
    const char* line;
    const char* reply;
  };
  const Case cases[] = {
      {"Quit\n", "Error (unknown command): Quit\n\n"},
      {"save\n", "Error (command not implemented): save\n\n"},
      {"?\n", "Error (command not legal now): ?\n\n"},
      {"\n", ""},
      {"setboard\n", "Error (executing command failed): setboard\n\n"},
  };
  for (const Case& c : cases) {
    fresh_state();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(c.line), -1) << c.line;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.reply) << c.line;
  }
}

TEST(Dispatch, ColourCommands) {
  fresh_state();
  computer_color = WHITE;
  srch->global_search_state = SEARCHING;
  // The engine has White already, so there is nothing to change and the command succeeds in
  // mid-search. "black" would change sides, so it returns 0 and leaves computer_color alone until
  // the search is over.
  EXPECT_EQ(run("white\n"), 1);
  EXPECT_EQ(run("black\n"), 0);
  EXPECT_EQ(computer_color, WHITE);
  srch->global_search_state = IDLING;
  EXPECT_EQ(run("black\n"), 1);
  EXPECT_EQ(computer_color, BLACK);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run("switch\n"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "computer is now playing WHITE.\n");
  EXPECT_EQ(computer_color, WHITE);
}

TEST(Dispatch, SwitchesAndNumbers) {
  fresh_state();
  EXPECT_EQ(run("depth 9\n"), 1);
  EXPECT_EQ(brd.gameopt.maxdepth, 9);
  // A missing or unreadable number counts as success and keeps the old limit of 9; a number that
  // is out of range is an error instead, see DepthBelowOneIsRefused.
  EXPECT_EQ(run("depth\n"), 1);
  EXPECT_EQ(run("depth deep\n"), 1);
  EXPECT_EQ(brd.gameopt.maxdepth, 9);
  EXPECT_EQ(run("nopost\n"), 1);
  EXPECT_EQ(brd.gameopt.options & OPT_POST, 0);
  EXPECT_EQ(run("post\n"), 1);
  EXPECT_NE(brd.gameopt.options & OPT_POST, 0);
  EXPECT_EQ(run("ponder\n"), 1);
  EXPECT_EQ(brd.gameopt.options & OPT_PONDER, 0);
  EXPECT_EQ(run("ponder off\n"), 1);  // an argument is only logged
  EXPECT_EQ(brd.gameopt.options & OPT_PONDER, 0);
  EXPECT_EQ(run("hard\n"), 1);
  EXPECT_NE(brd.gameopt.options & OPT_PONDER, 0);
  EXPECT_EQ(run("force\n"), 1);
  EXPECT_NE(brd.gameopt.options & OPT_FORCE, 0);
  // Set to the opposite of the side to move, so that the change made by "go" can be seen.
  computer_color = BLACK;
  EXPECT_EQ(run("go\n"), 1);
  EXPECT_EQ(brd.gameopt.options & OPT_FORCE, 0);
  EXPECT_EQ(computer_color, WHITE);  // the side to move
  EXPECT_EQ(run("hash\n"), 1);
  EXPECT_EQ(brd.gameopt.options & OPT_TRANSREF, 0);
  // With a table size of 0 there is nothing to switch on, so "hash" is refused, although it worked
  // two steps earlier.
  brd.gameopt.transref_size = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("hash\n"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error (command not legal now): hash\n\n");
  // "?" is refused in IDLING; while searching it acts by setting abort_search.
  srch->global_search_state = SEARCHING;
  EXPECT_EQ(run("?\n"), 1);
  EXPECT_NE(srch->abort_search, 0);
}

// A limit below one iteration would leave every search without a move to play.
TEST(Dispatch, DepthBelowOneIsRefused) {
  fresh_state();
  EXPECT_EQ(run("depth 6\n"), 1);
  // Unlike "depth" without a number, these report failure, and the limit of 6 set before must
  // survive both.
  for (const char* line : {"depth 0\n", "depth -3\n"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(line), -1) << line;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Error (executing command failed): ") + line + "\n");
    EXPECT_EQ(brd.gameopt.maxdepth, 6) << line;
  }
}

// An interface in "st" mode sends "time" before every move all the same.
TEST(Dispatch, StBudgetOutlivesTimeUntilALevel) {
  fresh_state();
  EXPECT_EQ(run("st 5\n"), 1);
  // The argument is in hundredths of a second: 1234 becomes 12340 ms. The clock is stored, but the
  // 5000 ms from "st" still decide the allocation below.
  EXPECT_EQ(run("time 1234\n"), 1);
  EXPECT_EQ(srch->game_time.left, 12340);
  allocate_time(0);
  EXPECT_EQ(srch->game_time.time_allocated, 5000U);
  // "level" ends the fixed time per move. The clock then counts again: 30000 hundredths are 300000
  // ms, and spread over 40 moves that gives 7500 ms.
  EXPECT_EQ(run("level 40 5 0\n"), 1);
  EXPECT_EQ(run("time 30000\n"), 1);
  allocate_time(0);
  EXPECT_EQ(srch->game_time.time_allocated, 7500U);
}

// "st" takes seconds with their fraction, to the millisecond: an interface
// sends "st 0.3" for three tenths, not for nothing.
TEST(Dispatch, StTakesDecimalSeconds) {
  struct Case {
    const char* line;
    int st_time;  // ms
    int total;    // s
  };
  // Digits after the third decimal are cut, not rounded: 2.9999 gives 2999 ms. Results below 1 ms,
  // negative ones included, are raised to 1, so 0.0005 gives 1. Trailing text as in "30s" is
  // ignored, and a huge number stops at INT_MAX ms. The total is in whole seconds, rounded down,
  // so 0.3 s has total 0 while fixed_time is 300.
  const Case cases[] = {
      {"st 5\n", 5000, 5},     {"st 0.3\n", 300, 0},     {"st 1.25\n", 1250, 1},
      {"st .5\n", 500, 0},     {"st 2.999\n", 2999, 2},  {"st 12.\n", 12000, 12},
      {"st 0.001\n", 1, 0},    {"st 0\n", 1, 0},         {"st -2\n", 1, 0},
      {"st 30s\n", 30000, 30}, {"st +4\n", 4000, 4},     {"st 99999999999999\n", INT_MAX, INT_MAX / 1000},
      {"st 0.0005\n", 1, 0},   {"st 2.9999\n", 2999, 2}, {"st 0.125\n", 125, 0},
  };
  for (const Case& c : cases) {
    fresh_state();
    init_game_time();
    EXPECT_EQ(run(c.line), 1) << c.line;
    EXPECT_EQ(srch->game_time.fixed_time, c.st_time) << c.line;
    EXPECT_EQ(srch->game_time.total, c.total) << c.line;
    EXPECT_EQ(srch->game_time.moves, 40) << c.line;
    EXPECT_EQ(srch->game_time.kind, limit_kind_tag::FIXED_TIME_PER_MOVE) << c.line;
    // Leaves 1000 ms on the clock, less than many of the fixed times in the table, so an
    // allocation that looked at the clock would show up in the check below.
    EXPECT_EQ(run("time 100\n"), 1);  // the interface's clock changes nothing
    allocate_time(0);
    EXPECT_EQ(srch->game_time.time_allocated, static_cast<std::uint64_t>(c.st_time)) << c.line;
  }
  // No number: the time per move stays.
  for (const char* line : {"st\n", "st x\n", "st .\n", "st -\n"}) {
    fresh_state();
    init_game_time();
    // An uncommon value goes in first, so that "unchanged" can be told from a default that was set
    // again.
    EXPECT_EQ(run("st 0.75\n"), 1);
    EXPECT_EQ(run(line), 1) << line;
    EXPECT_EQ(srch->game_time.fixed_time, 750) << line;
  }
}

// "sd" is the xboard protocol's word for the depth limit.
TEST(Dispatch, SdSetsTheDepthLimit) {
  fresh_state();
  EXPECT_EQ(read_command("sd 4\n"), CMD_SD);
  EXPECT_EQ(command_error_reason, 0);
  EXPECT_EQ(run("sd 4\n"), 1);
  EXPECT_EQ(brd.gameopt.maxdepth, 4);
  srch->global_search_state = SEARCHING;  // allowed at any time, as "depth"
  EXPECT_EQ(run("sd 7\n"), 1);
  EXPECT_EQ(brd.gameopt.maxdepth, 7);
  srch->global_search_state = IDLING;
  EXPECT_EQ(run("sd\n"), 1);
  EXPECT_EQ(brd.gameopt.maxdepth, 7);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("sd 0\n"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error (executing command failed): sd 0\n\n");
  EXPECT_EQ(brd.gameopt.maxdepth, 7);
  // "s" stays ambiguous, as it was.
  EXPECT_EQ(read_command("s\n"), 0);
  EXPECT_EQ(command_error_reason, REASON_AMBIGUOUS);
}

// "level" takes moves, base time and increment. The base is in minutes, or minutes and seconds
// with a colon; total holds it in seconds and left in milliseconds, so "level 40 5 0" gives 300
// and 300000.
TEST(Dispatch, ClockCommands) {
  fresh_state();
  EXPECT_EQ(run("level 40 5 0\n"), 1);
  EXPECT_EQ(srch->game_time.moves, 40);
  EXPECT_EQ(srch->game_time.total, 300);
  EXPECT_EQ(srch->game_time.left, 300000);
  EXPECT_EQ(srch->game_time.kind, limit_kind_tag::GAME_CLOCK);
  // The interface's hundredths in milliseconds.
  EXPECT_EQ(run("time 12345\n"), 1);
  EXPECT_EQ(srch->game_time.left, 123450);
  EXPECT_EQ(run("otim 999\n"), 1);
  EXPECT_EQ(srch->game_time.o_left, 9990);
  EXPECT_EQ(run("time\n"), 1);  // no number: unchanged
  EXPECT_EQ(srch->game_time.left, 123450);
  // Written directly, so that the two-argument "level" below has an increment to keep.
  srch->game_time.increment = 7000;
  EXPECT_EQ(run("level 30 2\n"), 1);  // the increment is kept
  EXPECT_EQ(srch->game_time.increment, 7000);
  EXPECT_EQ(srch->game_time.left, 120000);
  // Minutes and seconds, and increments of a fraction of a second.
  struct Level {
    const char* line;
    int total, left, increment;
  };
  // The increment follows the same rule as "st": decimals down to the millisecond, the rest cut,
  // so 1.9999 gives 1999. In "0:05" the seconds stand alone, and "5:0" with one digit after the
  // colon is 300 seconds.
  const Level levels[] = {
      {"level 0 0:30 0\n", 30, 30000, 0},     {"level 40 1:05 0.5\n", 65, 65000, 500},
      {"level 0 1 0.5\n", 60, 60000, 500},    {"level 0 0:10 0.1\n", 10, 10000, 100},
      {"level 0 2 .25\n", 120, 120000, 250},  {"level 0 3 1.9999\n", 180, 180000, 1999},
      {"level 0 5:0 2\n", 300, 300000, 2000}, {"level 0 0:05 0.05\n", 5, 5000, 50},
  };
  for (const Level& l : levels) {
    EXPECT_EQ(run(l.line), 1) << l.line;
    EXPECT_EQ(srch->game_time.total, l.total) << l.line;
    EXPECT_EQ(srch->game_time.left, l.left) << l.line;
    EXPECT_EQ(srch->game_time.increment, l.increment) << l.line;
  }
  // "st" also resets the increment, which the last level row had left at 50 ms.
  EXPECT_EQ(run("st 5\n"), 1);
  EXPECT_EQ(srch->game_time.moves, 40);
  EXPECT_EQ(srch->game_time.increment, 0);
  EXPECT_EQ(srch->game_time.total, 5);
  EXPECT_EQ(srch->game_time.fixed_time, 5000);
}

TEST(Dispatch, ProtocolReplies) {
  fresh_state();
  // "name", "rating" and "result" refer to the game record, so it has to be initialised before
  // they run.
  ASSERT_EQ(init_the_game(the_game), 1);
  // The protocol commands up to "result" are run in mid-search and must work there without waiting
  // for it to end.
  srch->global_search_state = SEARCHING;
  testing::internal::CaptureStdout();
  EXPECT_EQ(run("ping 7\n"), 1);
  EXPECT_EQ(run("protover 1\n"), 1);
  EXPECT_EQ(run("protover 2\n"), 1);
  // "protover 1" prints nothing, so the feature list appears once, from "protover 2". It opens
  // with done=0 and closes with done=1, which tells the interface to wait until the whole list has
  // arrived. The network name is taken from the built-in network, so a change of network does not
  // break the comparison.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "pong 7\nfeature done=0 ping=1 setboard=1 name=1\n"
            "feature option=\"MultiPV -spin 1 1 32\"\n"
            "feature option=\"Search -combo *classic /// strong\"\n"
            "feature option=\"UCI_LimitStrength -check 0\"\nfeature option=\"UCI_Elo -spin 2000 600 2000\"\n"
            "feature option=\"Evaluation -combo *network /// classic\"\n"
            "feature option=\"EvalFile -file " +
                std::string(builtin_network_bytes().name) +
                "\"\n"
                "feature exclude=1\n"
                "feature smp=1\n"
                "feature memory=1\n"
                "feature myname=\"Brimvaldine 2.16.pl1 KW\" done=1\n");
  // The name is cut at 63 characters, not refused.
  const std::string longname(100, 'n');
  EXPECT_EQ(run(("name " + longname + "\n").c_str()), 1);
  EXPECT_EQ(std::string(the_game->opponent_name), longname.substr(0, 63));
  EXPECT_EQ(run("rating 2100 1900\n"), 1);
  EXPECT_EQ(the_game->my_elo, 2100);
  EXPECT_EQ(the_game->opponent_elo, 1900);
  // The end of the game both switches pondering off and stops the running search.
  EXPECT_EQ(run("result 1-0 {White mates}\n"), 1);
  EXPECT_EQ(brd.gameopt.options & OPT_PONDER, 0);
  EXPECT_NE(srch->abort_search, 0);
  srch->global_search_state = IDLING;
  testing::internal::CaptureStdout();
  EXPECT_EQ(run("xboard\n"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
  EXPECT_EQ(brd.gameopt.options & (OPT_XBOARD | OPT_POST), OPT_XBOARD | OPT_POST);
  // "reset" is refused in a fresh idle state, see WhatEachStateAllows, but is accepted here after
  // "xboard" and "fritz".
  EXPECT_EQ(run("fritz\n"), 1);
  EXPECT_EQ(run("reset\n"), 1);
}

// xboard's "memory N": the transposition table of UCI's Hash N; what cannot be
// had is refused and the table there kept.
TEST(Dispatch, MemorySizesTheTable) {
  fresh_state();
  // Gives the test a table of known size to start from, whatever ran before it.
  ASSERT_EQ(init_transref_table(TT_DEFAULT_BITS), 0);
  EXPECT_EQ(run("memory 256\n"), 1);
  // The size is a power of two that fits into the megabytes asked for, and transref_size is its
  // exponent. The numbers fit 24 bytes a slot: 2^17 slots make 3 megabytes, and 2^23 make 192,
  // while 2^24 would need 384 and exceed 256.
  EXPECT_EQ(tt_sizemask + 1, 1U << 23);
  EXPECT_EQ(brd.gameopt.transref_size, 23);
  EXPECT_EQ(run("memory 3\n"), 1);
  EXPECT_EQ(tt_sizemask + 1, 1U << 17);
  // A cap of 64 megabytes makes large requests fail on any machine, without depending on how much
  // memory it has.
  table_alloc_limit = std::size_t{64} << 20;
  for (const char* line : {"memory 1024\n", "memory 999999\n", "memory 0\n", "memory lots\n", "memory\n"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(line), -1) << line;
    const std::string err = testing::internal::GetCapturedStderr();
    if (std::strcmp(line, "memory 1024\n") == 0) {
      EXPECT_EQ(err,
                "memory: no table of 1024 megabytes could be allocated; the table stays at 3 megabytes\n"
                "Error (executing command failed): memory 1024\n\n");
    }
    // The request is cut to 32768 megabytes before the allocation is tried, so the message names
    // that number and not 999999.
    if (std::strcmp(line, "memory 999999\n") == 0) {
      EXPECT_NE(err.find("no table of 32768 megabytes"), std::string::npos) << err;
    }
    // Size and recorded exponent must both still describe the table of 3 megabytes after each
    // refusal.
    EXPECT_EQ(tt_sizemask + 1, 1U << 17) << line;
    EXPECT_EQ(brd.gameopt.transref_size, 17) << line;
  }
  // The limit is a global; it is lifted before the reset so that neither the reset nor a later
  // test works under the small cap.
  table_alloc_limit = ~std::size_t{0};
  ASSERT_EQ(reset_engine_state(), 0);
}

// Checks how text becomes a move: the target square goes into the high byte and the origin into
// the low one, so White's "O-O", e1 (0x04) to g1 (0x06), is 0x0604. Castling depends on brd.turn;
// Black's is 0x7674. Promotion letters may be English or German, in either case. An unfitting
// fifth character such as "9" is dropped, but "k" refuses the text. "a3" directly before the
// newline stands for a2a3, while "a3 " and "e4" are no coordinate moves.
TEST(CoordinateMoves, FormOfTheText) {
  struct Case {
    unsigned side;
    const char* text;
    int result;
    int from_to;
    int special;
    // -1 marks rows where this field is not compared.
    int cap_pro;
  };
  const Case cases[] = {
      {WHITE, "e2e4\n", 1, make_from_to(E2, E4), 0, 0},
      {WHITE, "e2e4   \n", 1, make_from_to(E2, E4), 0, 0},
      {WHITE, "g1f3\n", 1, make_from_to(0x06, 0x25), 0, 0},
      {WHITE, "e7e8q\n", 1, make_from_to(E7, E8), SPECIAL_PROMOTION, QUEEN << 8},
      {WHITE, "e7e8Q\n", 1, make_from_to(E7, E8), SPECIAL_PROMOTION, QUEEN << 8},
      {WHITE, "e7e8d\n", 1, make_from_to(E7, E8), SPECIAL_PROMOTION, QUEEN << 8},
      {WHITE, "e7e8t\n", 1, make_from_to(E7, E8), SPECIAL_PROMOTION, ROOK << 8},
      {WHITE, "e7e8L\n", 1, make_from_to(E7, E8), SPECIAL_PROMOTION, BISHOP << 8},
      {WHITE, "e7e8s\n", 1, make_from_to(E7, E8), SPECIAL_PROMOTION, KNIGHT << 8},
      {WHITE, "e7e8n\n", 1, make_from_to(E7, E8), SPECIAL_PROMOTION, KNIGHT << 8},
      {WHITE, "e7e89\n", 1, make_from_to(E7, E8), 0, 0},
      {WHITE, "e7e8k\n", 0, 0, 0, 0},
      {WHITE, "O-O\n", 1, 0x0604, SPECIAL_CASTLING, -1},
      {BLACK, "0-0\n", 1, 0x7674, SPECIAL_CASTLING, -1},
      {BLACK, "o-o-o\n", 1, 0x7274, SPECIAL_CASTLING, -1},
      {WHITE, "O-O-O\n", 1, 0x0204, SPECIAL_CASTLING, -1},
      {WHITE, "a3\n", 1, 0x2010, 0, 0},
      {BLACK, "a3\n", 1, 0x2010, 0, 0},
      {WHITE, "a3 \n", 0, 0, 0, 0},
      {WHITE, "e4\n", 0, 0, 0, 0},
      {WHITE, "bd\n", 0, 0, 0, 0},
      {WHITE, "\n", 0, 0, 0, 0},
      {WHITE, "E2E4\n", 0, 0, 0, 0},
      {WHITE, "e9e4\n", 0, 0, 0, 0},
      {WHITE, "i2i4\n", 0, 0, 0, 0},
      {WHITE, "Nf3\n", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    brd.turn = c.side;
    move_t m{};
    EXPECT_EQ(parse_move(c.text, m), c.result) << c.text;
    if (c.result != 1) continue;
    EXPECT_EQ(m.from_to, c.from_to) << c.text;
    EXPECT_EQ(m.special, c.special) << c.text;
    if (c.cap_pro >= 0) {
      EXPECT_EQ(m.cap_pro, c.cap_pro) << c.text;
    }
  }
  // The last row may leave either side here, and brd.turn outlives the test.
  brd.turn = WHITE;
}

// In the thinking states both readers decline even an ordinary first move, so callers must put the
// state back to IDLING before they read a move this way.
TEST(AlgebraicMoves, OnlyWhileIdle) {
  fresh_state();
  move_t m{};
  for (auto state : {SEARCHING, PONDERING, ANALYZING}) {
    srch->global_search_state = state;
    EXPECT_EQ(parse_abbreviated("e4\n", m), 0);
    EXPECT_EQ(read_move("e2e4\n", m), 0);
  }
}

TEST(SearchInput, CommandsActSavedOrRefused) {
  fresh_state();
  piped_stdin in;
  srch->global_search_state = SEARCHING;
  in.send("post\ndepth 5\ne2e4\nbd\nlist\n");
  testing::internal::CaptureStderr();
  // "post", "depth 5", the refused "e2e4" and "bd" take one poll each. "bd" sets abort_search, so
  // the loop ends before "list" although 96 polls are left.
  EXPECT_EQ(fake_search(100), 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error (unknown command): e2e4\n\n");
  EXPECT_EQ(brd.gameopt.maxdepth, 5);
  EXPECT_EQ(user_move.from_to, 0);  // a move is no move while the engine searches
  EXPECT_EQ(saved_command, CMD_BD);
  EXPECT_NE(srch->abort_search, 0);
  EXPECT_EQ(handle_search_input(stdin), 0);  // stopping already: nothing more is read
  // saved_command keeps the number alone, so the text of the line has to remain in static_inbuf
  // for whoever carries it out.
  EXPECT_STREQ(static_inbuf.data(), "bd\n");
  // The rest stays queued for the next reader.
  char rest[16] = "";
  ASSERT_NE(std::fgets(rest, sizeof rest, stdin), nullptr);
  EXPECT_STREQ(rest, "list\n");
}

TEST(SearchInput, PendingCountCoversEveryLine) {
  fresh_state();
  piped_stdin in;
  srch->global_search_state = SEARCHING;
  in.send("depth 5\ndepth 6\n");
  // Both lines are 8 bytes long with their newlines. A handler reads one line and takes its length
  // off input_pending, so 16 falls to 8 and the second line is still known to be waiting.
  EXPECT_EQ(check_input(), 16);
  EXPECT_EQ(handle_search_input(stdin), 1);
  EXPECT_EQ(brd.gameopt.maxdepth, 5);
  EXPECT_EQ(input_pending, 8);
  EXPECT_EQ(check_input(), 8);
  EXPECT_EQ(handle_search_input(stdin), 1);
  EXPECT_EQ(brd.gameopt.maxdepth, 6);
  EXPECT_EQ(check_input(), 0);
  // An empty pipe that is still open is no end of input and must not stop the search.
  EXPECT_EQ(srch->abort_search, 0);
}

// The bytes after a NUL are read with the line; the count of waiting bytes must
// lose them too, or the next poll blocks in a read that finds nothing.
TEST(SearchInput, NulByteInALineIsCountedWithTheLine) {
  fresh_state();
  piped_stdin in;
  srch->global_search_state = SEARCHING;
  // The length is given because the string would otherwise end at the NUL: 6 characters, the NUL,
  // 12 letters and the newline make 20 bytes.
  const std::string line("ping 1\0abcdefghijkl\n", 20);
  in.send(line);
  EXPECT_EQ(check_input(), 20);
  testing::internal::CaptureStdout();
  EXPECT_EQ(handle_search_input(stdin), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "pong 1\n");
  // The command is just "ping 1", yet all 20 bytes have to be taken off.
  EXPECT_EQ(input_pending, 0);
  EXPECT_EQ(check_input(), 0);
}

// Lines from Windows tools end in CR LF; the CR is no part of the command.
TEST(SearchInput, CarriageReturnBeforeTheNewlineEndsTheLine) {
  fresh_state();
  piped_stdin in;
  srch->global_search_state = SEARCHING;
  in.send("ping 5\r\ndepth 7\r\npost\r\n");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // One poll per line: the CR must neither become part of the word, which would make "post"
  // unknown, nor be left out of the byte count checked below.
  EXPECT_EQ(fake_search(3), 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "pong 5\n");
  EXPECT_EQ(brd.gameopt.maxdepth, 7);
  EXPECT_EQ(input_pending, 0);
  EXPECT_EQ(srch->abort_search, 0);
}

TEST(SearchInput, EndOfInputStopsTheSearch) {
  fresh_state();
  piped_stdin in;
  srch->global_search_state = SEARCHING;
  in.send("post\n");
  // Closed before the first poll, so "post" has to be read and acted on before the end is noticed.
  in.close_input();
  // The end is looked for now and then; keep polling until it has been seen.
  int seen = 0;
  while (srch->abort_search == 0) seen += fake_search(1000);
  // One poll for "post" and one for the end of the input; polls that find nothing are not counted.
  EXPECT_EQ(seen, 2);
  EXPECT_NE(srch->abort_search, 0);
  EXPECT_EQ(saved_command, 0);
}

// A line longer than the buffer is refused whole in every thinking state: its
// tail is no command of its own, and the search goes on.
TEST(SearchInput, LongLineIsRefusedWhole) {
  // Exactly 127 characters, the longest text the buffer holds. What follows in the pipe starts
  // with "quit", which would stop the search if the tail were read as a line.
  const std::string head = "ping 1" + std::string(121, ' ');
  for (const global_search_state_tag state : {SEARCHING, PONDERING, ANALYZING}) {
    fresh_state();
    piped_stdin in;
    srch->global_search_state = state;
    const std::string text = head + "quit\n" + std::string(200, 'z') + "\n";
    in.send(text);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Two overlong lines take two polls, however many reads their tails need. The ping at the head
    // of the first must go unanswered, and the discarded bytes must leave input_pending too.
    EXPECT_EQ(fake_search(10), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error (line longer than 127 characters): " + head + "...\n" +
                  "Error (line longer than 127 characters): " + std::string(127, 'z') + "...\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(srch->abort_search, 0);
    EXPECT_EQ(saved_command, 0);
    EXPECT_EQ(input_pending, 0);
  }
}

// The line at the limit is an ordinary line, whichever line end it has, and
// leaves nothing behind for another read.
TEST(LineReader, LimitAndLineEnds) {
  const std::string at_limit = "ping 3" + std::string(121, ' ');
  // With 127 characters there is no room for the newline, so the line comes back without it; with
  // 126 it is kept, and CR LF is stored as a plain newline. A CR that no newline follows is an
  // ordinary character and makes the line too long.
  const struct {
    std::string text;
    read_result result;
    std::string line;
  } cases[] = {
      {at_limit + "\n", read_result::LINE, at_limit},
      {at_limit + "\r\n", read_result::LINE, at_limit},
      {at_limit.substr(1) + "\r\n", read_result::LINE, at_limit.substr(1) + "\n"},
      {at_limit.substr(1) + "\n", read_result::LINE, at_limit.substr(1) + "\n"},
      {at_limit + "x\n", read_result::TOO_LONG, at_limit},
      {at_limit + "\rx\n", read_result::TOO_LONG, at_limit},
      {at_limit + std::string(500, 'x') + "\r\n", read_result::TOO_LONG, at_limit},
      {at_limit + "xyz", read_result::TOO_LONG, at_limit},
  };
  for (const auto& c : cases) {
    piped_stdin in;
    // The extra line shows whether anything of the first was left behind. Where the case has no
    // newline of its own, "next" joins it and is discarded with the tail.
    in.send(c.text + "next\n");
    EXPECT_EQ(read_input_line(stdin), c.result) << c.text;
    EXPECT_EQ(std::string(static_inbuf.data()), c.line) << c.text;
    // Without a newline in the case everything has been consumed, and a second read would block on
    // the open pipe.
    if (c.text.back() == '\n') {
      EXPECT_EQ(read_input_line(stdin), read_result::LINE) << c.text;
      EXPECT_STREQ(static_inbuf.data(), "next\n") << c.text;
    }
  }
}

// The expected move changes PONDERING to SEARCHING and lets the search run on. Another move stops
// it and is kept in user_move, and a command that cannot run now stops it and is kept in
// saved_command. "depth" is carried out on the spot.
TEST(PonderInput, ExpectedMoveOtherMoveAndCommands) {
  struct Case {
    const char* line;
    move_t expected;
    global_search_state_tag state_after;
    bool aborted;
    int user_from_to;
    int saved;
  };
  const move_t e7e5{make_from_to(E7, E5), SPECIAL_DOUBLE_PUSH, 0, 0};
  // The promoted piece is part of the comparison: "e7e8" without a letter is taken as the expected
  // queening, while "e7e8n" is a different move and ends the pondering.
  const move_t queening{make_from_to(E7, E8), SPECIAL_PROMOTION, QUEEN << 8, 0};
  const Case cases[] = {
      {"e7e5\n", e7e5, SEARCHING, false, make_from_to(E7, E5), 0},
      {"d7d5\n", e7e5, PONDERING, true, make_from_to(D7, D5), 0},
      {"e7e8q\n", queening, SEARCHING, false, make_from_to(E7, E8), 0},
      {"e7e8\n", queening, SEARCHING, false, make_from_to(E7, E8), 0},
      {"e7e8n\n", queening, PONDERING, true, make_from_to(E7, E8), 0},
      {"new\n", e7e5, PONDERING, true, 0, CMD_NEW},
      {"go\n", e7e5, PONDERING, true, 0, CMD_GO},
      {"depth 3\n", e7e5, PONDERING, false, 0, 0},
      {"e7e8k\n", e7e5, PONDERING, false, 0, 0},  // no move: an unknown command
  };
  for (const Case& c : cases) {
    fresh_state();
    piped_stdin in;
    srch->global_search_state = PONDERING;
    // The handler compares the typed move with this one, so it has to be set before the poll.
    ponder_move = c.expected;
    in.send(c.line);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fake_search(1), 1) << c.line;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(srch->global_search_state, c.state_after) << c.line;
    EXPECT_EQ(srch->abort_search != 0, c.aborted) << c.line;
    EXPECT_EQ(user_move.from_to, c.user_from_to) << c.line;
    EXPECT_EQ(saved_command, c.saved) << c.line;
  }
}

// Only the root knows which move "Nf3" names: the handler stops the pondering
// and the line is read there once the expected reply has been taken back.
TEST(PonderInput, AlgebraicReplyIsReadAtTheRoot) {
  const move_t e7e5{make_from_to(E7, E5), SPECIAL_DOUBLE_PUSH, 0, 0};
  struct Case {
    const char* line;
    int result;
    int from_to;
    const char* reply;
  };
  const Case cases[] = {
      {"Nf3\n", 1, make_from_to(0x06, 0x25), ""},
      {"e4\n", 1, make_from_to(E2, E4), ""},
      {"Nf6\n", 0, 0, "Error (unknown command): Nf6\n\n"},  // not a move for White
  };
  for (const Case& c : cases) {
    fresh_state();
    // Puts up the starting position with White to move, so "Nf3" has one meaning, g1 to f3, and
    // "Nf6" has none.
    ASSERT_EQ(setup_board(nullptr), 1);
    piped_stdin in;
    srch->global_search_state = PONDERING;
    ponder_move = e7e5;
    in.send(c.line);
    EXPECT_EQ(fake_search(1), 1) << c.line;
    EXPECT_NE(srch->abort_search, 0) << c.line;
    // This flag is what marks the line as still unread; user_move cannot hold it yet, and
    // saved_command stays 0 because it is no command.
    EXPECT_TRUE(ponder_reply_text) << c.line;
    EXPECT_EQ(saved_command, 0) << c.line;
    // Algebraic text is read in IDLING alone, as the OnlyWhileIdle test shows, so the state has to
    // change before the line is taken.
    srch->global_search_state = IDLING;
    move_t m{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(take_ponder_reply_text(m), c.result) << c.line;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.reply) << c.line;
    EXPECT_EQ(m.from_to, c.from_to) << c.line;
    // Cleared after a refusal as well as after a move, so the same line is not taken twice.
    EXPECT_FALSE(ponder_reply_text);
  }
}

// No command word has the form of a move, or a command would stop the pondering.
// The castling words are moves already.
TEST(PonderInput, NoCommandLooksLikeAnAlgebraicMove) {
  // Walks the whole command table, so a newly added word that has the shape of a move fails here.
  for (const command_tag& c : cmds) {
    const std::string line = std::string(c.word) + "\n";
    move_t m{};
    if (parse_move(line.c_str(), m) != 0) continue;
    EXPECT_FALSE(looks_like_algebraic(line.c_str())) << c.word;
  }
  // The counterpart: shows that the check does recognise moves, as a function that refused
  // everything would pass the loop above.
  for (const char* move : {"Nf3\n", "exd5\n", "e8=Q\n", "Nbd7\n", "O-O\n", "Qh4+\n"}) {
    EXPECT_TRUE(looks_like_algebraic(move)) << move;
  }
}

TEST(AnalysisInput, MovesStopCommandsAct) {
  fresh_state();
  piped_stdin in;
  srch->global_search_state = ANALYZING;
  in.send("depth 4\ne2e4\npost\n");
  // While analysing, a move is accepted and stops the search, unlike in SEARCHING, where the same
  // text is an unknown command. "post" is therefore left unread.
  EXPECT_EQ(fake_search(10), 2);
  EXPECT_EQ(brd.gameopt.maxdepth, 4);
  EXPECT_EQ(user_move.from_to, make_from_to(E2, E4));
  EXPECT_NE(srch->abort_search, 0);
}

// a1a1 has the form of a move but names none: refused, and the analysis goes
// on; only the end of the input is taken for it.
TEST(AnalysisInput, NoMoveIsRefusedAndTheSearchGoesOn) {
  fresh_state();
  piped_stdin in;
  srch->global_search_state = ANALYZING;
  // A global that other code may have left set; the test clears it again at its end.
  thinking_input_ended = false;
  in.send("a1a1\ndepth 4\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(fake_search(10), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Illegal move: \n");
  EXPECT_EQ(brd.gameopt.maxdepth, 4);
  EXPECT_EQ(srch->abort_search, 0);
  EXPECT_FALSE(thinking_input_ended);
  in.close_input();
  while (srch->abort_search == 0) fake_search(1000);
  // The flag is what tells the end of the input from a move or a command, since user_move and
  // saved_command are both empty below.
  EXPECT_TRUE(thinking_input_ended);
  EXPECT_EQ(user_move.from_to, 0);
  EXPECT_EQ(saved_command, 0);
  thinking_input_ended = false;
}

TEST(BlockingReader, MovesCommandsAndRefusals) {
  fresh_state();
  ASSERT_EQ(setup_board(nullptr), 1);
  ASSERT_EQ(init_the_game(the_game), 1);
  piped_stdin in;
  // An illegal coordinate move and a refused command are answered and reading
  // goes on; the first legal move ends the call.
  in.send("g1g3\nsave\nNf3\n");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  move_t m{};
  // 0 means that a legal move is in m. One call reads all three lines, which is why the prompt
  // appears three times in front of the echoed move.
  EXPECT_EQ(fread_input(stdin, m), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Illegal move: g1g3  \nError (command not implemented): save\n\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "white:white:white:g1f3   \n");
  EXPECT_EQ(m.from_to, make_from_to(0x06, 0x25));

  // Coordinate text of a piece move is read by the second reader and completed.
  in.send("b1c3\n");
  testing::internal::CaptureStdout();
  // The prompt is still White's: fread_input() returns the move without playing it on the board.
  EXPECT_EQ(fread_input(stdin, m), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "white:b1c3   \n");
  EXPECT_EQ(m.from_to, make_from_to(0x01, 0x22));

  // "go" comes back to the loop; in xboard mode nothing is prompted or echoed.
  brd.gameopt.options |= OPT_XBOARD;
  in.send("go\ne2e4\n");
  testing::internal::CaptureStdout();
  // A command for the main loop comes back as its number, with m cleared of the move from the call
  // before; "e2e4" waits for the next call.
  EXPECT_EQ(fread_input(stdin, m), CMD_GO);
  EXPECT_EQ(m.from_to, 0);
  EXPECT_EQ(fread_input(stdin, m), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The text says nothing about a double push; the reader fills it in from the position.
  EXPECT_EQ(m.special, SPECIAL_DOUBLE_PUSH);
}

TEST(BlockingReaderDeathTest, EndOfInputEndsAsQuitDoes) {
  fresh_state();
  // The block runs in a child process, so neither the exit nor the replaced standard input touches
  // this one. "post" is handled first, then the end of the input leads to exit code 0. The pattern
  // is anchored at both ends, so the child may print nothing else to stderr.
  EXPECT_EXIT(
      {
        piped_stdin in;
        in.send("post\n");
        in.close_input();
        move_t m{};
        fread_input(stdin, m);
      },
      testing::ExitedWithCode(0), "^EOF encountered while reading input\\.\n$");
}
