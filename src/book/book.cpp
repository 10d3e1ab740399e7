#include "book/book.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/execute.h"
#include "board/init.h"
#include "board/movegen.h"
#include "interface/chessio.h"
#include "interface/input.h"
#include "interface/main.h"
#include "interface/moveread.h"
#include "log/logger.h"
#include "search/mstimer.h"
#include "search/search.h"

std::int32_t book_accept_mask = DEFAULT_BOOK_ACCEPT_MASK;
std::int32_t book_reject_mask = DEFAULT_BOOK_REJECT_MASK;
std::int32_t book_random = DEFAULT_BOOK_RANDOM;
std::int32_t book_lower_bound = DEFAULT_BOOK_LOWER_BOUND;
std::int32_t book_absolute_lower_bound = DEFAULT_BOOK_ABSOLUTE_LOWER_BOUND;
float book_min_percent_played = DEFAULT_BOOK_MIN_PERCENT_PLAYED;
std::int32_t show_book = DEFAULT_SHOW_BOOK;
bookstat_tag bookstat{{}, {}, -1};
book_stream book_file;

namespace {

void put_u32(unsigned char* out, std::uint32_t v) {
  out[0] = static_cast<unsigned char>(v);
  out[1] = static_cast<unsigned char>(v >> 8);
  out[2] = static_cast<unsigned char>(v >> 16);
  out[3] = static_cast<unsigned char>(v >> 24);
}

std::uint32_t get_u32(const unsigned char* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

// A signed little-endian word at offset, or false when it cannot be read.
bool read_i32_at(std::FILE* f, std::int64_t offset, std::int32_t& value) {
  unsigned char b[4];
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(b, 1, 4, f) != 4) return false;
  value = static_cast<std::int32_t>(get_u32(b));
  return true;
}

// Candidate moves of one probe.
constexpr int MAX_CANDIDATES = 200;
// Flags that keep a rarely played move among those to choose from.
constexpr std::int32_t KEEPS_RARE_MOVE = BOOK_EXCELLENT | BOOK_WHITE_WON;
constexpr std::int32_t USER_MARKS = 0x00FFFF00;
constexpr const char* MARK_CHARACTERS = "0123456789ABCDEF";

struct candidate {
  move_t move;
  std::int64_t weight;
  std::int32_t flags;
  int evaluation;  // book moves are not evaluated
};

std::array<book_position_t, MAX_CLUSTER_RECORDS> cluster_buf{};
std::array<candidate, MAX_CANDIDATES> candidates{};
std::array<candidate, MAX_CANDIDATES> selected{};

int percent_of(std::int64_t part, std::int64_t whole) { return whole > 0 ? static_cast<int>(part * 100 / whole) : 0; }

// The user marks of a flag word as their characters.
void append_marks(std::int32_t a, char* out) {
  std::size_t n = std::strlen(out);
  for (int bit = 8; bit < 24; ++bit) {
    if ((a & (1 << bit)) != 0) out[n++] = MARK_CHARACTERS[bit - 8];
  }
  out[n] = '\0';
}

// The annotation of a move: "??", "?", "=", "!" or "!!" in that precedence,
// else "/" and the user marks, else nothing. The listing pads it to two
// characters and puts two blanks before the marks.
void annotation(std::int32_t flags, bool listing, char* out) {
  const std::int32_t a = flags & book_accept_mask & ~BOOK_RESULT_FLAGS;
  struct sign {
    std::int32_t bit;
    const char* text;
  };
  constexpr sign signs[] = {
      {BOOK_BLUNDER, "??"}, {BOOK_MISTAKE, "?"}, {BOOK_EQUAL, "="}, {BOOK_GOOD, "!"}, {BOOK_EXCELLENT, "!!"}};
  for (const sign& sg : signs) {
    if ((a & sg.bit) == 0) continue;
    std::strcpy(out, sg.text);
    if (listing && sg.text[1] == '\0') std::strcat(out, " ");
    return;
  }
  if ((a & USER_MARKS) != 0) {
    std::strcpy(out, listing ? "  /" : "/");
    append_marks(a, out);
    return;
  }
  std::strcpy(out, listing ? "  " : "");
}

// The legal moves whose positions are in the book, with their counts; total
// receives the sum of the counts.
int find_candidates(std::int64_t& total) {
  total = 0;
  const int end = generate_moves(turn, 0);
  const int records =
      book_file ? read_book_cluster(book_file.get(), bookstat.size, move_flags[0].hash.part_one, cluster_buf) : 0;
  const std::uint32_t root = move_flags[0].hash.part_one;
  int found = 0;
  for (int i = 0; i < end; ++i) {
    const move_t& m = move_array[static_cast<std::size_t>(i)];
    if (make_move(m, 0) != 0 && found < MAX_CANDIDATES) {
      const position_hash_t key = book_key(root, move_flags[1].hash);
      for (int r = 0; r < records; ++r) {
        const book_position_t& rec = cluster_buf[static_cast<std::size_t>(r)];
        if (rec.position != key) continue;
        const auto flags = static_cast<std::int32_t>(rec.status.part_one);
        if ((flags & book_reject_mask) == 0) {
          const auto count = static_cast<std::int64_t>(static_cast<std::int32_t>(rec.status.part_two));
          candidates[static_cast<std::size_t>(found++)] = {m, count, flags, 0};
          total += count;
        }
        break;
      }
    }
    undo_move(m, 0);
  }
  clear_move_list(0, end);
  return found;
}

// The listing a probe in analysis mode leaves for "bk".
void write_analysis_listing(int found, std::int64_t total) {
  char* buf = bookstat.book_buf;
  const std::size_t size = sizeof bookstat.book_buf;
  int used = std::snprintf(buf, size, "\t%lld games, %d different moves.\n", static_cast<long long>(total), found);
  for (int i = 0; i < found && used >= 0 && static_cast<std::size_t>(used) < size; ++i) {
    const candidate& c = candidates[static_cast<std::size_t>(i)];
    char text[MOVE_TEXT_SIZE] = "";
    sprint_move(text, c.move);
    used += std::snprintf(buf + used, size - static_cast<std::size_t>(used), "\t%s %3d%%\n", text,
                          percent_of(c.weight, total));
  }
}

// The first rule that selects anything: "!!", "!", "=", accepted flags, all.
int select_candidates(int found) {
  auto pick = [found](auto&& takes, std::int64_t factor) {
    int n = 0;
    for (int i = 0; i < found; ++i) {
      const candidate& c = candidates[static_cast<std::size_t>(i)];
      if (!takes(c)) continue;
      selected[static_cast<std::size_t>(n)] = c;
      selected[static_cast<std::size_t>(n)].weight = c.weight * factor;
      ++n;
    }
    return n;
  };
  int n = 0;
  if ((book_accept_mask & BOOK_EXCELLENT) != 0)
    n = pick([](const candidate& c) { return (c.flags & BOOK_EXCELLENT) != 0; }, 100);
  if (n == 0 && (book_accept_mask & BOOK_GOOD) != 0)
    n = pick([](const candidate& c) { return (c.flags & BOOK_GOOD) != 0; }, 100);
  if (n == 0 && (book_accept_mask & BOOK_EQUAL) != 0)
    n = pick([](const candidate& c) { return (c.flags & BOOK_EQUAL) != 0 && c.weight >= book_lower_bound; }, 1);
  if (n == 0)
    n = pick([](const candidate& c) { return (c.flags & book_accept_mask) != 0 && c.weight >= book_lower_bound; }, 1);
  if (n == 0) n = pick([](const candidate&) { return true; }, 1);
  return n;
}

// How many of the selected candidates the choice is made from; 0: none is book.
int choice_count(int n, std::int64_t total) {
  const candidate& first = selected[0];
  const float threshold = static_cast<float>(total) * book_min_percent_played;
  if (static_cast<float>(first.weight) < threshold && (first.flags & KEEPS_RARE_MOVE) == 0) return 0;
  std::int64_t bound = book_lower_bound;
  if (first.weight < 10LL * book_lower_bound) {
    if (first.weight < book_absolute_lower_bound) return 0;
    bound = book_absolute_lower_bound;
  }
  int k = 1;
  while (k < n) {
    const candidate& c = selected[static_cast<std::size_t>(k)];
    if (c.weight < bound && (c.flags & KEEPS_RARE_MOVE) == 0) break;
    ++k;
  }
  return k;
}

void weigh_by_strategy(int& n) {
  switch (book_random) {
    case 1:
    case 2: n = 1; break;
    case 3:
      for (int i = 1; i < n; ++i) {
        candidate& c = selected[static_cast<std::size_t>(i)];
        if (c.weight * 4 < selected[0].weight) c.weight = 0;
      }
      break;
    case 5:
      for (int i = 0; i < n; ++i) {
        candidate& c = selected[static_cast<std::size_t>(i)];
        c.weight = static_cast<std::int64_t>(std::sqrt(static_cast<double>(c.weight < 0 ? 0 : c.weight))) + 1;
      }
      break;
    case 6:
      for (int i = 0; i < n; ++i) selected[static_cast<std::size_t>(i)].weight = 100;
      break;
    default: break;  // 4, 7 and any other value: as counted
  }
}

}  // namespace

int book() {
  if ((gameopt.options & OPT_BOOK) == 0) return 0;
  bookstat.book_buf[0] = '\0';
  if (the_game && the_game->current_move > the_game->last_in_book + 10) return 0;
  if (!book_file) {
    // The moves are generated first, as always; the list is no one's now.
    clear_move_list(0, generate_moves(turn, 0));
    std::printf("no book.bin file\n");
    return 0;
  }
  std::int64_t total = 0;
  const int found = find_candidates(total);
  // A damaged book may count nothing: there is nothing to divide by.
  if (found == 0 || total <= 0) return 0;

  if (book_random != 2) {
    std::stable_sort(candidates.begin(), candidates.begin() + found,
                     [](const candidate& a, const candidate& b) { return a.weight > b.weight; });
  }
  if (global_search_state == ANALYZING) {
    if (the_game) the_game->last_in_book = the_game->current_move;
    write_analysis_listing(found, total);
    return 1;
  }
  if (show_book != 0) {
    for (int i = 0; i < found; ++i) {
      const candidate& c = candidates[static_cast<std::size_t>(i)];
      char note[24];
      annotation(c.flags, true, note);
      std::printf("%3d%% %d ", percent_of(c.weight, total), c.evaluation);
      fprint_move(stdout, c.move);
      std::printf("%s {played %lld times}", note, static_cast<long long>(c.weight));
      if (c.weight < book_lower_bound) std::printf(" (<%d)", book_lower_bound);
      std::printf("\n");
    }
  }
  int n = select_candidates(found);
  std::printf("              book moves {");
  for (int i = 0; i < n; ++i) fprint_move(stdout, selected[static_cast<std::size_t>(i)].move);
  std::printf("}\n");

  if (book_random == 0) {
    // The best book line after a search: the engine's search chooses among
    // the moves considered here, and only among them.
    std::printf("              moves considered {");
    const bool all = the_game && the_game->current_move >= 20;
    std::array<move_t, MAX_CANDIDATES> considered{};
    int k = 0;
    for (int i = 0; i < n; ++i) {
      const candidate& c = selected[static_cast<std::size_t>(i)];
      if (!all && c.weight * 4 < selected[0].weight) break;
      if (i > 0) std::printf(", ");
      fprint_move(stdout, c.move);
      considered[static_cast<std::size_t>(k++)] = c.move;
    }
    std::printf("}\n");
    restrict_root_moves(considered.data(), k);
    if (the_game) the_game->last_in_book = the_game->current_move;
    return 0;
  }
  n = choice_count(n, total);
  if (n == 0) return 0;
  const int r = std::rand();
  weigh_by_strategy(n);
  std::int64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += selected[static_cast<std::size_t>(i)].weight;
  if (sum <= 0) return 0;
  std::int64_t rest = std::llabs(static_cast<long long>(r)) % sum;
  int chosen = 0;
  for (; chosen < n - 1; ++chosen) {
    rest -= selected[static_cast<std::size_t>(chosen)].weight;
    if (rest < 0) break;
  }
  const candidate& c = selected[static_cast<std::size_t>(chosen)];
  clear_pv();
  update_pv(&c.move);
  char note[24];
  annotation(c.flags, false, note);
  std::printf("               book   0.0s    %3d%%   ", percent_of(c.weight, sum));
  fprint_move(stdout, c.move);
  std::printf("%s\n", note);
  if (the_game) the_game->last_in_book = the_game->current_move;
  return 1;
}

int book_reply(move_t& m) {
  m = move_t{};
  if ((gameopt.options & OPT_BOOK) == 0 || !book_file) return 0;
  std::int64_t total = 0;
  const int found = find_candidates(total);
  int best = -1;
  for (int i = 0; i < found; ++i) {
    if (best < 0 || candidates[static_cast<std::size_t>(i)].weight > candidates[static_cast<std::size_t>(best)].weight)
      best = i;
  }
  if (best < 0) return 0;
  m = candidates[static_cast<std::size_t>(best)].move;
  return 1;
}

void reset_book_settings() {
  book_accept_mask = DEFAULT_BOOK_ACCEPT_MASK;
  book_reject_mask = DEFAULT_BOOK_REJECT_MASK;
  book_random = DEFAULT_BOOK_RANDOM;
  book_lower_bound = DEFAULT_BOOK_LOWER_BOUND;
  book_absolute_lower_bound = DEFAULT_BOOK_ABSOLUTE_LOWER_BOUND;
  book_min_percent_played = DEFAULT_BOOK_MIN_PERCENT_PLAYED;
  show_book = DEFAULT_SHOW_BOOK;
}

std::int32_t book_mask(const char* flags) {
  std::uint32_t mask = 0;
  for (const char* p = flags; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '*') {
      mask = 0xFFFFFFFFU;
    } else if (c == '?') {
      if (p[1] == '?') {
        mask |= BOOK_BLUNDER;
        ++p;
      } else {
        mask |= BOOK_MISTAKE;
      }
    } else if (c == '=') {
      mask |= BOOK_EQUAL;
    } else if (c == '!') {
      if (p[1] == '!') {
        mask |= BOOK_EXCELLENT;
        ++p;
      } else {
        mask |= BOOK_GOOD;
      }
    } else if (c >= '0' && c <= '9') {
      mask |= 1U << (c - '0' + 8);
    } else if (c >= 'a' && c <= 'f') {
      mask |= 1U << (c - 'a' + 18);
    } else if (c >= 'A' && c <= 'F') {
      mask |= 1U << (c - 'A' + 18);
    } else {
      std::printf("unknown book mask character -%c- ignored.\n", c);
    }
  }
  return static_cast<std::int32_t>(mask);
}

int book_open(const char* book_name, book_stream& f) {
  bool not_regular = false;
  f.reset(open_regular_file(book_name, O_RDONLY, "rb", not_regular));
  if (!f) {
    if (not_regular)
      err_msg("Unable to open (%s) book file: %s: not a regular file", "rb", book_name);
    else
      err_msg("Unable to open (%s) book file: %s", "rb", book_name);
    return 0;
  }
  if (std::fseek(f.get(), 0, SEEK_END) != 0) {
    err_ret("ftell");
    f.reset();
    return 0;
  }
  const long size = std::ftell(f.get());
  if (size == -1) {
    err_ret("ftell");
    f.reset();
    return 0;
  }
  bookstat.size = size;
  std::rewind(f.get());
  std::snprintf(bookstat.name, sizeof bookstat.name, "%s", book_name);
  return 1;
}

int book_status() {
  if ((gameopt.options & OPT_BOOK) == 0) {
    std::printf("\tbook is off.\n");
    return 0;
  }
  if (!book_file) {
    // On, but "book admin" "off" closed the file: there is nothing to name.
    std::printf("\tbook is on, but no book file is open.\n");
    return gameopt.options & OPT_BOOK;
  }
  std::printf("\tUsing: %s, size %ld (about %ld positions)\n", bookstat.name, static_cast<long>(bookstat.size),
              static_cast<long>((bookstat.size - BOOK_INDEX_BYTES) / BOOK_RECORD_BYTES));
  std::printf("%s\n", bookstat.book_buf);
  return gameopt.options & OPT_BOOK;
}

int book_up_compare(const book_position_t& pos1, const book_position_t& pos2) {
  if (pos1.position.part_one != pos2.position.part_one) return pos1.position.part_one < pos2.position.part_one ? -1 : 1;
  if (pos1.position.part_two != pos2.position.part_two) return pos1.position.part_two < pos2.position.part_two ? -1 : 1;
  return 0;
}

void put_book_record(unsigned char* out, const book_position_t& r) {
  put_u32(out, r.position.part_one);
  put_u32(out + 4, r.position.part_two);
  put_u32(out + 8, r.status.part_one);
  put_u32(out + 12, r.status.part_two);
}

book_position_t get_book_record(const unsigned char* in) {
  return {{get_u32(in), get_u32(in + 4)}, {get_u32(in + 8), get_u32(in + 12)}};
}

int read_book_cluster(std::FILE* f, std::int64_t file_size, std::uint32_t part_one,
                      std::array<book_position_t, MAX_CLUSTER_RECORDS>& out) {
  if (f == nullptr || file_size < BOOK_INDEX_BYTES + 4) return 0;
  std::int32_t offset = 0;
  if (!read_i32_at(f, 4LL * book_cluster_of(part_one), offset)) return 0;
  // A cluster starts after the index, on a word boundary, with room for its count.
  if (offset < BOOK_INDEX_BYTES || (offset - BOOK_INDEX_BYTES) % 4 != 0 || offset > file_size - 4) return 0;
  std::int32_t count = 0;
  if (!read_i32_at(f, offset, count) || count <= 0) return 0;
  std::int64_t n = count;
  const std::int64_t whole = (file_size - offset - 4) / BOOK_RECORD_BYTES;
  if (n > whole) n = whole;
  if (n > MAX_CLUSTER_RECORDS) n = MAX_CLUSTER_RECORDS;
  std::array<unsigned char, MAX_CLUSTER_RECORDS * BOOK_RECORD_BYTES> bytes{};
  const std::size_t got = std::fread(bytes.data(), BOOK_RECORD_BYTES, static_cast<std::size_t>(n), f);
  for (std::size_t i = 0; i < got; ++i) out[i] = get_book_record(bytes.data() + i * BOOK_RECORD_BYTES);
  return static_cast<int>(got);
}

// ---------------------------------------------------------------- building

int sort_blocksize = DEFAULT_SORT_BLOCKSIZE;
book_build_stats book_build{};

namespace {

constexpr int WRITE_BUFFER_RECORDS = 100;
constexpr int RUN_BUFFER_RECORDS = 1000;
constexpr const char* FAMOUS_PLAYER = "Dravnik";

std::string run_name(int run) {
  char name[32];
  std::snprintf(name, sizeof name, "sort.%d", run);
  return name;
}

bool write_records(std::FILE* f, const book_position_t* r, std::size_t n) {
  std::array<unsigned char, RUN_BUFFER_RECORDS * BOOK_RECORD_BYTES> bytes{};
  while (n > 0) {
    const std::size_t k = std::min<std::size_t>(n, RUN_BUFFER_RECORDS);
    for (std::size_t i = 0; i < k; ++i) put_book_record(bytes.data() + i * BOOK_RECORD_BYTES, r[i]);
    if (std::fwrite(bytes.data(), BOOK_RECORD_BYTES, k, f) != k) return false;
    r += k;
    n -= k;
  }
  return true;
}

std::size_t read_records(std::FILE* f, book_position_t* r, std::size_t n) {
  std::array<unsigned char, RUN_BUFFER_RECORDS * BOOK_RECORD_BYTES> bytes{};
  std::size_t total = 0;
  while (n > 0) {
    const std::size_t want = std::min<std::size_t>(n, RUN_BUFFER_RECORDS);
    const std::size_t got = std::fread(bytes.data(), BOOK_RECORD_BYTES, want, f);
    for (std::size_t i = 0; i < got; ++i) r[i] = get_book_record(bytes.data() + i * BOOK_RECORD_BYTES);
    total += got;
    r += got;
    n -= got;
    if (got < want) break;
  }
  return total;
}

bool write_u32(std::FILE* f, std::uint32_t v) {
  unsigned char b[4];
  put_u32(b, v);
  return std::fwrite(b, 1, 4, f) == 4;
}

// A word of a game score as the builder sees it.
struct pgn_word {
  char text[BOOK_WORD_SIZE];
  bool cut;         // the word was longer than the buffer
  bool closes_tag;  // its last character (also when cut) is "]"
};

// The words of a PGN text, with what is no part of the game's main line taken
// out first: brace comments, rest-of-line comments after ";", variations in
// parentheses at any depth, numeric annotation glyphs and "%" escape lines.
// Inside a tag pair ("[" .. "]") every character counts, so a tag value may
// hold parentheses or semicolons.
class pgn_reader {
 public:
  explicit pgn_reader(std::FILE* in) : in_(in) {}

  bool next(pgn_word& w) {
    for (;;) {
      const bool line_start = at_line_start_;
      int c = get();
      if (c == EOF) return false;
      if (is_blank(c)) continue;
      if (!in_tag_) {
        if (c == '%' && line_start) {
          skip_line();
          continue;
        }
        if (c == ';') {
          skip_line();
          continue;
        }
        if (c == '{') {
          skip_comment();
          continue;
        }
        if (c == '(') {
          skip_variation();
          continue;
        }
        if (c == ')' || c == '}') continue;
      }
      std::size_t n = 0;
      w.cut = false;
      int last = c;
      const bool tag_word = c == '[';
      for (;;) {
        if (n + 1 < sizeof w.text)
          w.text[n++] = static_cast<char>(c);
        else
          w.cut = true;
        last = c;
        c = get();
        if (c == EOF || is_blank(c)) break;
        if (!in_tag_ && !tag_word && (c == '{' || c == '(' || c == ';' || c == ')' || c == '}')) {
          pending_ = c;
          break;
        }
      }
      w.text[n] = '\0';
      w.closes_tag = last == ']';
      if (tag_word) in_tag_ = true;
      if (w.closes_tag) in_tag_ = false;
      if (!in_tag_ && !tag_word && w.text[0] == '$') continue;  // a numeric annotation glyph
      return true;
    }
  }

 private:
  static bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
  int get() {
    int c;
    if (pending_ != EOF) {
      c = pending_;
      pending_ = EOF;
    } else {
      c = std::getc(in_);
    }
    at_line_start_ = c == '\n';
    return c;
  }
  void skip_line() {
    for (int c = get(); c != EOF && c != '\n'; c = get()) {
    }
  }
  void skip_comment() {
    for (int c = get(); c != EOF && c != '}'; c = get()) {
    }
  }
  void skip_variation() {
    int depth = 1;
    while (depth > 0) {
      const int c = get();
      if (c == EOF) return;
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if (c == '{') skip_comment();
      if (c == ';') skip_line();
    }
  }

  std::FILE* in_;
  int pending_ = EOF;
  bool at_line_start_ = true;
  bool in_tag_ = false;
};

// The move in a word that starts with a digit: "12.Nf3" and "12...Nf6" carry
// their move after the number, "0-0" and "0-0-0" are castling; nullptr for a
// move number alone and for results ("1-0", "1/2-1/2", "1/2").
const char* move_after_number(const char* word) {
  if (std::strncmp(word, "0-0", 3) == 0) return word;
  const char* p = word;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p != '.') return nullptr;
  while (*p == '.') ++p;
  return *p != '\0' ? p : nullptr;
}

// Old collections mark an en passant capture, joined ("exd6ep", "exd6e.p.")
// or as a word of its own; the move reader knows the capture without it.
bool is_en_passant_mark(const char* text) { return std::strcmp(text, "ep") == 0 || std::strcmp(text, "e.p.") == 0; }
void strip_en_passant_mark(char* text) {
  const bool pawn_capture = text[0] >= 'a' && text[0] <= 'h' && text[1] == 'x' && text[2] >= 'a' && text[2] <= 'h' &&
                            (text[3] == '3' || text[3] == '6');
  if (!pawn_capture) return;
  for (const char* mark : {"e.p.", "ep"}) {
    const std::size_t k = std::strlen(mark);
    if (std::strncmp(text + 4, mark, k) == 0) {
      std::memmove(text + 4, text + 4 + k, std::strlen(text + 4 + k) + 1);
      return;
    }
  }
}

// One build: the raw move file and its write buffer.
struct builder {
  std::FILE* out = nullptr;
  std::array<book_position_t, WRITE_BUFFER_RECORDS> write_buf{};
  int buffered = 0;
  std::int64_t records = 0;
  bool write_failed = false;

  void append(const book_position_t& r) {
    write_buf[static_cast<std::size_t>(buffered++)] = r;
    if (buffered == WRITE_BUFFER_RECORDS) flush();
  }
  void flush() {
    if (buffered > 0 && !write_records(out, write_buf.data(), static_cast<std::size_t>(buffered))) write_failed = true;
    records += buffered;
    buffered = 0;
  }
};

// Per game: its result, the side of the famous player and whether it is one
// to skip because it does not start from the initial position.
struct game_marks {
  bool white_won = false;
  bool black_won = false;
  bool drawn = false;
  int fplayer = 0;  // 1 White, 2 Black
  bool setup = false;
  bool has_moves = false;
};

void set_up_initial_position() {
  if (setup_board(nullptr) == 0) err_quit("book_up: setup board");
}

// Parses the games into raw records; false when the output could not be written.
bool parse_games(std::FILE* in, bool interactive, int max_ply, builder& b) {
  pgn_reader reader(in);
  pgn_word w{};
  game_marks game;
  bool have_word = false;

  auto next_word = [&]() { return reader.next(w); };
  auto is_end = [&]() { return std::strcmp(w.text, "end") == 0; };
  auto report_cut = [&]() {
    if (w.cut) std::printf("word longer than %d characters cut: %s\n", BOOK_WORD_SIZE - 1, w.text);
  };
  auto new_game = [&]() {
    if (game.has_moves) game = game_marks{};
  };

  if (interactive) {
    std::printf("enter book text, first line must be [title information],\n");
    std::printf("type \"end\" to exit.\n");
    std::printf("title(1): ");
  }
  for (;;) {
    have_word = next_word();
    if (!have_word || is_end() || w.text[0] == '[') break;
  }
  set_up_initial_position();

  while (have_word && !is_end()) {
    // Tags: up to a word that closes one.
    while (!w.closes_tag) {
      if (is_end()) return true;
      const bool result = std::strstr(w.text, "esult") != nullptr;
      const bool white = std::strcmp(w.text, "[White") == 0;
      const bool black = std::strcmp(w.text, "[Black") == 0;
      const bool fen = std::strcmp(w.text, "[FEN") == 0;
      const bool setup = std::strcmp(w.text, "[SetUp") == 0;
      if (!next_word()) return true;
      if (result) {
        game.white_won = game.black_won = game.drawn = false;
        if (std::strstr(w.text, "1-0") != nullptr)
          game.white_won = true;
        else if (std::strstr(w.text, "0-1") != nullptr)
          game.black_won = true;
        else if (std::strstr(w.text, "1/2") != nullptr)  // also the short "1/2"
          game.drawn = true;
      } else if (white || black) {
        if (std::strstr(w.text, FAMOUS_PLAYER) != nullptr) game.fplayer = white ? 1 : 2;
      } else if (fen || (setup && std::strchr(w.text, '1') != nullptr)) {
        if (!game.setup) ++book_build.setup_games;
        game.setup = true;
      } else {
        continue;
      }
      if (w.closes_tag) break;
      if (!next_word()) return true;
    }

    // Moves, after every tag.
    const std::uint32_t mask_word =
        (game.white_won ? BOOK_WHITE_WON : 0) | (game.black_won ? BOOK_BLACK_WON : 0) | (game.drawn ? BOOK_DRAWN : 0);
    int ply = 0;
    int move_num = 1;
    bool following = true;
    for (;;) {
      if (interactive) std::printf("%s(%d): ", turn == WHITE ? "WhitePieces" : "BlackPieces", move_num);
      const char* move_word = nullptr;
      for (;;) {
        if (!next_word()) {
          have_word = false;
          break;
        }
        if (w.text[0] >= '0' && w.text[0] <= '9') {
          game.has_moves = true;
          move_word = move_after_number(w.text);
          if (move_word == nullptr) continue;
        } else {
          move_word = w.text;
        }
        break;
      }
      if (!have_word || is_end()) {
        set_up_initial_position();
        return true;
      }
      if (w.text[0] == '[') {
        set_up_initial_position();
        new_game();
        break;  // to the tags, with this word
      }
      game.has_moves = true;
      if (game.setup) continue;  // its moves belong to another starting position

      char text[BOOK_WORD_SIZE];
      std::snprintf(text, sizeof text, "%s", move_word);
      std::uint32_t flags = mask_word;
      char* mark = std::strchr(text, '/');
      if (mark != nullptr) {
        *mark++ = '\0';
      } else {
        mark = std::strpbrk(text, "?!");
        if (mark != nullptr) {
          char marks[BOOK_WORD_SIZE];
          std::snprintf(marks, sizeof marks, "%s", mark);
          *mark = '\0';
          flags |= static_cast<std::uint32_t>(book_mask(marks));
          mark = nullptr;
        }
      }
      if (mark != nullptr) flags |= static_cast<std::uint32_t>(book_mask(mark));
      if ((game.fplayer == 1 && turn == WHITE) || (game.fplayer == 2 && turn == BLACK)) flags |= BOOK_PLAYER_MARK;
      if (std::strpbrk(text, "$*") != nullptr || is_en_passant_mark(text)) continue;
      strip_en_passant_mark(text);

      // Whether or not the rest reads as a move, a cut word is never cut silently.
      report_cut();
      move_t m{};
      if (text[0] == '\0' || read_move(text, m) != 1) {
        ++book_build.errors;
        // The move as it was read: without its number or its annotation.
        std::printf("ERROR!  move %d: %s is illegal\n", move_num, text[0] != '\0' ? text : w.text);
        fprint_board(stdout);
        set_up_initial_position();
        // The tags take over from this word: the rest of the game is skipped
        // up to the end of the next tag, and the tags on the way (the next
        // game's Result, White, Black) are read, for a game of their own.
        new_game();
        break;
      }
      ++ply;
      book_build.deepest = std::max(book_build.deepest, ply);
      ++book_build.total_moves;
      if (book_build.total_moves % 1000 == 0) {
        std::printf(".");
        if (book_build.total_moves % 60000 == 0)
          std::printf(" (%lld)\n", static_cast<long long>(book_build.total_moves));
        std::fflush(stdout);
      }
      const std::uint32_t parent = move_flags[0].hash.part_one;
      if (make_move(m, 0) == 0) err_quit("book_up - make_move");
      move_flags[0] = move_flags[1];
      turn = opponent(turn);
      if (ply <= max_ply || (following && m.cap_pro != 0)) {
        b.append({book_key(parent, move_flags[0].hash), {flags, 0}});
        if (b.write_failed) return false;
      } else {
        ++book_build.discarded;
        following = false;
      }
      if (turn == WHITE) ++move_num;
    }
  }
  return true;
}

// The runs being merged: each with a block of its records.
struct run_reader {
  book_stream f;
  std::array<book_position_t, RUN_BUFFER_RECORDS> buf{};
  std::size_t left = 0;
  std::size_t pos = 0;
};
std::array<run_reader, MAX_MERGE_RUNS> merge_runs;
int merge_count = 0;

void close_merge() {
  for (int j = 0; j < merge_count; ++j) merge_runs[static_cast<std::size_t>(j)].f.reset();
  merge_count = 0;
}

// Opens the runs sort.first .. sort.(first + count - 1); false when one cannot be opened.
bool open_merge(int first, int count) {
  close_merge();
  for (int j = 0; j < count; ++j) {
    run_reader& r = merge_runs[static_cast<std::size_t>(j)];
    r.f.reset(std::fopen(run_name(first + j).c_str(), "rb"));
    if (!r.f) {
      std::printf("unable to open sort.%d file, may be too many files open.\n", first + j);
      merge_count = j;
      close_merge();
      return false;
    }
    r.left = read_records(r.f.get(), r.buf.data(), r.buf.size());
    r.pos = 0;
    merge_count = j + 1;
  }
  return true;
}

constexpr book_position_t END_OF_MERGE{};

book_position_t next_merged() {
  int best = -1;
  for (int j = 0; j < merge_count; ++j) {
    const run_reader& r = merge_runs[static_cast<std::size_t>(j)];
    if (r.left == 0) continue;
    if (best < 0 || book_up_compare(r.buf[r.pos], merge_runs[static_cast<std::size_t>(best)]
                                                      .buf[merge_runs[static_cast<std::size_t>(best)].pos]) < 0)
      best = j;
  }
  if (best < 0) {
    close_merge();
    return END_OF_MERGE;
  }
  run_reader& r = merge_runs[static_cast<std::size_t>(best)];
  const book_position_t next = r.buf[r.pos];
  if (next.position.part_one == 0 && next.position.part_two == 0) {
    close_merge();
    return END_OF_MERGE;
  }
  ++r.pos;
  if (--r.left == 0) {
    r.left = read_records(r.f.get(), r.buf.data(), r.buf.size());
    r.pos = 0;
  }
  return next;
}

bool is_end_of_merge(const book_position_t& p) { return p.position.part_one == 0 && p.position.part_two == 0; }

// Files only: a directory of the same name is none of the build's.
void remove_file(const char* name) { ::unlink(name); }

void remove_runs(int first, int last) {
  for (int j = first; j <= last; ++j) remove_file(run_name(j).c_str());
}

// More runs than can be merged at once are merged in groups into fewer runs
// first; false when a run could not be read or written.
bool reduce_runs(int& runs) {
  while (runs > MAX_MERGE_RUNS) {
    int made = 0;
    for (int first = 1; first <= runs; first += MAX_MERGE_RUNS) {
      const int count = std::min(MAX_MERGE_RUNS, runs - first + 1);
      ++made;
      if (!open_merge(first, count)) return false;
      const std::string merged = "sort.merge";
      book_stream out(std::fopen(merged.c_str(), "wb"));
      if (!out) {
        close_merge();
        std::printf("ERROR.  unable to open sort output file\n");
        return false;
      }
      std::array<book_position_t, RUN_BUFFER_RECORDS> block{};
      std::size_t n = 0;
      bool ok = true;
      for (book_position_t p = next_merged(); !is_end_of_merge(p); p = next_merged()) {
        block[n++] = p;
        if (n == block.size()) {
          ok = ok && write_records(out.get(), block.data(), n);
          n = 0;
        }
      }
      ok = ok && write_records(out.get(), block.data(), n);
      ok = std::fclose(out.release()) == 0 && ok;
      remove_runs(first, first + count - 1);
      if (!ok || std::rename(merged.c_str(), run_name(made).c_str()) != 0) {
        std::printf("ERROR.  unable to write sort output file\n");
        remove_file(merged.c_str());
        remove_runs(made, runs);
        runs = made - 1;
        return false;
      }
    }
    std::printf("(%d runs merged into %d) ", runs, made);
    runs = made;
  }
  return true;
}

// Sorts the raw records into runs; false when a run file could not be written.
bool sort_runs(std::FILE* raw, int& runs) {
  std::vector<book_position_t> sort_buf;
  try {
    sort_buf.resize(static_cast<std::size_t>(std::max(1, sort_blocksize)));
  } catch (const std::bad_alloc&) {
    std::printf("out of memory.  aborting. ");
    std::exit(1);
  }
  std::rewind(raw);
  runs = 0;
  for (;;) {
    const std::size_t got = read_records(raw, sort_buf.data(), sort_buf.size());
    if (got == 0) break;
    if (runs == MAX_SORT_RUNS) {
      // Left out rather than silently lost: say how much.
      std::int64_t rest = static_cast<std::int64_t>(got);
      while (const std::size_t more = read_records(raw, sort_buf.data(), sort_buf.size()))
        rest += static_cast<std::int64_t>(more);
      book_build.left_out = rest;
      std::printf("\nmore than %d sort runs: %lld moves left out of the book.\n", MAX_SORT_RUNS,
                  static_cast<long long>(rest));
      break;
    }
    std::sort(sort_buf.begin(), sort_buf.begin() + static_cast<std::ptrdiff_t>(got),
              [](const book_position_t& a, const book_position_t& b) { return book_up_compare(a, b) < 0; });
    const int i = runs + 1;
    book_stream run(std::fopen(run_name(i).c_str(), "wb"));
    if (!run) {
      std::printf("ERROR.  unable to open sort output file\n");
      return false;
    }
    const bool ok = write_records(run.get(), sort_buf.data(), got);
    runs = i;
    if (std::fclose(run.release()) != 0 || !ok) {
      std::printf("ERROR.  unable to write sort output file\n");
      return false;
    }
    if (i % 10 == 0)
      std::printf("(%d)", i);
    else
      std::printf(".");
    std::fflush(stdout);
    if (got < sort_buf.size()) break;
  }
  return true;
}

// Writes the merged runs as a book: index, then the clusters.
bool write_book(std::FILE* out, int runs) {
  std::vector<std::int32_t> index(BOOK_INDEX_ENTRIES, -1);
  book_position_t current = book_up_next_position(runs + 1, 1);
  if (runs > 0 && merge_count != runs) return false;  // a run could not be opened
  bool ok = true;
  if (!is_end_of_merge(current)) {
    int cluster = book_cluster_of(current.position.part_one);
    std::int64_t cluster_start = BOOK_INDEX_BYTES;
    index[static_cast<std::size_t>(cluster)] = static_cast<std::int32_t>(cluster_start);
    std::int64_t end = cluster_start + 4;
    int cluster_records = 0;
    ok = std::fseek(out, static_cast<long>(end), SEEK_SET) == 0;
    current.status.part_two = 1;
    std::int64_t taken = 0;
    for (;;) {
      const book_position_t next = book_up_next_position(runs + 1, 0);
      if (!is_end_of_merge(next) && ++taken % 10000 == 0) {
        std::printf(".");
        if (taken % 600000 == 0) std::printf("(%lld)\n", static_cast<long long>(taken));
        std::fflush(stdout);
      }
      if (!is_end_of_merge(next) && next.position == current.position) {
        current.status.part_one |= next.status.part_one;
        ++current.status.part_two;
        continue;
      }
      ok = ok && write_records(out, &current, 1);
      end += BOOK_RECORD_BYTES;
      ++book_build.book_positions;
      ++cluster_records;
      book_build.max_cluster = std::max(book_build.max_cluster, cluster_records);
      if (static_cast<std::int64_t>(current.status.part_two) < book_lower_bound) ++book_build.rarely_played;
      const bool last = is_end_of_merge(next);
      if (last || book_cluster_of(next.position.part_one) != cluster) {
        ok = ok && std::fseek(out, static_cast<long>(cluster_start), SEEK_SET) == 0 &&
             write_u32(out, static_cast<std::uint32_t>(cluster_records));
        if (!last) {
          cluster = book_cluster_of(next.position.part_one);
          cluster_start = end;
          index[static_cast<std::size_t>(cluster)] = static_cast<std::int32_t>(cluster_start);
          end += 4;
          cluster_records = 0;
        }
        ok = ok && std::fseek(out, static_cast<long>(end), SEEK_SET) == 0;
      }
      if (last) break;
      current = next;
      current.status.part_two = 1;
    }
  }
  ok = ok && std::fseek(out, 0, SEEK_SET) == 0;
  for (const std::int32_t e : index) ok = ok && write_u32(out, static_cast<std::uint32_t>(e));
  return ok;
}

}  // namespace

book_position_t book_up_next_position(int files, int init) {
  if (init != 0) {
    close_merge();
    if (files <= 1 || !open_merge(1, files - 1)) return END_OF_MERGE;
  }
  if (files <= 1) return END_OF_MERGE;
  return next_merged();
}

int book_create(std::FILE* in, bool interactive, const char* output_filename, int max_ply) {
  book_build = book_build_stats{};
  // A build that fails gives back the book that was open, whichever it was.
  const bool had_book = static_cast<bool>(book_file);
  char old_name[sizeof bookstat.name];
  std::snprintf(old_name, sizeof old_name, "%s", bookstat.name);
  if (std::FILE* old = book_file.release(); old != nullptr && std::fclose(old) != 0)
    err_quit("book_up: could not close book file.\n");
  auto reopen_old_book = [&]() {
    struct stat st {};
    if (had_book)
      book_open(old_name, book_file);
    else if (::stat(output_filename, &st) == 0 && S_ISREG(st.st_mode))
      book_open(output_filename, book_file);
  };

  // The book is written under another name and takes the place of the old one
  // only when it is complete.
  const std::string work = std::string(output_filename) + ".tmp";
  book_stream out(std::fopen(work.c_str(), "wb+"));
  if (!out) {
    // Nothing is touched yet: the game and the book go on as they were.
    err_msg("book_up: could not open (wb+) %s.\n", output_filename);
    std::printf("book not built: the book file could not be created; %s left as it was.\n", output_filename);
    reopen_old_book();
    return 0;
  }

  // Each game starts from the initial position; the hash tables have nothing
  // to do with the games and are left alone.
  const int saved_options = gameopt.options;
  gameopt.options |= OPT_KEEP_TABLES;
  std::printf("parsing pgn move file (1000 moves/dot)\n");
  const std::uint64_t start_time = get_time();

  builder b;
  b.out = out.get();
  bool ok = parse_games(in, interactive, max_ply, b);
  b.flush();
  ok = ok && !b.write_failed;
  gameopt.options = saved_options;
  // The games were replayed on the engine's board: the game record starts
  // afresh so that it agrees with the board again.
  if (the_game) init_the_game(the_game);

  auto give_up = [&](const char* why) {
    remove_runs(1, book_build.runs);
    remove_file("sort.merge");
    out.reset();
    remove_file(work.c_str());
    std::printf("\nbook not built: %s; %s left as it was.\n", why, output_filename);
    reopen_old_book();
    return 0;
  };
  if (!ok) return give_up("could not write the move file");
  // A build that read no game (the input ended at once, or held none) must
  // not wipe a book that is there; without one it writes the empty index.
  if (struct stat st{}; book_build.total_moves == 0 && ::stat(output_filename, &st) == 0)
    return give_up("no game was read");
  std::printf("\nsorting %lld moves (%dK/dot) ", static_cast<long long>(book_build.total_moves), sort_blocksize / 1000);
  std::fflush(stdout);

  int runs = 0;
  const bool sorted = sort_runs(out.get(), runs);
  book_build.runs = runs;
  if (!sorted) return give_up("a sort run could not be written");
  std::printf("<done>\nmerging sorted files (%d) (10K/dot)\n", runs);
  if (!reduce_runs(runs)) {
    book_build.runs = runs;
    return give_up("sort runs could not be merged");
  }
  book_build.runs = runs;

  // The raw moves are in the runs now; the file becomes the book.
  out.reset(std::freopen(work.c_str(), "wb+", out.release()));
  if (!out) return give_up("could not rewrite the book file");
  if (!write_book(out.get(), runs)) return give_up("the book could not be written");
  remove_runs(1, runs);
  if (std::fclose(out.release()) != 0) return give_up("the book could not be written");
  if (std::rename(work.c_str(), output_filename) != 0) return give_up("the book could not take its name");

  std::printf("\n\nparsed %lld moves.\n", static_cast<long long>(book_build.total_moves));
  std::printf("found %d errors during parsing.\n", book_build.errors);
  if (book_build.setup_games > 0)
    std::printf("skipped %d games that start from a set-up position.\n", book_build.setup_games);
  std::printf("discarded %lld moves (maxply=%d).\n", static_cast<long long>(book_build.discarded), max_ply);
  std::printf("book contains %lld unique positions.\n", static_cast<long long>(book_build.book_positions));
  std::printf("deepest book line was %d plies.\n", book_build.deepest);
  std::printf("longest cluster of moves was %d.\n", book_build.max_cluster);
  std::printf("%lld positions were played less than %d times.\n", static_cast<long long>(book_build.rarely_played),
              book_lower_bound);
  std::printf("time used:  %10.3f s\n", static_cast<double>(get_time() - start_time) / 100.0);
  book_open(output_filename, book_file);
  return 1;
}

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
    if (f && std::fseek(f.get(), 0, SEEK_END) == 0) {
      bookstat.size = std::ftell(f.get());
      std::rewind(f.get());
      std::snprintf(bookstat.name, sizeof bookstat.name, "%s", name);
      book_file = std::move(f);
    }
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

struct admin_command {
  const char* word;  // compared whole, with its case
  void (*handler)(admin_input& in, const char* output_filename);
};

constexpr admin_command admin_commands[] = {
    {"create", admin_create}, {"add", admin_add},       {"off", admin_off},   {"on", admin_on},
    {"played", admin_played}, {"random", admin_random}, {"mask", admin_mask}, {"lower", admin_lower},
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
