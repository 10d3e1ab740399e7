/*
 * Speaks the UCI protocol: uci_loop reads a line, dispatch looks its first word up in a table and
 * the handler found gets the rest. Replies leave through send on uci_out, which uci_take_output
 * separates from standard output so that other prints do not mix with the protocol. Option changes
 * go by way of uci_set_option to the settings table, and refusals come back as info strings. A
 * position command that was not carried out is remembered in position_refused, which a new game
 * clears.
 */
#include "interface/uci.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include "board/data.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "eval/network.h"
#include "interface/chessio.h"
#include "interface/main.h"
#include "interface/settings.h"
#include "interface/uci_parts.h"
#include "log/logger.h"
#include "search/history.h"
#include "search/transref.h"

// Set by uci_take_output and not cleared here, so the output is taken over once.
bool uci_mode = false;
std::FILE* uci_out = stdout;

namespace uci_parts {

// ------------------------------------------------------------------ output

unsigned long long lines_sent = 0;
void send(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void send(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(uci_out, fmt, ap);
  va_end(ap);
  std::fputc('\n', uci_out);
  // Output to a pipe is normally buffered in blocks; without the flush a reply could stay in the
  // buffer while the GUI waits for it.
  std::fflush(uci_out);
  ++lines_sent;
}

void tell(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tell(const char* fmt, ...) {
  // A longer message is cut to 511 characters, for the GUI and the log alike.
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  // The finished text is passed as an argument, so a percent sign in words quoted from the GUI is
  // not read as a format.
  send("info string %s", text);
  log_msg("uci: told the GUI: %s\n", text);
}

// A whole word as a decimal number (an optional minus sign and digits only).
bool word_number(std::string_view w, std::int64_t& value) {
  if (w.empty()) return false;
  // The number must reach the end of the word: "12" is accepted, "12x" is not, nor is a number too
  // large for 64 bits. For "12x" value has already become 12, so callers must go by the result.
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
  return ec == std::errc{} && end == w.data() + w.size();
}

// ------------------------------------------------------------------- input

std::array<char, UCI_LINE_SIZE> line_buf{};
bool input_ended = false;

// A read error counts as the end of input, so uci_loop has one case to handle for both.
read_result read_uci_line(int& bytes) {
  const read_result r = read_line(stdin, line_buf.data(), line_buf.size(), UCI_LINE, bytes);
  return r == read_result::ERROR ? read_result::END : r;
}

void refuse_long_line() {
  // The buffer still holds the start of the long line, enough to tell which command was lost.
  // After a lost "position" the GUI and the engine disagree about the board, and the flag records
  // that.
  words w{line_buf.data()};
  if (w.next() == "position") position_refused = true;
  tell("line longer than %d characters ignored", UCI_LINE_SIZE - 1);
}

}  // namespace uci_parts

using namespace uci_parts;

namespace {

// Room for the longest value of an option (a book file's path).
constexpr std::size_t OPTION_VALUE_SIZE = 1024;
// Counts the terminating null, so a name may have up to 63 characters.
constexpr std::size_t OPTION_NAME_SIZE = 64;

// Folds the letters A to Z only, whatever the locale: 'H' is 0x48, and with bit 0x20 set it
// becomes 0x68, 'h'.
bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] | 0x20) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] | 0x20) : b[i];
    if (x != y) return false;
  }
  return true;
}

// ------------------------------------------------------------------ options

bool read_flag(std::string_view value, bool& flag) {
  if (same_letters(value, "true")) {
    flag = true;
    return true;
  }
  if (same_letters(value, "false")) {
    flag = false;
    return true;
  }
  return false;
}

// The GUI's value of the setting in UCI's words (text: the value as a string);
// false when it is none.
bool read_value(const setting_tag& s, std::string_view value, const char* text, setting_value& v) {
  switch (s.type) {
    case setting_type::SPIN: {
      std::int64_t n = 0;
      if (!word_number(value, n)) return false;
      // Clamped, not just narrowed, so that a huge number cannot wrap into the range: 4294967312
      // would become 16, but reaches the range check as 2147483647.
      v.number = static_cast<int>(std::clamp<std::int64_t>(n, INT_MIN, INT_MAX));
      return true;
    }
    case setting_type::CHECK: return read_flag(value, v.on);
    case setting_type::COMBO: return setting_choice(s, text, v);
    // The text is borrowed from the caller's buffer, so v must not be used after that buffer is
    // gone.
    case setting_type::STRING: v.text = text; return true;
    case setting_type::BUTTON: return true;
  }
  return false;
}

void tell_refused(const setting_tag& s, std::string_view value) {
  switch (s.type) {
    case setting_type::SPIN:
      tell("%s: %.*s is no %s from %d to %d%s", s.name, text_size(value), value.data(), s.what, s.min, setting_max(s),
           s.unit);
      break;
    case setting_type::CHECK: tell("%s: %.*s is neither true nor false", s.name, text_size(value), value.data()); break;
    case setting_type::COMBO: {
      text_line choices;
      // The choices are strung into one phrase, for example "neither network nor classic".
      for (const char* const* c = s.choices; *c != nullptr; ++c)
        choices.add(c == s.choices ? "neither %s" : " nor %s", *c);
      tell("%s: %.*s is %s", s.name, text_size(value), value.data(), choices.buf.data());
      break;
    }
    case setting_type::STRING:
    case setting_type::BUTTON: break;
  }
}

// A value that could not be applied: the setting stays as it was.
void tell_not_applied(const setting_tag& s, std::string_view value, const setting_value& v, setting_result r) {
  switch (r) {
    case setting_result::DONE: break;
    case setting_result::OUT_OF_RANGE: tell_refused(s, value); break;
    case setting_result::NO_MEMORY:
      // Only an existing table has a size to report; without one setting_hash_key_bits would give
      // the default.
      if (ttable)
        tell("%s: no table of %d megabytes could be allocated; the table stays at %d megabytes", s.name, v.number,
             uci_hash_megabytes(setting_hash_key_bits()));
      else
        tell("%s: no table of %d megabytes could be allocated", s.name, v.number);
      break;
    case setting_result::NO_FILE: tell("%s: cannot open %.200s; the book stays as it was", s.name, v.text); break;
    case setting_result::NOT_A_BOOK:
      tell("%s: %.200s is no opening book; the book stays as it was", s.name, v.text);
      break;
    case setting_result::NOT_A_NETWORK:
      tell("%s: %.300s; the network stays %.200s", s.name, setting_refusal(), network_name().c_str());
      break;
  }
}

// "setoption" of the setting with its value: 1 done, 0 refused.
int set_setting(const setting_tag& s, std::string_view value) {
  char text[OPTION_VALUE_SIZE];
  // The view has no terminating null, which the settings' functions need. uci_set_option has
  // already refused values that would not fit, so nothing is cut here.
  std::snprintf(text, sizeof text, "%.*s", static_cast<int>(value.size()), value.data());
  setting_value v;
  if (!read_value(s, value, text, v)) {
    tell_refused(s, value);
    return 0;
  }
  const setting_result r = setting_apply(s, v, front_end::UCI);
  tell_not_applied(s, value, v, r);
  return r == setting_result::DONE ? 1 : 0;
}

// The setting's line of the "uci" reply.
void announce(const setting_tag& s) {
  text_line line;
  setting_uci_line(s, line.buf.data(), static_cast<int>(line.buf.size()));
  send("%s", line.buf.data());
}

// ----------------------------------------------------------------- commands

void identify() {
  send("id name %s %s", ENGINE_NAME, VERSION_TEXT);
  send("id author %s", UCI_AUTHOR);
  for (const setting_tag& s : settings())
    if (s.uci) announce(s);
  // Must come last, as it tells the GUI that the option list is complete.
  send("uciok");
}

void cmd_uci(const char*) { identify(); }
void cmd_isready(const char*) { send("readyok"); }

void cmd_debug(const char* args) {
  // A well-formed command gets no reply and changes nothing.
  words w{args};
  const std::string_view v = w.next();
  if ((v != "on" && v != "off") || !w.next().empty()) tell("debug: on or off expected");
}

void cmd_setoption(const char* args) { uci_set_option(args); }
void cmd_position(const char* args) { uci_set_position(args); }

void cmd_ucinewgame(const char*) {
  // A new game searches as a fresh process would: node-limited searches repeat.
  forget_search_memory();
  if (setup_board(nullptr) == 0) err_quit("setup board");
  if (init_the_game(the_game) == 0) err_quit("init_the_game");
  // The set-up clears the tables unless they are kept: clear them in any case.
  tt_clear();
  ph_clear();
  // The recorded position has to match the board just set up: the start position with no moves
  // played. An earlier refusal no longer matters then.
  uci_position.startpos = true;
  uci_position.fen.fill('\0');
  uci_position.count = 0;
  position_refused = false;
  forget_searched_line();
  log_msg("uci: new game.\n");
}

void cmd_quit(const char*) { quit(); }

struct uci_command_tag {
  const char* word;
  void (*handler)(const char* args);
  bool while_searching;  // carried out during a search; the others are refused then
};

// The commands marked false change the board, the tables or the settings, or start a search, which
// must not happen under a running one. The words are matched with exact case.
constexpr std::array<uci_command_tag, 10> uci_commands{{
    {"uci", cmd_uci, true},
    {"isready", cmd_isready, true},
    {"debug", cmd_debug, true},
    {"setoption", cmd_setoption, false},
    {"ucinewgame", cmd_ucinewgame, false},
    {"position", cmd_position, false},
    {"go", cmd_go, false},
    {"stop", cmd_stop, true},
    {"ponderhit", cmd_ponderhit, true},
    {"quit", cmd_quit, true},
}};

}  // namespace

// Serves both uci_loop and uci_command. A blank line is passed over without a reply.
void uci_parts::dispatch(const char* line) {
  words w{line};
  const std::string_view word = w.next();
  if (word.empty()) return;
  for (const uci_command_tag& c : uci_commands) {
    if (word != c.word) continue;
    if (search_running() && !c.while_searching) {
      tell("%s ignored: the engine is searching", c.word);
      // The GUI takes its new position as set, so the refusal is noted just as for a line that was
      // too long.
      if (c.handler == cmd_position) position_refused = true;
      return;
    }
    c.handler(w.rest());
    return;
  }
  tell("unknown command: %.*s", text_size(word), word.data());
}

// -------------------------------------------------------------------- entry

bool uci_requested(const char* line) {
  words w{line};
  std::string_view word = w.next();
  while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) word.remove_suffix(1);
  if (word != "uci") return false;
  // A line end after a blank can come out as a word of its own, so it is allowed here; any other
  // second word means this is not the plain "uci" command.
  const std::string_view more = w.next();
  return more.empty() || more == "\n" || more == "\r\n";
}

void uci_take_output() {
  if (uci_mode) return;
  uci_mode = true;
  // Text still buffered has to go out before the descriptor is pointed elsewhere, or it would end
  // up in /dev/null.
  std::fflush(stdout);
  // The duplicate keeps the real output open for the protocol when dup2 below turns the standard
  // descriptor to /dev/null.
  const int fd = dup(STDOUT_FILENO);
  std::FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (out == nullptr) {
    // Then the protocol shares standard output with whatever else writes there.
    log_msg("uci: could not take standard output over: %s\n", std::strerror(errno));
    // When fdopen fails no stream owns the duplicate, so it is closed by hand.
    if (fd >= 0) close(fd);
    uci_out = stdout;
    return;
  }
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  } else {
    log_msg("uci: could not open /dev/null: %s\n", std::strerror(errno));
  }
  uci_out = out;
}

void uci_loop(bool identify_first) {
  // The console prompt before the "uci" line has no line end: the protocol's
  // first line must start a line of its own.
  if (identify_first && (brd.gameopt.options & OPT_XBOARD) == 0) std::fputc('\n', stdout);
  // The line end written above goes to the real output, because the takeover flushes stdout before
  // redirecting it.
  uci_take_output();
  log_msg("UCI mode.\n");
  // A GUI takes an engine's own book as off unless it switches it on, and
  // analysis asks for the engine's view, not its book: OwnBook is false until
  // set. The book file, once open, stays open for it.
  brd.gameopt.options &= ~OPT_BOOK;
  if (identify_first) identify();
  for (;;) {
    int bytes = 0;
    input_pending = 0;
    const read_result r = read_uci_line(bytes);
    // The loop has no exit of its own; the program ends through quit, here or from a command.
    if (r == read_result::END) {
      log_msg("uci: end of input.\n");
      quit();
    }
    if (r == read_result::TOO_LONG) {
      refuse_long_line();
      continue;
    }
    log_msg("uci: %.120s\n", line_buf.data());
    dispatch(line_buf.data());
  }
}

void uci_command(const char* line) { dispatch(line); }

int uci_set_option(const char* args) {
  words w{args};
  if (w.next() != "name") {
    tell("setoption: name expected");
    return 0;
  }
  char name[OPTION_NAME_SIZE];
  std::size_t len = 0;
  bool has_value = false;
  // The words of the name are joined with single blanks, so "Clear   Hash" still finds "Clear
  // Hash". The word "value" ends the name, so no option name can contain it.
  for (std::string_view word = w.next(); !word.empty(); word = w.next()) {
    if (word == "value") {
      has_value = true;
      break;
    }
    // Counts the joining blank and keeps a place for the null: after 5 characters a word of 57
    // fits (63), one of 58 does not (64).
    if (len + (len != 0 ? 1 : 0) + word.size() >= sizeof name) {
      tell("setoption: unknown option");
      return 0;
    }
    if (len != 0) name[len++] = ' ';
    std::memcpy(name + len, word.data(), word.size());
    len += word.size();
  }
  name[len] = '\0';
  if (len == 0) {
    tell("setoption: an option name is missing");
    return 0;
  }
  std::string_view value = has_value ? std::string_view{w.rest()} : std::string_view{};
  while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
  for (const setting_tag& s : settings()) {
    // A setting not marked for UCI is answered like an unknown one.
    if (!s.uci || !same_letters(name, s.name)) continue;
    if (s.type != setting_type::BUTTON && value.empty()) {
      tell("setoption: %s needs a value", s.name);
      return 0;
    }
    if (value.size() >= OPTION_VALUE_SIZE) {
      tell("setoption: the value of %s is too long", s.name);
      return 0;
    }
    return set_setting(s, value);
  }
  tell("setoption: unknown option %s", name);
  return 0;
}

int uci_hash_key_bits(int megabytes) {
  // Widened before the shift, since 4096 megabytes are 2^32 bytes and would overflow an int.
  const std::uint64_t bytes = static_cast<std::uint64_t>(megabytes) << 20;
  // Grows the size while the next doubling still fits. With entries of 16 bytes and 100 megabytes,
  // 2^22 entries take 64 and 2^23 would take 128, so the result is 22 if the limits allow it. It
  // is never below TT_MIN_BITS, even when that is more than was asked for.
  int bits = TT_MIN_BITS;
  while (bits < TT_MAX_BITS && (sizeof(tt_entry_t) << (bits + 1)) <= bytes) ++bits;
  return bits;
}

int uci_hash_megabytes(int key_bits) {
  const std::uint64_t bytes = sizeof(tt_entry_t) << key_bits;
  // Rounds up to whole megabytes: a table of one and a half gives 2.
  const auto mb = static_cast<int>((bytes + (1U << 20) - 1) >> 20);
  return mb < 1 ? 1 : mb;
}

char* uci_move_text(const move_t& m, char* buf) {
  // A move with no squares is written as UCI's null move. The buffer needs room for 6 characters.
  if (m.from_to == 0) {
    std::snprintf(buf, 6, "0000");
    return buf;
  }
  square_name(move_from(m), buf);
  square_name(move_to(m), buf + 2);
  const int promo = move_promotion(m);
  // The range test keeps the index within the promotion pieces. For other moves the null goes here
  // and ends the text after the two squares, as in "e2e4".
  buf[4] = promo >= QUEEN && promo <= KNIGHT ? PIECE_LETTERS[promo] : '\0';
  buf[5] = '\0';
  return buf;
}
