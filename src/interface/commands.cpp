#include "interface/commands.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/data.h"
#include "board/execute.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "book/admin.h"
#include "book/book.h"
#include "eval/network.h"
#include "interface/analyse.h"
#include "interface/chessio.h"
#include "interface/editor.h"
#include "interface/input.h"
#include "interface/main.h"
#include "interface/moveread.h"
#include "interface/settings.h"
#include "interface/uci.h"
#include "log/logger.h"
#include "search/history.h"
#include "search/mstimer.h"
#include "search/multipv.h"
#include "search/strength.h"
#include "search/strong.h"
#include "search/thread_state.h"
#include "search/threads.h"
#include "search/transref.h"
#include "suites/test.h"

// Written by command_match() and fail(), cleared by read_command(). It has to survive from the
// reading of a word to do_command(), which reports it for an unmatched command.
int command_error_reason = 0;

namespace {
int new_game_depth = DEFAULT_MAXDEPTH;
}  // namespace

void set_new_game_depth(int depth) { new_game_depth = depth; }

namespace {

// ---------------------------------------------------------------- arguments

bool is_blank(char c) { return c == ' '; }
// The newline counts because a handler's line may still carry it. A tab does not end a word.
bool ends_word(char c) { return c == '\0' || c == ' ' || c == '\n'; }

// The text after the first word of line.
const char* after_first_word(const char* line) {
  while (is_blank(*line)) ++line;
  while (!ends_word(*line)) ++line;
  // Points at the blank, newline or terminator behind the word and is never null, so the argument
  // readers can start from it even when there are no arguments.
  return line;
}

// Copies the word at p (blanks skipped) into out, cut to size - 1 characters;
// returns the position after the word, or nullptr when there is no word.
const char* take_word(const char* p, char* out, std::size_t size) {
  while (is_blank(*p)) ++p;
  // Nothing is written to out in this case, so callers test the result before they use the buffer.
  if (ends_word(*p)) return nullptr;
  std::size_t n = 0;
  while (!ends_word(*p)) {
    // A long word is cut in the copy but skipped whole in the input: with size 4, "abcdef" gives
    // "abc" and the position after the 'f'. One byte is kept for the terminator, so size must be
    // at least 1.
    if (n + 1 < size) out[n++] = *p;
    ++p;
  }
  out[n] = '\0';
  return p;
}

// Reads the next decimal integer at p in the manner of sscanf("%d"): false when
// there is none, and p is then left alone so that later numbers are not read.
bool take_int(const char*& p, int& value) {
  // Works on a copy, so that p moves only after a number has been read.
  const char* q = p;
  while (*q == ' ' || *q == '\t') ++q;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(q, &end, 10);
  // No digits were consumed. value keeps what it held, which the callers use as their default.
  if (end == q) return false;
  // strtol itself stops at the limits of long, so a number of any length ends at INT_MAX or
  // INT_MIN instead of wrapping.
  if (v > INT_MAX) {
    value = INT_MAX;
  } else if (v < INT_MIN) {
    value = INT_MIN;
  } else {
    value = static_cast<int>(v);
  }
  p = end;
  return true;
}

// Returns the -1 that do_command() answers with an error message, so that a handler can refuse in
// one statement.
int fail(int reason) {
  command_error_reason = reason;
  return -1;
}

bool idle() { return srch->global_search_state == IDLING; }

// The position text of a set-up has to be writable: the reader cuts it up.
struct position_text {
  // Wrapping the array in a struct allows it to be copied by assignment, as cmd_edit() does for
  // its error message.
  char text[INBUF_SIZE];
};

// The old game's moves do not belong to a new position: taking them back would
// move pieces that are not there. Names and ratings stay.
void forget_game_moves() {
  // The history entries themselves stay; with current_move at 0 fprint_game() lists none of them.
  if (the_game) {
    the_game->current_move = 0;
    the_game->last_in_book = 0;
  }
}

// ------------------------------------------------------------------ commands

int cmd_refused(const char*) { return fail(REASON_NOT_NOW); }
// Fills the table's NOT_IMPLEMENTED entries. do_command() answers those, like the NEVER ones,
// before it would call a handler.
int cmd_not_implemented(const char*) { return fail(REASON_NOT_IMPLEMENTED); }

int cmd_bd(const char*) {
  fprint_board(stdout);
  return 1;
}

int cmd_list(const char*) {
  fprint_game(stdout, the_game.get());
  return 1;
}

int cmd_undo(const char*) {
  unmake_root_move(the_game);
  return 1;
}

int cmd_edit(const char*) {
  log_msg("do_command: entered edit mode.\n");
  const game_time_tag kept = srch->game_time;
  position_text pos{};
  if (edit_board(pos.text) == 0) return fail(REASON_FAILED);
  pos.text[INBUF_SIZE - 1] = '\0';
  position_text shown = pos;
  if (setup_board(pos.text) == 0) {
    err_msg("Setting up chessboard failed: %s\n", shown.text);
    return fail(REASON_FAILED);
  }
  forget_game_moves();
  if (kept.kind != limit_kind_tag::OWN_TIME_PER_MOVE) srch->game_time = kept;
  return 1;
}

int cmd_switch(const char*) {
  computer_color = computer_color == WHITE ? BLACK : WHITE;
  std::printf("computer is now playing %s.\n", computer_color == WHITE ? "WHITE" : "BLACK");
  return 1;
}

// Asking for the colour already played succeeds in any state; a real change needs the idle state
// and otherwise returns 0.
int play_colour(unsigned colour) {
  if (computer_color == colour) return 1;
  if (!idle()) return 0;
  computer_color = colour;
  log_msg("Brimvaldine is now playing %s.\n", colour == WHITE ? "WHITE" : "BLACK");
  return 1;
}

int cmd_white(const char*) { return play_colour(WHITE); }
int cmd_black(const char*) { return play_colour(BLACK); }

int cmd_depth(const char* line) {
  const char* p = after_first_word(line);
  int depth = 0;
  if (take_int(p, depth)) {
    // Below one iteration no search would find a move to play.
    if (depth < 1) return fail(REASON_FAILED);
    brd.gameopt.maxdepth = depth;
  }
  log_msg("DEPTH set to: %d\n", brd.gameopt.maxdepth);
  return 1;
}

int cmd_post(const char*) {
  brd.gameopt.options |= OPT_POST;
  return 1;
}

int cmd_nopost(const char*) {
  brd.gameopt.options &= ~OPT_POST;
  return 1;
}

int cmd_quit(const char*) {
  // During a search this returns 0 and does not quit. do_analyse() sets IDLING before it runs a
  // saved command, so a saved "quit" gets to this branch.
  if (idle()) quit();
  log_msg("Will exit after finishing search...\n");
  return 0;
}

namespace {

// "easy", "hard" and "ponder" set the Ponder setting.
void set_ponder(bool on) { setting_apply(*setting_named("Ponder", false), {.on = on}, front_end::XBOARD); }

}  // namespace

int cmd_easy(const char*) {
  if (srch->global_search_state == PONDERING) return 0;
  set_ponder(false);
  return 1;
}

int cmd_hard(const char*) {
  if (srch->global_search_state != PONDERING) set_ponder(true);
  return 1;
}

int cmd_ponder(const char* line) {
  char arg[64];
  if (take_word(after_first_word(line), arg, sizeof arg) != nullptr) {
    log_msg("Received ponder command with argument: %s.\n", arg);
  } else {
    set_ponder((brd.gameopt.options & OPT_PONDER) == 0);
  }
  return 1;
}

int cmd_book(const char* line) {
  char arg[INBUF_SIZE];
  if (take_word(after_first_word(line), arg, sizeof arg) == nullptr) std::snprintf(arg, sizeof arg, "status");
  if (std::strcmp(arg, "admin") == 0) {
    book_up(DEFAULT_BOOK_NAME);
  } else if (std::strcmp(arg, "on") == 0) {
    if (book_file)
      brd.gameopt.options |= OPT_BOOK;
    else
      std::printf("No book loaded.\n");
  } else if (std::strcmp(arg, "off") == 0) {
    brd.gameopt.options &= ~OPT_BOOK;
  } else if (std::strcmp(arg, "status") == 0) {
    book_status();
  } else if (const int opened = book_open(arg, book_file); opened == BOOK_OPENED) {
    brd.gameopt.options |= OPT_BOOK;
    std::printf("Using book %s.\n", arg);
  } else if (opened == BOOK_NOT_OPENED) {
    brd.gameopt.options &= ~OPT_BOOK;
  }  // a file that is no book leaves the earlier one as it was
  return 1;
}

int cmd_bk(const char*) {
  book_status();
  return 1;
}

int cmd_hash(const char*) {
  if (brd.gameopt.transref_size == 0) {
    log_msg("do_command: ignoring %s command.\n", "hash");
    return fail(REASON_NOT_NOW);
  }
  brd.gameopt.options ^= OPT_TRANSREF;
  log_msg("do_command: toggled transref bit, now %s.\n", (brd.gameopt.options & OPT_TRANSREF) != 0 ? "ON" : "OFF");
  return 1;
}

// Two half-moves, one of each side, so that the same side is to move again.
int cmd_remove(const char*) {
  log_msg("Undoing two plies.\n");
  unmake_root_move(the_game);
  unmake_root_move(the_game);
  return 1;
}

int cmd_force(const char*) {
  brd.gameopt.options |= OPT_FORCE;
  return 1;
}

int cmd_new(const char*) {
  // A new game searches as a fresh process would: node-limited searches repeat.
  forget_search_memory();
  const int ok = setup_board(nullptr);
  if (ok != 0 && init_the_game(the_game) == 0) err_quit("init_the_game");
  brd.gameopt.options &= ~OPT_FORCE;
  brd.gameopt.maxdepth = new_game_depth;
  log_msg("NEW game.\n");
  return ok != 0 ? 1 : fail(REASON_FAILED);
}

int cmd_go(const char*) {
  if (srch->global_search_state == PONDERING) return 0;
  if (!idle()) return fail(REASON_NOT_NOW);
  if (computer_color != brd.turn) {
    log_msg("setting computer_color to %s.\n", brd.turn == WHITE ? "WHITE" : "BLACK");
    computer_color = brd.turn;
  }
  if ((brd.gameopt.options & OPT_FORCE) != 0) {
    log_msg("Leaving force mode.\n");
    brd.gameopt.options &= ~OPT_FORCE;
  }
  return 1;
}

int cmd_help(const char*) {
  command_help(0);
  return 1;
}

int cmd_bogomips(const char*) {
  bogomips();
  return 1;
}

int cmd_bench(const char*) {
  if (!idle()) return fail(REASON_NOT_NOW);
  brd.gameopt.test = TEST_BENCH;
  bench();
  // The benchmark leaves its last position on the board.
  forget_game_moves();
  return 1;
}

int cmd_move_now(const char*) {
  if (srch->global_search_state != SEARCHING) return fail(REASON_NOT_NOW);
  srch->abort_search = 1;
  log_msg("move NOW - Stopping search.\n");
  return 1;
}

int cmd_analyze(const char*) {
  // Never a second search inside a running one: they share the board and stacks.
  if (!idle()) return fail(REASON_NOT_NOW);
  // Returns only after the mode has been left. Commands given meanwhile are run by further
  // do_command() calls inside this one.
  analyse();
  // What the analysis left counted belongs to lines already read.
  input_pending = 0;
  return 1;
}

int cmd_exit(const char*) {
  if (srch->global_search_state != ANALYZING) return fail(REASON_NOT_NOW);
  analyse_exit();
  return 1;
}

int cmd_status(const char*) {
  if (srch->global_search_state != ANALYZING) return fail(REASON_NOT_NOW);
  post_analysis_update();
  return 1;
}

// ------------------------------------------------------- protocol commands

int cmd_xboard(const char*) {
  brd.gameopt.options |= OPT_XBOARD | OPT_POST;
  std::printf("\n");
  return 1;
}

int cmd_fritz(const char*) {
  brd.gameopt.options |= OPT_XBOARD | OPT_POST | OPT_FRITZ | OPT_KEEP_TABLES;
  return 1;
}

int cmd_protover(const char* line) {
  const char* p = after_first_word(line);
  int version = 0;
  take_int(p, version);
  log_msg("Xboard protocol version %d.\n", version);
  if (version > 1) {
    std::printf("feature done=0 ping=1 setboard=1 name=1\n");
    for (const setting_tag& o : settings()) {
      if (!o.xboard) continue;
      char feature[256];
      setting_xboard_line(o, feature, sizeof feature);
      std::printf("%s", feature);
    }
    std::printf("feature exclude=1\n");
    std::printf("feature smp=1\n");
    std::printf("feature memory=1\n");
    std::printf("feature myname=\"%s\" done=1\n", the_game ? the_game->my_name : "");
  }
  return 1;
}

int cmd_no_action(const char* line) {
  log_msg("No action taken: %s", line);
  return 1;
}

int cmd_ping(const char* line) {
  const char* p = after_first_word(line);
  // A ping without a number is answered with 0.
  int n = 0;
  take_int(p, n);
  log_msg("ping-pong %d\n", n);
  std::printf("pong %d\n", n);
  std::fflush(stdout);
  return 1;
}

int cmd_setboard(const char* line) {
  const game_time_tag kept = srch->game_time;
  const char* p = after_first_word(line);
  while (is_blank(*p)) ++p;
  if (ends_word(*p)) return fail(REASON_FAILED);
  position_text pos{};
  std::snprintf(pos.text, sizeof pos.text, "%s", p);
  if (setup_board(pos.text) == 0) return fail(REASON_FAILED);
  forget_game_moves();
  fprint_board(stdout);
  if (kept.kind != limit_kind_tag::OWN_TIME_PER_MOVE) srch->game_time = kept;
  return 1;
}

// The interface's clocks count hundredths; the engine's clock milliseconds.
int hundredths_in_ms(int hundredths) {
  const long long ms = 10LL * hundredths;
  return ms > INT_MAX ? INT_MAX : (ms < INT_MIN ? INT_MIN : static_cast<int>(ms));
}

int cmd_time(const char* line) {
  const char* p = after_first_word(line);
  int hundredths = 0;
  if (take_int(p, hundredths)) {
    srch->game_time.left = hundredths_in_ms(hundredths);
    clock_reported(srch->game_time.left);
  }
  return 1;
}

int cmd_otim(const char* line) {
  const char* p = after_first_word(line);
  int hundredths = 0;
  if (take_int(p, hundredths)) srch->game_time.o_left = hundredths_in_ms(hundredths);
  return 1;
}

// Seconds written as a decimal number ("30", "0.3", ".25") in milliseconds, the
// clock's resolution: digits past the milliseconds are dropped. False, with p
// left alone, when there is no number.
bool take_seconds_ms(const char*& p, long long& ms) {
  const char* q = p;
  while (*q == ' ' || *q == '\t') ++q;
  bool negative = false;
  if (*q == '-' || *q == '+') negative = *q++ == '-';
  constexpr long long most = INT_MAX;
  bool digits = false;
  long long whole = 0;
  for (; *q >= '0' && *q <= '9'; ++q) {
    digits = true;
    if (whole <= most) whole = whole * 10 + (*q - '0');
  }
  long long m = (whole < most ? whole : most) * 1000;
  if (*q == '.') {
    ++q;
    for (long long unit = 100; *q >= '0' && *q <= '9'; ++q, unit /= 10) {
      digits = true;
      m += (*q - '0') * unit;
    }
  }
  if (!digits) return false;
  ms = negative ? -m : m;
  p = q;
  return true;
}

// "level MOVES BASE INCREMENT": the base in minutes or minutes:seconds, the
// increment in seconds with their fraction ("level 0 1 0.5").
int cmd_level(const char* line) {
  const char* p = after_first_word(line);
  long long seconds = srch->game_time.total;  // kept when the base time is missing
  int minutes = 0;
  if (take_int(p, srch->game_time.moves) && take_int(p, minutes)) {
    seconds = 60LL * minutes;
    int extra = 0;
    const char* q = p + 1;
    if (*p == ':' && *q >= '0' && *q <= '9' && take_int(q, extra)) {
      seconds += minutes < 0 ? -extra : extra;
      p = q;
    }
    long long increment = 0;
    if (take_seconds_ms(p, increment)) {
      srch->game_time.increment = static_cast<int>(std::clamp<long long>(increment, -INT_MAX, INT_MAX));
    }
  }
  seconds = std::clamp<long long>(seconds, 0, INT_MAX / 1000);
  log_msg("Set up %d %g match.\n", static_cast<int>(seconds / 60), srch->game_time.increment / 1000.0);
  srch->game_time.kind = limit_kind_tag::GAME_CLOCK;  // a control replaces a fixed time per move
  srch->game_time.total = static_cast<int>(seconds);
  srch->game_time.left = static_cast<int>(seconds * 1000);
  return 1;
}

int cmd_st(const char* line) {
  const char* p = after_first_word(line);
  // A control of 40 moves without increment, for a later "level" that omits them.
  srch->game_time.moves = 40;
  srch->game_time.increment = 0;
  long long ms = 0;
  if (take_seconds_ms(p, ms)) {
    // Less than the clock can measure is the least it can: a move must be made.
    if (ms < 1) ms = 1;
    if (ms > INT_MAX) ms = INT_MAX;
    srch->game_time.total = static_cast<int>(ms / 1000);
    // The interface goes on sending "time" with its own clock: the budget
    // does not read it.
    srch->game_time.kind = limit_kind_tag::FIXED_TIME_PER_MOVE;
    srch->game_time.fixed_time = static_cast<int>(ms);
  } else if (srch->game_time.kind == limit_kind_tag::OWN_TIME_PER_MOVE) {
    // No number after the engine's own time per move: those 40 moves on the
    // clock that is left.
    srch->game_time.kind = limit_kind_tag::GAME_CLOCK;
  }
  return 1;
}

int cmd_result(const char* line) {
  const bool we_are_white = computer_color == WHITE;
  const char* my_name = the_game ? the_game->my_name : "";
  const char* their_name = the_game ? the_game->opponent_name : "";
  const int my_elo = the_game ? the_game->my_elo : 0;
  const int their_elo = the_game ? the_game->opponent_elo : 0;
  log_msg("Game ended. %s (%d) - %s (%d): %s", we_are_white ? my_name : their_name, we_are_white ? my_elo : their_elo,
          we_are_white ? their_name : my_name, we_are_white ? their_elo : my_elo, line);
  if (srch->global_search_state == PONDERING) {
    srch->abort_search = 1;
  } else {
    brd.gameopt.options &= ~OPT_PONDER;
    if (srch->global_search_state == SEARCHING) srch->abort_search = 1;
  }
  return 1;
}

int cmd_draw(const char*) {
  log_msg("Got draw offer. Auto-declined!\n");
  return 1;
}

int cmd_name(const char* line) {
  log_msg("%s", line);
  char name[64];
  // Only the first word after the command is kept, at most 63 characters of it.
  if (the_game && take_word(after_first_word(line), name, sizeof name) != nullptr) {
    std::snprintf(the_game->opponent_name, sizeof the_game->opponent_name, "%s", name);
  }
  return 1;
}

int cmd_rating(const char* line) {
  log_msg("%s", line);
  const char* p = after_first_word(line);
  // Our own rating comes first, the opponent's second; the second is read only if the first was
  // there.
  if (the_game && take_int(p, the_game->my_elo)) take_int(p, the_game->opponent_elo);
  return 1;
}

int cmd_reset(const char*) {
  if ((brd.gameopt.options & OPT_FRITZ) == 0) return fail(REASON_NOT_NOW);
  if ((brd.gameopt.options & OPT_TRANSREF) != 0) tt_clear();
  ph_clear();
  return 1;
}

// "option NAME=VALUE": the settings announced by "protover". A change of the
// search while analysing is carried out between two searches, which start
// again with it.
namespace {

// A string option's value; an analysis that waits for the change reads it again.
char string_value[INBUF_SIZE];

bool option_named(const char* p, const char* eq, const char* name) {
  return static_cast<std::size_t>(eq - p) == std::strlen(name) && std::strncmp(p, name, eq - p) == 0;
}

// The value in xboard's words: a number for a spin, 0 or 1 for a check, a
// choice's name for a combo.
int set_option(const setting_tag& o, const char* v) {
  setting_value value;
  switch (o.type) {
    case setting_type::SPIN:
      if (!take_int(v, value.number)) return fail(REASON_FAILED);
      break;
    case setting_type::CHECK: {
      int on = 0;
      if (!take_int(v, on) || (on != 0 && on != 1)) return fail(REASON_FAILED);
      value.on = on != 0;
      break;
    }
    case setting_type::COMBO: {
      char word[INBUF_SIZE];
      if (take_word(v, word, sizeof word) == nullptr || !setting_choice(o, word, value)) return fail(REASON_FAILED);
      break;
    }
    case setting_type::STRING: {
      // The rest of the line, without its end; a file name may hold blanks.
      std::size_t n = std::strlen(v);
      while (n > 0 && std::strchr(" \t\r\n", v[n - 1]) != nullptr) --n;
      if (n >= sizeof string_value) return fail(REASON_FAILED);
      std::memcpy(string_value, v, n);
      string_value[n] = '\0';
      value.text = string_value;
      break;
    }
    case setting_type::BUTTON: return fail(REASON_FAILED);
  }
  if (!setting_accepts(o, value)) return fail(REASON_FAILED);
  if (o.restarts_analysis) {
    if (setting_is_now(o, value)) return 1;
    if (srch->global_search_state == ANALYZING) return 0;
  }
  const setting_result r = setting_apply(o, value, front_end::XBOARD);
  if (r == setting_result::NOT_A_NETWORK) {
    // xboard shows a "telluser" line to the user; the console has the message alone.
    if ((brd.gameopt.options & OPT_XBOARD) != 0)
      std::printf("telluser %s: %s; the network stays %s\n", o.name, setting_refusal(), network_name().c_str());
    else
      err_msg("%s: %s; the network stays %s", o.name, setting_refusal(), network_name().c_str());
    log_msg("%s: %s\n", o.name, setting_refusal());
    return 1;  // reported
  }
  return r == setting_result::DONE ? 1 : fail(REASON_FAILED);
}

}  // namespace

int cmd_option(const char* line) {
  const char* p = after_first_word(line);
  while (is_blank(*p)) ++p;
  const char* eq = std::strchr(p, '=');
  if (eq == nullptr) return fail(REASON_FAILED);
  for (const setting_tag& o : settings())
    if (o.xboard && option_named(p, eq, o.name)) return set_option(o, eq + 1);
  return fail(REASON_FAILED);
}

// "exclude MOVE", "include MOVE", "exclude all", "include all": the root moves
// an analysis leaves out. The analysis starts again between two searches.
int exclusion_command(const char* line, bool exclude) {
  if (srch->global_search_state == ANALYZING) return 0;
  if (!analysis_mode()) return fail(REASON_NOT_NOW);
  char word[INBUF_SIZE];
  if (take_word(after_first_word(line), word, sizeof word) == nullptr) return fail(REASON_PARAMETERS);
  if (std::strcmp(word, "all") == 0) {
    if (exclude)
      exclude_all_root_moves();
    else
      include_all_root_moves();
    return 1;
  }
  move_t m{};
  if (parse_move(word, m) == 0) return fail(REASON_FAILED);
  const bool done = exclude ? exclude_root_move(m) : include_root_move(m);
  return done ? 1 : fail(REASON_FAILED);
}

int cmd_exclude(const char* line) { return exclusion_command(line, true); }
int cmd_include(const char* line) { return exclusion_command(line, false); }

// "cores N": at most N threads, from the next search on; more than the
// machine has are as many as it has.
int cmd_cores(const char* line) {
  const char* p = after_first_word(line);
  int n = 0;
  if (!take_int(p, n) || n < 1) return fail(REASON_FAILED);
  const setting_tag& threads = *setting_named("Threads", false);
  setting_apply(threads, {.number = std::min(n, setting_max(threads))}, front_end::XBOARD);
  return 1;
}

// "memory N": the megabytes the interface lets the hash tables take. The
// transposition table gets the largest size within them, as with UCI's Hash
// (more than its largest size is the largest); when that cannot be had the
// table stays as it was.
int cmd_memory(const char* line) {
  const char* p = after_first_word(line);
  int mb = 0;
  if (!take_int(p, mb) || mb < UCI_HASH_MIN_MB) return fail(REASON_FAILED);
  const setting_tag& hash = *setting_named("Hash", false);
  mb = std::min(mb, setting_max(hash));
  if (setting_apply(hash, {.number = mb}, front_end::XBOARD) != setting_result::DONE) {
    err_msg("memory: no table of %d megabytes could be allocated; the table stays at %d megabytes", mb,
            ttable ? uci_hash_megabytes(setting_hash_key_bits()) : 0);
    return fail(REASON_FAILED);
  }
  return 1;
}

// ------------------------------------------------------------ error replies

void error_reply(const char* line, int command) {
  // A number that matches no entry has no word to print; the test also keeps the index inside the
  // table.
  const char* word = command > 0 && command < NUM_COMMANDS ? cmds[static_cast<std::size_t>(command)].word : "";
  switch (command_error_reason) {
    case REASON_NONE: err_msg("Error (no reason available): %s", line); break;
    case REASON_UNKNOWN: err_msg("Error (unknown command): %s", line); break;
    case REASON_AMBIGUOUS: err_msg("Error (ambiguous command): %s", line); break;
    case REASON_NOT_NOW: err_msg("Error (command not legal now): %s\n", word); break;
    case REASON_PARAMETERS: err_msg("Error (number of parameters wrong): %s", line); break;
    case REASON_NOT_IMPLEMENTED: err_msg("Error (command not implemented): %s\n", word); break;
    // A line without a word, such as an empty one, gets no answer.
    case REASON_NO_WORD: break;
    case REASON_FAILED: err_msg("Error (executing command failed): %s", line); break;
    default: err_msg("Error (generic error - sorry.).\n"); break;
  }
}
}  // namespace

// --------------------------------------------------------------- the table

// Index = command number; the order also decides which words an ambiguity names.
constexpr std::array<command_tag, NUM_COMMANDS> cmds{{
    {"unknown", cmd_refused, cmd_allowed::NEVER},
    {"o-o", cmd_refused, cmd_allowed::NEVER},
    {"o-o-o", cmd_refused, cmd_allowed::NEVER},
    {"bd", cmd_bd, cmd_allowed::IDLE_ONLY},
    {"list", cmd_list, cmd_allowed::ALWAYS},
    {"undo", cmd_undo, cmd_allowed::IDLE_ONLY},
    {"edit", cmd_edit, cmd_allowed::IDLE_ONLY},
    {"switch", cmd_switch, cmd_allowed::ALWAYS},
    {"white", cmd_white, cmd_allowed::OWN_RULE},
    {"depth", cmd_depth, cmd_allowed::ALWAYS},
    {"post", cmd_post, cmd_allowed::ALWAYS},
    {"save", cmd_not_implemented, cmd_allowed::NOT_IMPLEMENTED},
    {"random", cmd_not_implemented, cmd_allowed::NOT_IMPLEMENTED},
    {"quit", cmd_quit, cmd_allowed::OWN_RULE},
    {"material", cmd_not_implemented, cmd_allowed::NOT_IMPLEMENTED},
    {"easy", cmd_easy, cmd_allowed::OWN_RULE},
    {"hash", cmd_hash, cmd_allowed::IDLE_ONLY},
    {"reverse", cmd_not_implemented, cmd_allowed::NOT_IMPLEMENTED},
    {"book", cmd_book, cmd_allowed::IDLE_ONLY},
    {"remove", cmd_remove, cmd_allowed::IDLE_ONLY},
    {"force", cmd_force, cmd_allowed::IDLE_ONLY},
    {"both", cmd_not_implemented, cmd_allowed::NOT_IMPLEMENTED},
    {"black", cmd_black, cmd_allowed::OWN_RULE},
    {"clock", cmd_not_implemented, cmd_allowed::NOT_IMPLEMENTED},
    {"hint", cmd_not_implemented, cmd_allowed::NOT_IMPLEMENTED},
    {"get", cmd_not_implemented, cmd_allowed::NOT_IMPLEMENTED},
    {"new", cmd_new, cmd_allowed::IDLE_ONLY},
    {"go", cmd_go, cmd_allowed::OWN_RULE},
    {"help", cmd_help, cmd_allowed::ALWAYS},
    {"nopost", cmd_nopost, cmd_allowed::ALWAYS},
    {"otim", cmd_otim, cmd_allowed::ALWAYS},
    {"time", cmd_time, cmd_allowed::ALWAYS},
    {"level", cmd_level, cmd_allowed::ALWAYS},
    {"st", cmd_st, cmd_allowed::ALWAYS},
    {"ponder", cmd_ponder, cmd_allowed::IDLE_ONLY},
    {"setboard", cmd_setboard, cmd_allowed::IDLE_ONLY},
    {"hard", cmd_hard, cmd_allowed::OWN_RULE},
    {"xboard", cmd_xboard, cmd_allowed::IDLE_ONLY},
    {"bogomips", cmd_bogomips, cmd_allowed::ALWAYS},
    {"bench", cmd_bench, cmd_allowed::OWN_RULE},
    {"analyze", cmd_analyze, cmd_allowed::OWN_RULE},
    {"exit", cmd_exit, cmd_allowed::OWN_RULE},
    {"?", cmd_move_now, cmd_allowed::OWN_RULE},
    {".", cmd_status, cmd_allowed::OWN_RULE},
    {"ping", cmd_ping, cmd_allowed::ALWAYS},
    {"bk", cmd_bk, cmd_allowed::ALWAYS},
    {"name", cmd_name, cmd_allowed::ALWAYS},
    {"rating", cmd_rating, cmd_allowed::ALWAYS},
    {"computer", cmd_not_implemented, cmd_allowed::NOT_IMPLEMENTED},
    {"ics", cmd_not_implemented, cmd_allowed::NOT_IMPLEMENTED},
    {"pause", cmd_not_implemented, cmd_allowed::NOT_IMPLEMENTED},
    {"resume", cmd_not_implemented, cmd_allowed::NOT_IMPLEMENTED},
    {"fritz", cmd_fritz, cmd_allowed::ALWAYS},
    {"draw", cmd_draw, cmd_allowed::ALWAYS},
    {"result", cmd_result, cmd_allowed::ALWAYS},
    {"protover", cmd_protover, cmd_allowed::ALWAYS},
    {"accepted", cmd_no_action, cmd_allowed::ALWAYS},
    {"rejected", cmd_no_action, cmd_allowed::ALWAYS},
    {"reset", cmd_reset, cmd_allowed::OWN_RULE},
    // The depth limit in the words of the xboard protocol.
    {"sd", cmd_depth, cmd_allowed::ALWAYS},
    {"option", cmd_option, cmd_allowed::OWN_RULE, true},
    {"exclude", cmd_exclude, cmd_allowed::OWN_RULE, true},
    {"include", cmd_include, cmd_allowed::OWN_RULE, true},
    {"cores", cmd_cores, cmd_allowed::ALWAYS, true},
    {"memory", cmd_memory, cmd_allowed::IDLE_ONLY, true},
}};

namespace {

// A string comparison usable at compile time, as the static_assert below needs. The loop stops at
// the first difference or at the end of a, so the last test is true only when both strings end
// together.
constexpr bool same_word(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

}  // namespace

// The numbers are passed around (saved_command, the reader's result): pin a few.
static_assert(same_word(cmds[CMD_QUIT].word, "quit") && same_word(cmds[CMD_NEW].word, "new") &&
              same_word(cmds[CMD_GO].word, "go") && same_word(cmds[CMD_EXIT].word, "exit") &&
              same_word(cmds[CMD_MOVE_NOW].word, "?") && same_word(cmds[CMD_RESET].word, "reset") &&
              same_word(cmds[CMD_SD].word, "sd"));

// ------------------------------------------------------------------ dispatch

int command_match(const char* input_command) {
  const char* word = input_command;
  while (is_blank(*word)) ++word;
  std::size_t n = 0;
  while (!ends_word(word[n])) ++n;
  if (n == 0) {
    command_error_reason = REASON_NO_WORD;
    return 0;
  }
  for (int i = 1; i < NUM_COMMANDS; ++i) {
    const char* w = cmds[static_cast<std::size_t>(i)].word;
    if (std::strlen(w) == n && std::strncmp(w, word, n) == 0) return i;
  }
  auto begins = [&](int i) {
    if (cmds[static_cast<std::size_t>(i)].whole_word) return false;
    const char* w = cmds[static_cast<std::size_t>(i)].word;
    return std::strlen(w) >= n && std::strncmp(w, word, n) == 0;
  };
  int first = 1;
  while (first < NUM_COMMANDS && !begins(first)) ++first;
  if (first == NUM_COMMANDS) {
    command_error_reason = REASON_UNKNOWN;
    return 0;
  }
  for (int j = first + 1; j < NUM_COMMANDS; ++j) {
    if (!begins(j)) continue;
    if ((brd.gameopt.options & OPT_XBOARD) == 0) {
      std::fprintf(stderr, "Ambiguous command.(%.*s matches at least %s and %s)\n", static_cast<int>(n), word,
                   cmds[static_cast<std::size_t>(first)].word, cmds[static_cast<std::size_t>(j)].word);
    }
    command_error_reason = REASON_AMBIGUOUS;
    return 0;
  }
  return first;
}

int read_command(const char* inbuf) {
  // command_match() writes a reason only when it fails, so an earlier one must be cleared first.
  command_error_reason = 0;
  return command_match(inbuf);
}

int do_command(int command, const char* cmd_buf) {
  // A null buffer means the line last read into static_inbuf; do_analyse() runs its saved command
  // that way, so that text must not be overwritten before then.
  const char* line = cmd_buf != nullptr ? cmd_buf : static_inbuf.data();
  int r = -1;
  if (command <= 0 || command >= NUM_COMMANDS) {
    // Keeps the reason read_command() found, such as an ambiguous word, and falls back to
    // "unknown" if there is none.
    if (command_error_reason == 0) command_error_reason = REASON_UNKNOWN;
  } else {
    const command_tag& c = cmds[static_cast<std::size_t>(command)];
    switch (c.allowed) {
      case cmd_allowed::NEVER: r = fail(REASON_NOT_NOW); break;
      case cmd_allowed::NOT_IMPLEMENTED: r = fail(REASON_NOT_IMPLEMENTED); break;
      // A busy engine gives 0 here, not an error, and the handler is not called.
      case cmd_allowed::IDLE_ONLY: r = idle() ? c.handler(line) : 0; break;
      case cmd_allowed::ALWAYS:
      case cmd_allowed::OWN_RULE: r = c.handler(line); break;
    }
  }
  // One flush for all handlers, most of which print without flushing themselves.
  std::fflush(stdout);
  if (r == -1) error_reply(line, command);
  return r;
}
