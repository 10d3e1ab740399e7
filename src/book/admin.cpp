#include "book/admin.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "book/book.h"
#include "book/build.h"
#include "book/export.h"
#include "interface/input.h"
#include "log/logger.h"

namespace {

// The words typed after "book admin", read as scanf would: blanks and line
// ends between them are skipped.
class admin_input {
 public:
  // The next word, or false at the end of input.
  bool word(char* out, std::size_t size) {
    for (;;) {
      while (line_[pos_] == ' ' || line_[pos_] == '\t' || line_[pos_] == '\r' || line_[pos_] == '\n') ++pos_;
      if (line_[pos_] != '\0') break;
      if (!read_line()) return false;
    }
    std::size_t n = 0;
    while (line_[pos_] != '\0' && std::strchr(" \t\r\n", line_[pos_]) == nullptr) {
      if (n + 1 < size) out[n++] = line_[pos_];
      ++pos_;
    }
    out[n] = '\0';
    return true;
  }
  // True when nothing but blanks is left on the current line.
  bool line_ends() const {
    for (std::size_t i = pos_; line_[i] != '\0'; ++i)
      if (std::strchr(" \t\r\n", line_[i]) == nullptr) return false;
    return true;
  }

 private:
  // A line too long for the buffer is passed over whole, as every reader of
  // the engine refuses one: its cut words would be values nobody typed.
  bool read_line() {
    pos_ = 0;
    for (;;) {
      int bytes = 0;
      const read_result r = ::read_line(stdin, line_.data(), line_.size(), XBOARD_LINE, bytes);
      if (r == read_result::LINE) return true;
      if (r != read_result::TOO_LONG) return false;
    }
  }

  std::array<char, 256> line_{};
  std::size_t pos_ = 0;
};

constexpr const char* BOOK_UP_USAGE = "usage:  book edit/create/off [filename]";

bool parse_int(const char* text, int& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

void set_random_strategy(int strategy) {
  static constexpr const char* messages[8] = {
      "play best book line after search.",
      "play the most popular book line.",
      "play the book move that produces the best static value.",
      "play best book lines.",
      "play from the most popular book lines.",
      "play from the most popular book lines, but vary more.",
      "play random book lines.",
      "play only lines which have the famous player flag.",
  };
  book_random = strategy;
  if (strategy >= 0 && strategy <= 7)
    std::printf("%s\n", messages[strategy]);
  else
    std::printf("valid options are 0-7.\n");
}

// "create" and "add": the games' file (none: standard input) and the ply limit.
struct create_args {
  char file[256];
  int max_ply;
  bool from_stdin;
};
void read_create_args(admin_input& in, create_args& a) {
  a.file[0] = '\0';
  a.max_ply = DEFAULT_BOOK_MAX_PLY;
  a.from_stdin = in.line_ends();
  if (a.from_stdin) return;
  in.word(a.file, sizeof a.file);
  if (!in.line_ends()) {
    char number[32];
    int ply = 0;
    in.word(number, sizeof number);
    // Any number is the limit (one below 1 records no move); what is no
    // number leaves the usual limit, and the user is told.
    if (parse_int(number, ply))
      a.max_ply = ply;
    else
      std::printf("ply limit %s not understood; using %d.\n", number, a.max_ply);
  }
}

// Reads the arguments of "create" or "add" and opens the named games' file
// into games; false, the user told, when it does not open.
bool open_games(admin_input& in, create_args& a, book_stream& games) {
  read_create_args(in, a);
  if (a.from_stdin) return true;
  games.reset(std::fopen(a.file, "r"));
  if (games) return true;
  std::printf("file %s does not exist.\n", a.file);
  return false;
}

// ------------------------------------------------------ the admin sub-commands
// Each reads its own arguments; at the end of input where one is due it does
// nothing.

void admin_create(admin_input& in, const char* output_filename) {
  create_args a{};
  book_stream games;
  if (!open_games(in, a, games)) return;
  book_create(a.from_stdin ? stdin : games.get(), a.from_stdin, output_filename, a.max_ply);
}

// Adding to a book is not supported: the arguments are checked as for
// "create", then the user is shown what is.
void admin_add(admin_input& in, const char*) {
  create_args a{};
  book_stream games;
  if (!open_games(in, a, games)) return;
  std::printf("%s\n", BOOK_UP_USAGE);
}

void admin_off(admin_input&, const char*) {
  book_file.reset();
  std::printf("book file disabled.\n");
}

void admin_on(admin_input&, const char*) {
  if (!book_file) {
    char name[128];
    std::snprintf(name, sizeof name, "%s/%s", ".", DEFAULT_BOOK_NAME);
    // Probing only reads, so an installed read-only book serves as well.
    bool not_regular = false;
    book_stream f(open_regular_file(name, O_RDONLY, "rb", not_regular));
    if (not_regular) err_msg("Unable to open (%s) book file: %s: not a regular file", "rb", name);
    if (f) book_adopt(f, name, book_file);
  }
  std::printf("book file enabled.\n");
}

void admin_played(admin_input& in, const char*) {
  char number[64];
  char* end = nullptr;
  if (!in.word(number, sizeof number)) return;
  const float p = std::strtof(number, &end);
  if (end == number || *end != '\0' || !std::isfinite(p)) {
    std::printf("%s\n", BOOK_UP_USAGE);
    return;
  }
  book_min_percent_played = p / 100.0F;
  std::printf("moves must be played at least %6.2f to be used.\n", static_cast<double>(p));
}

void admin_random(admin_input& in, const char*) {
  char number[64];
  int v = 0;
  if (!in.word(number, sizeof number)) return;
  if (!parse_int(number, v)) {
    std::printf("valid options are 0-7.\n");
    return;
  }
  set_random_strategy(v);
}

void admin_mask(admin_input& in, const char*) {
  char which[64];
  char chars[64];
  if (!in.word(which, sizeof which)) return;
  const bool accept = std::strcmp(which, "accept") == 0;
  const bool reject = std::strcmp(which, "reject") == 0;
  if (!accept && !reject) {
    std::printf("usage:  book mask accept|reject <chars>\n");
    return;
  }
  if (!in.word(chars, sizeof chars)) return;
  const std::int32_t mask = book_mask(chars);
  if (accept) {
    book_accept_mask = mask;
    book_reject_mask &= ~mask;
  } else {
    book_reject_mask = mask;
    book_accept_mask &= ~mask;
  }
}

void admin_lower(admin_input& in, const char*) {
  char number[64];
  int v = 0;
  if (!in.word(number, sizeof number)) return;
  if (parse_int(number, v))
    book_lower_bound = v;
  else
    std::printf("%s\n", BOOK_UP_USAGE);
}

constexpr const char* POLYGLOT_USAGE = "usage:  book polyglot <outfile> [<bookfile>]";

// Whether two open streams, or a stream and a file name, are one file.
bool same_file(std::FILE* f, const char* name) {
  struct stat a {};
  struct stat b {};
  return ::fstat(::fileno(f), &a) == 0 && ::stat(name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "polyglot OUTFILE [BOOKFILE]": writes the named book, or else the open one,
// as a Polyglot book for other programs.
void admin_polyglot(admin_input& in, const char*) {
  if (in.line_ends()) {
    std::printf("%s\n", POLYGLOT_USAGE);
    return;
  }
  char out_name[256];
  char book_name[256] = "";
  in.word(out_name, sizeof out_name);
  if (!in.line_ends()) in.word(book_name, sizeof book_name);

  // A named book is opened for the job alone: the open book and what the
  // engine knows of it stay as they are.
  book_stream named;
  std::FILE* book = book_file.get();
  std::int64_t size = bookstat.size;
  const char* shown = bookstat.name;
  if (book_name[0] != '\0') {
    bool not_regular = false;
    named.reset(open_regular_file(book_name, O_RDONLY, "rb", not_regular));
    if (!named || std::fseek(named.get(), 0, SEEK_END) != 0 || (size = std::ftell(named.get())) < 0) {
      std::printf("polyglot book not written: book file %s does not open.\n", book_name);
      return;
    }
    book = named.get();
    shown = book_name;
  } else if (book == nullptr) {
    std::printf("polyglot book not written: no book file is open and none is named.\n");
    return;
  }
  if (book_format_of(book, size) != BOOK_FORMAT_OWN) {
    std::printf("polyglot book not written: %s is not a book of this engine's format.\n", shown);
    return;
  }
  // Written over the book it comes from, the conversion would be all that is left of it.
  if (same_file(book, out_name)) {
    std::printf("polyglot book not written: %s is the book it would be made from.\n", out_name);
    return;
  }
  // A FIFO or a device is not replaced; a symbolic link is written through.
  const char* why = nullptr;
  polyglot_book_target(out_name, why);
  if (why != nullptr) {
    std::printf("polyglot book not written: %s %s; left as it was.\n", out_name, why);
    return;
  }
  polyglot_export_stats stats;
  std::vector<polyglot_entry> entries = native_book_entries(book, size, stats);
  if (!write_polyglot_book(out_name, entries)) {
    std::printf("polyglot book not written: %s could not be written; left as it was.\n", out_name);
    return;
  }
  std::printf("wrote %lld entries for %lld positions to %s", static_cast<long long>(stats.entries),
              static_cast<long long>(stats.positions), out_name);
  if (stats.scaled) std::printf("; counts scaled into 16 bits");
  if (stats.cut) std::printf("; lines cut after %d plies", EXPORT_MAX_PLY + 1);
  std::printf(".\n");
}

struct admin_command {
  const char* word;  // compared whole, with its case
  void (*handler)(admin_input& in, const char* output_filename);
};

constexpr admin_command admin_commands[] = {
    {"create", admin_create}, {"add", admin_add},       {"off", admin_off},
    {"on", admin_on},         {"played", admin_played}, {"random", admin_random},
    {"mask", admin_mask},     {"lower", admin_lower},   {"polyglot", admin_polyglot},
};

}  // namespace

void book_up(const char* output_filename) {
  admin_input in;
  char word[64];
  if (!in.word(word, sizeof word)) return;
  for (const admin_command& c : admin_commands) {
    if (std::strcmp(word, c.word) != 0) continue;
    c.handler(in, output_filename);
    return;
  }
  std::printf("%s\n", BOOK_UP_USAGE);
}
