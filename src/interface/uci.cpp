#include "interface/uci.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "board/data.h"
#include "board/init.h"
#include "book/book.h"
#include "interface/chessio.h"
#include "interface/input.h"
#include "interface/main.h"
#include "interface/uci_parts.h"
#include "log/logger.h"
#include "search/history.h"
#include "search/multipv.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/strong.h"
#include "search/threads.h"
#include "search/transref.h"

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
  std::fflush(uci_out);
  ++lines_sent;
}

void tell(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tell(const char* fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  send("info string %s", text);
  log_msg("uci: told the GUI: %s\n", text);
}

// A whole word as a decimal number (an optional minus sign and digits only).
bool word_number(std::string_view w, std::int64_t& value) {
  if (w.empty()) return false;
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
  return ec == std::errc{} && end == w.data() + w.size();
}

// ------------------------------------------------------------------- input

std::array<char, UCI_LINE_SIZE> line_buf{};
bool input_ended = false;

read_result read_uci_line(int& bytes) {
  const read_result r = read_line(stdin, line_buf.data(), line_buf.size(), UCI_LINE, bytes);
  return r == read_result::ERROR ? read_result::END : r;
}

void refuse_long_line() {
  words w{line_buf.data()};
  if (w.next() == "position") position_refused = true;
  tell("line longer than %d characters ignored", UCI_LINE_SIZE - 1);
}

}  // namespace uci_parts

using namespace uci_parts;

namespace {

// Room for the longest value of an option (a book file's path).
constexpr std::size_t OPTION_VALUE_SIZE = 1024;
constexpr std::size_t OPTION_NAME_SIZE = 64;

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

// The table holds a power of two entries: its key bits are those of the mask.
int current_key_bits() { return ttable ? static_cast<int>(std::bit_width(tt_sizemask)) : TT_DEFAULT_BITS; }

int set_hash(std::string_view value) {
  std::int64_t mb = 0;
  if (!word_number(value, mb) || mb < UCI_HASH_MIN_MB || mb > UCI_HASH_MAX_MB) {
    tell("Hash: %.*s is no size from %d to %d megabytes", text_size(value), value.data(), UCI_HASH_MIN_MB,
         UCI_HASH_MAX_MB);
    return 0;
  }
  const int bits = uci_hash_key_bits(static_cast<int>(mb));
  if (!ttable || bits != current_key_bits()) {
    // Not shrunk to what fits: the table asked for, or the one there.
    if (resize_transref_table(bits) == -1) {
      if (ttable)
        tell("Hash: no table of %d megabytes could be allocated; the table stays at %d megabytes", static_cast<int>(mb),
             uci_hash_megabytes(current_key_bits()));
      else
        tell("Hash: no table of %d megabytes could be allocated", static_cast<int>(mb));
      return 0;
    }
  }
  gameopt.transref_size = current_key_bits();
  // A GUI that names a size wants the table used.
  gameopt.options |= OPT_TRANSREF;
  tt_clear();
  log_msg("uci: hash table of 2^%d entries.\n", gameopt.transref_size);
  return 1;
}

int set_flag(const char* name, std::string_view value, int bit) {
  bool on = false;
  if (!read_flag(value, on)) {
    tell("%s: %.*s is neither true nor false", name, text_size(value), value.data());
    return 0;
  }
  gameopt.options = on ? (gameopt.options | bit) : (gameopt.options & ~bit);
  return 1;
}

int set_ponder(std::string_view value) { return set_flag("Ponder", value, OPT_PONDER); }
int set_own_book(std::string_view value) { return set_flag("OwnBook", value, OPT_BOOK); }

// The file the book is read from when OwnBook is on; the file alone does not
// switch the book on, which the GUI shows as OwnBook.
int set_book_file(std::string_view value) {
  char path[OPTION_VALUE_SIZE];
  std::snprintf(path, sizeof path, "%.*s", static_cast<int>(value.size()), value.data());
  book_stream f;
  if (const int opened = book_open(path, f); opened != BOOK_OPENED) {
    if (opened == BOOK_NOT_A_BOOK)
      tell("Book File: %.200s is no opening book; the book stays as it was", path);
    else
      tell("Book File: cannot open %.200s; the book stays as it was", path);
    return 0;
  }
  book_file = std::move(f);
  log_msg("uci: book file %s.\n", path);
  return 1;
}

int set_threads(std::string_view value) {
  std::int64_t n = 0;
  if (!word_number(value, n) || n < 1 || n > max_search_threads()) {
    tell("Threads: %.*s is no number of threads from 1 to %d", text_size(value), value.data(), max_search_threads());
    return 0;
  }
  set_search_threads(static_cast<int>(n));
  log_msg("uci: %d threads.\n", search_threads());
  return 1;
}

int set_multipv(std::string_view value) {
  std::int64_t k = 0;
  if (!word_number(value, k) || k < MULTIPV_MIN || k > MULTIPV_MAX || !set_multipv_lines(static_cast<int>(k))) {
    tell("MultiPV: %.*s is no number of lines from %d to %d", text_size(value), value.data(), MULTIPV_MIN, MULTIPV_MAX);
    return 0;
  }
  log_msg("uci: %d lines.\n", multipv_lines);
  return 1;
}

int set_search(std::string_view value) {
  char word[OPTION_VALUE_SIZE];
  std::snprintf(word, sizeof word, "%.*s", static_cast<int>(value.size()), value.data());
  const int kind = search_kind_of(word);
  if (kind < 0) {
    tell("Search: %.*s is neither classic nor strong", text_size(value), value.data());
    return 0;
  }
  search_kind = kind;
  log_msg("uci: %s search.\n", search_kind_name(search_kind));
  return 1;
}

int set_limit_strength(std::string_view value) {
  bool on = false;
  if (!read_flag(value, on)) {
    tell("UCI_LimitStrength: %.*s is neither true nor false", text_size(value), value.data());
    return 0;
  }
  strength_limited = on;
  log_msg("uci: strength %s.\n", on ? "limited" : "full");
  return 1;
}

int set_elo(std::string_view value) {
  std::int64_t elo = 0;
  if (!word_number(value, elo) || elo < STRENGTH_ELO_MIN || elo > STRENGTH_ELO_MAX ||
      !set_strength_elo(static_cast<int>(elo))) {
    tell("UCI_Elo: %.*s is no rating from %d to %d", text_size(value), value.data(), STRENGTH_ELO_MIN,
         STRENGTH_ELO_MAX);
    return 0;
  }
  log_msg("uci: rating %d.\n", strength_elo);
  return 1;
}

int clear_hash(std::string_view) {
  tt_clear();
  ph_clear();
  log_msg("uci: tables cleared.\n");
  return 1;
}

enum class option_kind { SPIN, CHECK, COMBO, STRING, BUTTON };

// What "uci" announces as an option's default: where it stands now. The field
// of the option's kind counts.
struct option_value {
  int number = 0;         // spin
  bool on = false;        // check
  const char* text = "";  // combo, string
};

option_value hash_now() { return {.number = uci_hash_megabytes(current_key_bits())}; }
option_value ponder_now() { return {.on = (gameopt.options & OPT_PONDER) != 0}; }
// The book is off until the GUI asks for it (uci_loop).
option_value own_book_now() { return {.on = false}; }
option_value multipv_now() { return {.number = multipv_lines}; }
option_value threads_now() { return {.number = search_threads()}; }
option_value search_now() { return {.text = search_kind_name(search_kind)}; }
option_value limit_strength_now() { return {.on = strength_limited}; }
option_value elo_now() { return {.number = strength_elo}; }
option_value book_file_now() { return {.text = bookstat.name[0] != '\0' ? bookstat.name : DEFAULT_BOOK_NAME}; }

// Each option once: how it is announced and how it is set. An option added
// here is announced by "uci" and set by "setoption" with no other change.
struct uci_option_tag {
  const char* name;
  option_kind kind;
  int (*set)(std::string_view value);
  option_value (*now)() = nullptr;  // none for a button
  int min = 0;                      // spin
  int max = 0;
  const char* const* vars = nullptr;  // combo: its values, up to a null one
};

constexpr std::array<const char*, 3> search_vars{{"classic", "strong", nullptr}};

// Not constexpr: the most threads depend on the machine.
const std::array<uci_option_tag, 10> uci_options{{
    {.name = "Hash",
     .kind = option_kind::SPIN,
     .set = set_hash,
     .now = hash_now,
     .min = UCI_HASH_MIN_MB,
     .max = UCI_HASH_MAX_MB},
    {.name = "Threads",
     .kind = option_kind::SPIN,
     .set = set_threads,
     .now = threads_now,
     .min = 1,
     .max = max_search_threads()},
    {.name = "Ponder", .kind = option_kind::CHECK, .set = set_ponder, .now = ponder_now},
    {.name = "OwnBook", .kind = option_kind::CHECK, .set = set_own_book, .now = own_book_now},
    {.name = "Book File", .kind = option_kind::STRING, .set = set_book_file, .now = book_file_now},
    {.name = "MultiPV",
     .kind = option_kind::SPIN,
     .set = set_multipv,
     .now = multipv_now,
     .min = MULTIPV_MIN,
     .max = MULTIPV_MAX},
    {.name = "Clear Hash", .kind = option_kind::BUTTON, .set = clear_hash},
    {.name = "Search", .kind = option_kind::COMBO, .set = set_search, .now = search_now, .vars = search_vars.data()},
    {.name = "UCI_LimitStrength", .kind = option_kind::CHECK, .set = set_limit_strength, .now = limit_strength_now},
    {.name = "UCI_Elo",
     .kind = option_kind::SPIN,
     .set = set_elo,
     .now = elo_now,
     .min = STRENGTH_ELO_MIN,
     .max = STRENGTH_ELO_MAX},
}};

// The option's line of the "uci" reply.
void announce(const uci_option_tag& o) {
  const option_value v = o.now != nullptr ? o.now() : option_value{};
  switch (o.kind) {
    case option_kind::SPIN:
      send("option name %s type spin default %d min %d max %d", o.name, v.number, o.min, o.max);
      break;
    case option_kind::CHECK: send("option name %s type check default %s", o.name, v.on ? "true" : "false"); break;
    case option_kind::COMBO: {
      text_line line;
      line.add("option name %s type combo default %s", o.name, v.text);
      for (const char* const* var = o.vars; var != nullptr && *var != nullptr; ++var) line.add(" var %s", *var);
      send("%s", line.buf.data());
      break;
    }
    case option_kind::STRING: send("option name %s type string default %s", o.name, v.text); break;
    case option_kind::BUTTON: send("option name %s type button", o.name); break;
  }
}

// ----------------------------------------------------------------- commands

void identify() {
  send("id name %s %s", ENGINE_NAME, VERSION_TEXT);
  send("id author %s", UCI_AUTHOR);
  for (const uci_option_tag& o : uci_options) announce(o);
  send("uciok");
}

void cmd_uci(const char*) { identify(); }
void cmd_isready(const char*) { send("readyok"); }

void cmd_debug(const char* args) {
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

void uci_parts::dispatch(const char* line) {
  words w{line};
  const std::string_view word = w.next();
  if (word.empty()) return;
  for (const uci_command_tag& c : uci_commands) {
    if (word != c.word) continue;
    if (search_running() && !c.while_searching) {
      tell("%s ignored: the engine is searching", c.word);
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
  const std::string_view more = w.next();
  return more.empty() || more == "\n" || more == "\r\n";
}

void uci_take_output() {
  if (uci_mode) return;
  uci_mode = true;
  std::fflush(stdout);
  const int fd = dup(STDOUT_FILENO);
  std::FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (out == nullptr) {
    // Then the protocol shares standard output with whatever else writes there.
    log_msg("uci: could not take standard output over: %s\n", std::strerror(errno));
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
  if (identify_first && (gameopt.options & OPT_XBOARD) == 0) std::fputc('\n', stdout);
  uci_take_output();
  log_msg("UCI mode.\n");
  // A GUI takes an engine's own book as off unless it switches it on, and
  // analysis asks for the engine's view, not its book: OwnBook is false until
  // set. The book file, once open, stays open for it.
  gameopt.options &= ~OPT_BOOK;
  if (identify_first) identify();
  for (;;) {
    int bytes = 0;
    input_pending = 0;
    const read_result r = read_uci_line(bytes);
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
  for (std::string_view word = w.next(); !word.empty(); word = w.next()) {
    if (word == "value") {
      has_value = true;
      break;
    }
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
  for (const uci_option_tag& o : uci_options) {
    if (!same_letters(name, o.name)) continue;
    if (o.kind != option_kind::BUTTON && value.empty()) {
      tell("setoption: %s needs a value", o.name);
      return 0;
    }
    if (value.size() >= OPTION_VALUE_SIZE) {
      tell("setoption: the value of %s is too long", o.name);
      return 0;
    }
    return o.set(value);
  }
  tell("setoption: unknown option %s", name);
  return 0;
}

int uci_hash_key_bits(int megabytes) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(megabytes) << 20;
  int bits = TT_MIN_BITS;
  while (bits < TT_MAX_BITS && (sizeof(tt_entry_t) << (bits + 1)) <= bytes) ++bits;
  return bits;
}

int uci_hash_megabytes(int key_bits) {
  const std::uint64_t bytes = sizeof(tt_entry_t) << key_bits;
  const auto mb = static_cast<int>((bytes + (1U << 20) - 1) >> 20);
  return mb < 1 ? 1 : mb;
}

char* uci_move_text(const move_t& m, char* buf) {
  if (m.from_to == 0) {
    std::snprintf(buf, 6, "0000");
    return buf;
  }
  square_name(move_from(m), buf);
  square_name(move_to(m), buf + 2);
  const int promo = move_promotion(m);
  buf[4] = promo >= QUEEN && promo <= KNIGHT ? PIECE_LETTERS[promo] : '\0';
  buf[5] = '\0';
  return buf;
}
