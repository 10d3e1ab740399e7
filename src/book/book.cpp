/*
 * Finds the legal moves whose resulting positions an opening book holds and either picks one to
 * play, narrows the coming search to the best of them, or leaves a listing for analysis. A book
 * file is examined once, when it is adopted; from then on the open stream and bookstat describe it
 * together and have to change together. A probe runs in stages: candidates are collected and
 * sorted, filtered into a selection, cut by the play-count limits, reweighted by strategy and
 * drawn at random. The stages hand their results on in arrays at file scope, so two probes must
 * not run at the same time.
 */
#include "book/book.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/data.h"
#include "board/execute.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "book/polyglot.h"
#include "interface/chessio.h"
#include "interface/main.h"
#include "log/logger.h"
#include "search/search.h"
#include "search/thread_state.h"

std::int32_t book_accept_mask = DEFAULT_BOOK_ACCEPT_MASK;
std::int32_t book_reject_mask = DEFAULT_BOOK_REJECT_MASK;
std::int32_t book_random = DEFAULT_BOOK_RANDOM;
std::int32_t book_lower_bound = DEFAULT_BOOK_LOWER_BOUND;
std::int32_t book_absolute_lower_bound = DEFAULT_BOOK_ABSOLUTE_LOWER_BOUND;
float book_min_percent_played = DEFAULT_BOOK_MIN_PERCENT_PLAYED;
std::int32_t show_book = DEFAULT_SHOW_BOOK;
bookstat_tag bookstat{{}, {}, -1, BOOK_FORMAT_OWN};
book_stream book_file;

// Low byte first, whatever the byte order of the machine: 0x01020304 is stored as 04 03 02 01.
// get_u32 is the exact inverse, so a change to one needs the same change to the other.
void put_u32(unsigned char* out, std::uint32_t v) {
  out[0] = static_cast<unsigned char>(v);
  out[1] = static_cast<unsigned char>(v >> 8);
  out[2] = static_cast<unsigned char>(v >> 16);
  out[3] = static_cast<unsigned char>(v >> 24);
}

std::uint32_t get_u32(const unsigned char* in) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
  // 24 would reach the sign bit.
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

namespace {

// A signed little-endian word at offset, or false when it cannot be read.
bool read_i32_at(std::FILE* f, std::int64_t offset, std::int32_t& value) {
  unsigned char b[4];
  // On success the stream stands just past the four bytes. read_book_cluster relies on this to
  // read its records without another seek.
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(b, 1, 4, f) != 4) return false;
  value = static_cast<std::int32_t>(get_u32(b));
  return true;
}

// Our index: every entry no cluster (0 or negative, as the probe reads it) or
// the offset of a cluster past the index, on a word boundary, each after the
// one before. A cut-off end still counts: the probe reads only what is there.
// An index that names no cluster is a book only as the build writes it from
// input without moves: the index alone, every entry -1. Anything else without
// a cluster (a file of zeros, of 0xFF bytes) holds no position and would only
// take the place of a real book.
bool own_index_plausible(std::FILE* f, std::int64_t size) {
  // Static keeps the whole index off the stack. It is filled completely before it is looked at, so
  // nothing of an earlier file shows through.
  static std::array<unsigned char, BOOK_INDEX_BYTES> index{};
  if (size < BOOK_INDEX_BYTES || std::fseek(f, 0, SEEK_SET) != 0 ||
      std::fread(index.data(), 1, index.size(), f) != index.size())
    return false;
  std::int64_t last = 0;
  bool every_entry_minus_one = true;
  for (std::size_t k = 0; k < BOOK_INDEX_ENTRIES; ++k) {
    const auto entry = static_cast<std::int32_t>(get_u32(index.data() + 4 * k));
    if (entry != -1) every_entry_minus_one = false;
    if (entry <= 0) continue;
    // The last test demands strictly rising offsets, so two index entries naming the same cluster
    // also refuse the file.
    if (entry < BOOK_INDEX_BYTES || (entry - BOOK_INDEX_BYTES) % 4 != 0 || entry <= last) return false;
    last = entry;
  }
  return last != 0 || (every_entry_minus_one && size == BOOK_INDEX_BYTES);
}

// Candidate moves of one probe.
constexpr int MAX_CANDIDATES = 200;
// Flags that keep a rarely played move among those to choose from.
constexpr std::int32_t KEEPS_RARE_MOVE = BOOK_EXCELLENT | BOOK_WHITE_WON;
// Bits 8 to 23, one for each of the sixteen mark characters: bit 8 is '0', bit 17 is '9', bit 18
// is 'A'. book_mask makes the same assignment from the typed characters.
constexpr std::int32_t USER_MARKS = 0x00FFFF00;
constexpr const char* MARK_CHARACTERS = "0123456789ABCDEF";

// The weight is a play count or a Polyglot weight at first; selection and strategy then change it
// in the copy kept in selected. With 64 bits, a 32-bit count times 100 and the sum over a full
// list both fit.
struct candidate {
  move_t move;
  std::int64_t weight;
  std::int32_t flags;
  int evaluation;  // book moves are not evaluated
};

// Work space of one probe, overwritten by the next. Only the leading entries counted by the
// functions that fill them are valid; what lies behind is left from earlier probes.
std::array<book_position_t, MAX_CLUSTER_RECORDS> cluster_buf{};
std::array<polyglot_entry, POLYGLOT_MAX_ENTRIES> polyglot_buf{};
std::array<candidate, MAX_CANDIDATES> candidates{};
std::array<candidate, MAX_CANDIDATES> selected{};

// Rounds down, so 2 of 3 gives 66 and the percentages of a listing may add up to less than 100.
int percent_of(std::int64_t part, std::int64_t whole) { return whole > 0 ? static_cast<int>(part * 100 / whole) : 0; }

// The user marks of a flag word as their characters.
void append_marks(std::int32_t a, char* out) {
  // Appends to the text already in out. The longest result is the listing's three-character
  // prefix, sixteen marks and the terminator, 20 bytes, which fits the 24-byte notes of book().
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
  // Only flags the accept mask admits are shown, so the same move may be annotated differently
  // after the mask changes. Game results are never part of the annotation.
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
  // The moves go into brd.move_array from index 0, and the list is cleared again before returning,
  // so no move list remains after a probe.
  const int end = generate_moves(brd.turn, 0);
  const bool polyglot = bookstat.format == BOOK_FORMAT_POLYGLOT;
  int records = 0;
  if (book_file && polyglot)
    records = read_polyglot_entries(book_file.get(), bookstat.size, polyglot_key(0, brd.turn), polyglot_buf);
  else if (book_file)
    records = read_book_cluster(book_file.get(), bookstat.size, brd.move_flags[0].hash.part_one, cluster_buf);
  // Taken before any move is made; it is the half of each record's key that stands for the
  // position the moves start from.
  const std::uint32_t root = brd.move_flags[0].hash.part_one;
  int found = 0;
  for (int i = 0; i < end; ++i) {
    const move_t& m = brd.move_array[static_cast<std::size_t>(i)];
    // The move is made before the limit is tested, so that undo_move below has a made move to take
    // back even when the candidate list is full. A result of 0 means the move is not legal here.
    if (make_move(m, 0) != 0 && found < MAX_CANDIDATES) {
      if (polyglot) {
        // A weight stands for a count; the format has no flags. An entry
        // that names no legal move is passed over.
        for (int r = 0; r < records; ++r) {
          const polyglot_entry& e = polyglot_buf[static_cast<std::size_t>(r)];
          if (!polyglot_move_is(e.move, m)) continue;
          candidates[static_cast<std::size_t>(found++)] = {m, e.weight, 0, 0};
          total += e.weight;
          break;
        }
      } else {
        // make_move has left the hash of the new position at ply 1; the key joins it to the root,
        // because the book stores positions reached by a move, not moves.
        const position_hash_t key = book_key(root, brd.move_flags[1].hash);
        for (int r = 0; r < records; ++r) {
          const book_position_t& rec = cluster_buf[static_cast<std::size_t>(r)];
          if (rec.position != key) continue;
          const auto flags = static_cast<std::int32_t>(rec.status.part_one);
          // A rejected move is left out of the total as well, so percentages and the minimum share
          // refer to the remaining moves only.
          if ((flags & book_reject_mask) == 0) {
            // The stored word is read as signed: 0xFFFFFFFF counts as -1. That is how a total can
            // fall to zero or below, which book() checks for.
            const auto count = static_cast<std::int64_t>(static_cast<std::int32_t>(rec.status.part_two));
            candidates[static_cast<std::size_t>(found++)] = {m, count, flags, 0};
            total += count;
          }
          // The first record with the key decides, even when it was rejected; a second one for the
          // same position is not counted.
          break;
        }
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
  // snprintf returns the length the full text would have had, so used can pass size once the
  // buffer is full. The loop tests this before each move, which keeps size - used from wrapping
  // round to a huge number.
  int used =
      bookstat.format == BOOK_FORMAT_POLYGLOT
          ? std::snprintf(buf, size, "\tweight %lld, %d different moves.\n", static_cast<long long>(total), found)
          : std::snprintf(buf, size, "\t%lld games, %d different moves.\n", static_cast<long long>(total), found);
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
  // Copies the matching candidates in their present order, so a sorted list stays sorted. Each
  // call starts again at index 0, and candidates itself keeps the plain counts.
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
  // The factor of 100 lifts a recommended move over the count limits: one played 3 times enters
  // choice_count as 300, while the total it is measured against is not scaled.
  if ((book_accept_mask & BOOK_EXCELLENT) != 0)
    n = pick([](const candidate& c) { return (c.flags & BOOK_EXCELLENT) != 0; }, 100);
  if (n == 0 && (book_accept_mask & BOOK_GOOD) != 0)
    n = pick([](const candidate& c) { return (c.flags & BOOK_GOOD) != 0; }, 100);
  if (n == 0 && (book_accept_mask & BOOK_EQUAL) != 0)
    n = pick([](const candidate& c) { return (c.flags & BOOK_EQUAL) != 0 && c.weight >= book_lower_bound; }, 1);
  if (n == 0)
    n = pick([](const candidate& c) { return (c.flags & book_accept_mask) != 0 && c.weight >= book_lower_bound; }, 1);
  // With at least one candidate this always selects something, so selected[0] is valid for the
  // steps that follow.
  if (n == 0) n = pick([](const candidate&) { return true; }, 1);
  return n;
}

// How many of the selected candidates the choice is made from; 0: none is book.
int choice_count(int n, std::int64_t total) {
  const candidate& first = selected[0];
  // book_min_percent_played is a fraction: at 0.05 and a total of 1000 the first move needs a
  // weight of 50, or one of the flags that keep rare moves.
  const float threshold = static_cast<float>(total) * book_min_percent_played;
  if (static_cast<float>(first.weight) < threshold && (first.flags & KEEPS_RARE_MOVE) == 0) return 0;
  std::int64_t bound = book_lower_bound;
  // The usual bound holds only when the leading move has ten times as much. Were the two bounds 10
  // and 2, a leader with 100 would keep the bound at 10, one with 50 would lower it to 2, and one
  // with 1 would mean no book move.
  if (first.weight < 10LL * book_lower_bound) {
    if (first.weight < book_absolute_lower_bound) return 0;
    bound = book_absolute_lower_bound;
  }
  int k = 1;
  // Stops at the first move that is too rare, so a flagged move behind it is cut off too; the
  // count has to be one unbroken run from the front.
  while (k < n) {
    const candidate& c = selected[static_cast<std::size_t>(k)];
    if (c.weight < bound && (c.flags & KEEPS_RARE_MOVE) == 0) break;
    ++k;
  }
  return k;
}

// Changes only the weights the draw uses, or shortens the list to its first move. Under 3, weights
// of 100, 30 and 20 become 100, 30 and 0, as 20 is less than a quarter of 100. Under 5, 100 and 4
// become 11 and 3, which gives the rarer move a better chance; the added 1 keeps each weight above
// zero. Under 6 the moves are equally likely.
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

// Returns 1 when the book has answered, with a move in the principal variation or, in analysis,
// with a listing; 0 means the engine has to search. Strategy 0 returns 0 as well, after
// restricting the root moves.
int book() {
  if ((brd.gameopt.options & OPT_BOOK) == 0) return 0;
  bookstat.book_buf[0] = '\0';
  // Probing ends once the game is more than ten moves past its last book hit: after a hit at move
  // 12 it still probes at 22 and no longer at 23.
  if (the_game && the_game->current_move > the_game->last_in_book + 10) return 0;
  if (!book_file) {
    // The moves are generated first, as always; the list is no one's now.
    clear_move_list(0, generate_moves(brd.turn, 0));
    std::printf("no book.bin file\n");
    return 0;
  }
  std::int64_t total = 0;
  const int found = find_candidates(total);
  // A damaged book may count nothing: there is nothing to divide by.
  if (found == 0 || total <= 0) return 0;

  // The later steps take selected[0] as the most played move. Strategy 2 keeps the order of move
  // generation instead; in the other cases the stable sort leaves equally played moves in that
  // order.
  if (book_random != 2) {
    std::stable_sort(candidates.begin(), candidates.begin() + found,
                     [](const candidate& a, const candidate& b) { return a.weight > b.weight; });
  }
  if (srch->global_search_state == ANALYZING) {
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
      if (bookstat.format == BOOK_FORMAT_POLYGLOT)
        std::printf("%s {weight %lld}", note, static_cast<long long>(c.weight));
      else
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
    // From move 20 on the whole selection is considered. Before that, the first move with less
    // than a quarter of the leader's weight ends the list: beside a leader of 40, a move with 10
    // stays and one with 9 does not.
    const bool all = the_game && the_game->current_move >= 20;
    // Handed to the search as its list of root moves, for the coming search only.
    root_move_set considered{};
    for (int i = 0; i < n && considered.count < MAX_ROOT_MOVES; ++i) {
      const candidate& c = selected[static_cast<std::size_t>(i)];
      if (!all && c.weight * 4 < selected[0].weight) break;
      if (i > 0) std::printf(", ");
      fprint_move(stdout, c.move);
      considered.moves[static_cast<std::size_t>(considered.count++)] = c.move;
    }
    std::printf("}\n");
    root_moves = considered;
    // Counts as a book hit although the search decides, so the ten-move limit above starts afresh.
    if (the_game) the_game->last_in_book = the_game->current_move;
    return 0;
  }
  n = choice_count(n, total);
  if (n == 0) return 0;
  // Drawn for each strategy, even when only one move is left to choose from.
  const int r = std::rand();
  weigh_by_strategy(n);
  std::int64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += selected[static_cast<std::size_t>(i)].weight;
  // Guards the remainder below against division by zero and a negative range.
  if (sum <= 0) return 0;
  // Each move owns a stretch as long as its weight. With weights 5, 3 and 2 and r = 17, rest is 7;
  // taking off 5 leaves 2, taking off 3 gives -1, so the second move is chosen. A weight of 0 owns
  // no stretch, and the last move takes whatever the loop leaves.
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
  // The share is that of the draw, after reweighting: four moves under strategy 6 each show 25%,
  // whatever their counts.
  std::printf("               book   0.0s    %3d%%   ", percent_of(c.weight, sum));
  fprint_move(stdout, c.move);
  std::printf("%s\n", note);
  if (the_game) the_game->last_in_book = the_game->current_move;
  return 1;
}

// Gives the most played book move without printing, drawing or noting a book hit. The reject mask
// applies through find_candidates, but the accept mask and the count limits do not. Of equal
// weights the first generated wins, and m is an empty move when 0 is returned.
int book_reply(move_t& m) {
  m = move_t{};
  if ((brd.gameopt.options & OPT_BOOK) == 0 || !book_file) return 0;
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

// Restores the settings alone; the open book and bookstat are not touched.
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
      // Looking one character ahead stays within the string, since at worst it meets the
      // terminator.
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
      // '0' to '9' take bits 8 to 17 and the letters go on from 18, so '3' is bit 11 and 'a' or
      // 'A' is bit 18.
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

// The engine's own format is tried first, so a file that would pass both tests is read as the
// engine's own. The checks move the stream's position; a caller has to seek before reading.
int book_format_of(std::FILE* f, std::int64_t size) {
  if (f == nullptr) return -1;
  if (own_index_plausible(f, size)) return BOOK_FORMAT_OWN;
  if (looks_like_polyglot(f, size)) return BOOK_FORMAT_POLYGLOT;
  return -1;
}

// Takes opened over into f only when its format is recognised. If its size cannot be found, f is
// closed; if it is no book, f and bookstat stay as they were, so a book already in use remains
// usable. bookstat is shared and describes the stream adopted last.
int book_adopt(book_stream& opened, const char* book_name, book_stream& f) {
  if (std::fseek(opened.get(), 0, SEEK_END) != 0) {
    err_ret("ftell");
    f.reset();
    return BOOK_NOT_OPENED;
  }
  const long size = std::ftell(opened.get());
  if (size == -1) {
    err_ret("ftell");
    f.reset();
    return BOOK_NOT_OPENED;
  }
  const int format = book_format_of(opened.get(), size);
  if (format < 0) {
    err_msg("Not an opening book: %s (neither this engine's book nor a Polyglot book)", book_name);
    return BOOK_NOT_A_BOOK;
  }
  std::rewind(opened.get());
  // Reached only after all checks have passed, so the stream, its size and its format are replaced
  // together.
  f = std::move(opened);
  bookstat.size = size;
  bookstat.format = format;
  std::snprintf(bookstat.name, sizeof bookstat.name, "%s", book_name);
  return BOOK_OPENED;
}

// A file that does not open also closes the book held in f, unlike one that opens but proves to be
// no book.
int book_open(const char* book_name, book_stream& f) {
  bool not_regular = false;
  book_stream opened(open_regular_file(book_name, O_RDONLY, "rb", not_regular));
  if (!opened) {
    f.reset();
    if (not_regular)
      err_msg("Unable to open (%s) book file: %s: not a regular file", "rb", book_name);
    else
      err_msg("Unable to open (%s) book file: %s", "rb", book_name);
    return BOOK_NOT_OPENED;
  }
  return book_adopt(opened, book_name, f);
}

int book_status() {
  if ((brd.gameopt.options & OPT_BOOK) == 0) {
    std::printf("\tbook is off.\n");
    return 0;
  }
  if (!book_file) {
    // On, but "book admin" "off" closed the file: there is nothing to name.
    std::printf("\tbook is on, but no book file is open.\n");
    return brd.gameopt.options & OPT_BOOK;
  }
  // The number of positions is approximate because the four-byte count at the head of each cluster
  // is divided up as if it were record data.
  if (bookstat.format == BOOK_FORMAT_POLYGLOT)
    std::printf("\tUsing: %s, size %ld (%ld Polyglot entries)\n", bookstat.name, static_cast<long>(bookstat.size),
                static_cast<long>(bookstat.size / POLYGLOT_ENTRY_BYTES));
  else
    std::printf("\tUsing: %s, size %ld (about %ld positions)\n", bookstat.name, static_cast<long>(bookstat.size),
                static_cast<long>((bookstat.size - BOOK_INDEX_BYTES) / BOOK_RECORD_BYTES));
  // The text left by the last probe in analysis mode; each later probe with the book on empties it
  // first.
  std::printf("%s\n", bookstat.book_buf);
  return brd.gameopt.options & OPT_BOOK;
}

// Orders by the first word of the position, then the second, and ignores the status, so records of
// one position compare equal. The words are compared, not subtracted: as unsigned values, 1 -
// 0xFFFFFFFF would give 2 and the wrong order.
int book_up_compare(const book_position_t& pos1, const book_position_t& pos2) {
  if (pos1.position.part_one != pos2.position.part_one) return pos1.position.part_one < pos2.position.part_one ? -1 : 1;
  if (pos1.position.part_two != pos2.position.part_two) return pos1.position.part_two < pos2.position.part_two ? -1 : 1;
  return 0;
}

// Sixteen bytes in the order get_book_record expects. Writing word by word keeps the file
// independent of the struct's layout in memory.
void put_book_record(unsigned char* out, const book_position_t& r) {
  put_u32(out, r.position.part_one);
  put_u32(out + 4, r.position.part_two);
  put_u32(out + 8, r.status.part_one);
  put_u32(out + 12, r.status.part_two);
}

book_position_t get_book_record(const unsigned char* in) {
  return {{get_u32(in), get_u32(in + 4)}, {get_u32(in + 8), get_u32(in + 12)}};
}

// Copies the records of the cluster that part_one belongs to into out and returns how many there
// are. An empty index entry, a bad offset and a failed read all give 0, so a damaged book looks
// like one without the position.
int read_book_cluster(std::FILE* f, std::int64_t file_size, std::uint32_t part_one,
                      std::array<book_position_t, MAX_CLUSTER_RECORDS>& out) {
  if (f == nullptr || file_size < BOOK_INDEX_BYTES + 4) return 0;
  std::int32_t offset = 0;
  // Index entries are four bytes each, so cluster 3 has its offset at byte 12.
  if (!read_i32_at(f, 4LL * book_cluster_of(part_one), offset)) return 0;
  // A cluster starts after the index, on a word boundary, with room for its count.
  if (offset < BOOK_INDEX_BYTES || (offset - BOOK_INDEX_BYTES) % 4 != 0 || offset > file_size - 4) return 0;
  std::int32_t count = 0;
  if (!read_i32_at(f, offset, count) || count <= 0) return 0;
  std::int64_t n = count;
  // The stored count is not relied on. If it says 5 but only 40 bytes follow, two whole 16-byte
  // records are read; the second limit keeps n within the arrays.
  const std::int64_t whole = (file_size - offset - 4) / BOOK_RECORD_BYTES;
  if (n > whole) n = whole;
  if (n > MAX_CLUSTER_RECORDS) n = MAX_CLUSTER_RECORDS;
  std::array<unsigned char, MAX_CLUSTER_RECORDS * BOOK_RECORD_BYTES> bytes{};
  // Continues directly behind the count just read. A short read yields only complete records, and
  // entries of out from got onwards keep their old contents.
  const std::size_t got = std::fread(bytes.data(), BOOK_RECORD_BYTES, static_cast<std::size_t>(n), f);
  for (std::size_t i = 0; i < got; ++i) out[i] = get_book_record(bytes.data() + i * BOOK_RECORD_BYTES);
  return static_cast<int>(got);
}
