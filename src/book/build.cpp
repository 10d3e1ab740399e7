#include "book/build.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/execute.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "interface/chessio.h"
#include "interface/moveread.h"
#include "log/logger.h"
#include "search/mstimer.h"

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
      if (interactive) std::printf("%s(%d): ", brd.turn == WHITE ? "WhitePieces" : "BlackPieces", move_num);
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
      if ((game.fplayer == 1 && brd.turn == WHITE) || (game.fplayer == 2 && brd.turn == BLACK))
        flags |= BOOK_PLAYER_MARK;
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
      const std::uint32_t parent = brd.move_flags[0].hash.part_one;
      if (make_move(m, 0) == 0) err_quit("book_up - make_move");
      brd.move_flags[0] = brd.move_flags[1];
      brd.turn = opponent(brd.turn);
      if (ply <= max_ply || (following && m.cap_pro != 0)) {
        b.append({book_key(parent, brd.move_flags[0].hash), {flags, 0}});
        if (b.write_failed) return false;
      } else {
        ++book_build.discarded;
        following = false;
      }
      if (brd.turn == WHITE) ++move_num;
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
  const int saved_options = brd.gameopt.options;
  brd.gameopt.options |= OPT_KEEP_TABLES;
  std::printf("parsing pgn move file (1000 moves/dot)\n");
  const std::uint64_t start_time = get_time();

  builder b;
  b.out = out.get();
  bool ok = parse_games(in, interactive, max_ply, b);
  b.flush();
  ok = ok && !b.write_failed;
  brd.gameopt.options = saved_options;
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
  std::printf("time used:  %10.3f s\n", time_diff(start_time, get_time()));
  book_open(output_filename, book_file);
  return 1;
}
