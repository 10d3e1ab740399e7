#include "book/export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>

#include "board/attacks.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/hash.h"
#include "board/init.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "eval/tables.h"

namespace {

// Everything the walk changes, to be put back when it is done: the board, the
// per-ply records and their check caches, the move stack, the side to move and
// what setting up the initial position writes.
struct engine_state {
  std::array<plistentry_t*, 128> board;
  std::array<plistentry_t, PLIST_SIZE> plist;
  std::array<int, 4> counters;
  std::array<move_flag_t, MAX_MOVE_FLAGS> flags;
  std::array<check_cache_t, MAX_MOVE_FLAGS> checks;
  std::array<move_t, MOVE_ARRAY_SIZE> moves;
  bool overflow;
  unsigned side;
  unsigned ply;
  unsigned computer;
  epd_buf_tag epd;
  gamestat_tag stats;

  void take() {
    board = brd.BOARD;
    plist = brd.PList;
    counters = {brd.MaxWhitePiece, brd.MaxWhitePawn, brd.MaxBlackPiece, brd.MaxBlackPawn};
    flags = brd.move_flags;
    checks = brd.check_cache;
    moves = brd.move_array;
    overflow = brd.move_array_overflow;
    side = brd.turn;
    ply = brd.current_ply;
    computer = computer_color;
    epd = epd_buf;
    stats = brd.gamestat;
  }
  void put_back() const {
    brd.BOARD = board;
    brd.PList = plist;
    brd.MaxWhitePiece = counters[0];
    brd.MaxWhitePawn = counters[1];
    brd.MaxBlackPiece = counters[2];
    brd.MaxBlackPawn = counters[3];
    brd.move_flags = flags;
    brd.check_cache = checks;
    brd.move_array = moves;
    brd.move_array_overflow = overflow;
    brd.turn = side;
    brd.current_ply = ply;
    computer_color = computer;
    epd_buf = epd;
    brd.gamestat = stats;
  }
};

// The initial position at ply 0, set up as a new game sets it up, but without
// touching the game record, the repetition lists, the tables or the clock.
void set_up_initial_position() {
  clear_move_flags();
  reset_board_and_plist();
  brd.move_array.fill(move_t{});
  brd.current_ply = 0;
  char text[FEN_BUF_SIZE];
  std::snprintf(text, sizeof text, "%s", START_POSITION_EPD);
  setup_from_epd(text);
  move_flag_t& mf = brd.move_flags[0];
  get_material_score(&mf.w_material, &mf.b_material);
  mf.extension_count = 0;
  generate_hash_value(mf.hash);
  generate_pawn_hash_value(mf.phash);
}

// A book move found: the Polyglot key of its position, its code and its count.
struct found_move {
  std::uint64_t key;
  std::uint16_t move;
  std::int64_t count;
};

// The walk of the book's tree. Each position is visited once, however many
// lines lead to it; its book moves are looked up at its own ply, with the
// moves made in place as the search makes them.
class book_walker {
 public:
  book_walker(std::FILE* f, std::int64_t size, polyglot_export_stats& stats)
      : f_(f),
        size_(size),
        stats_(stats),
        cluster_(std::make_unique<std::array<book_position_t, MAX_CLUSTER_RECORDS>>()),
        children_(static_cast<std::size_t>(EXPORT_MAX_PLY) + 1) {}

  // Visits the position at ply (which current_ply and turn are at) and all
  // the book reaches from it.
  void visit(unsigned ply) {
    const position_hash_t here = brd.move_flags[ply].hash;
    if (!visited_.insert(static_cast<std::uint64_t>(here.part_one) << 32 | here.part_two).second) return;
    ++stats_.walked;
    const std::uint64_t key = polyglot_key(ply, brd.turn);
    const int records = read_book_cluster(f_, size_, here.part_one, *cluster_);
    // The moves to go on with, kept apart from the move stack, which the
    // next ply's list overwrites.
    std::vector<move_t>& next = children_[ply];
    next.clear();
    if (records > 0) {
      const int end = generate_moves(brd.turn, 0);
      for (int i = 0; i < end; ++i) {
        const move_t m = brd.move_array[static_cast<std::size_t>(i)];
        if (make_move(m, ply) != 0) note_move(key, here.part_one, m, brd.move_flags[ply + 1].hash, records, next);
        undo_move(m, ply);
      }
      clear_move_list(0, end);
    }
    for (const move_t& m : next) {
      if (ply + 1 > static_cast<unsigned>(EXPORT_MAX_PLY)) {
        stats_.cut = true;
        break;
      }
      make_move(m, ply);  // legal: it was made above
      brd.turn = opponent(brd.turn);
      brd.current_ply = ply + 1;
      visit(ply + 1);
      brd.current_ply = ply;
      brd.turn = opponent(brd.turn);
      undo_move(m, ply);
    }
  }

  std::vector<found_move>& found() { return found_; }

 private:
  // The record of m's position, if the book has one: an entry unless the
  // probe would reject it, and a line to follow in any case, since the
  // other side may play what this side is told to avoid.
  void note_move(std::uint64_t key, std::uint32_t parent, const move_t& m, const position_hash_t& child, int records,
                 std::vector<move_t>& next) {
    const position_hash_t wanted = book_key(parent, child);
    for (int r = 0; r < records; ++r) {
      const book_position_t& rec = (*cluster_)[static_cast<std::size_t>(r)];
      if (rec.position != wanted) continue;
      const auto flags = static_cast<std::int32_t>(rec.status.part_one);
      if ((flags & book_reject_mask) == 0) {
        const auto count = static_cast<std::int64_t>(static_cast<std::int32_t>(rec.status.part_two));
        found_.push_back({key, polyglot_move(m), std::max<std::int64_t>(count, 0)});
      }
      next.push_back(m);
      return;
    }
  }

  std::FILE* f_;
  std::int64_t size_;
  polyglot_export_stats& stats_;
  std::unique_ptr<std::array<book_position_t, MAX_CLUSTER_RECORDS>> cluster_;
  std::vector<std::vector<move_t>> children_;  // by ply
  std::unordered_set<std::uint64_t> visited_;  // signatures
  std::vector<found_move> found_;
};

}  // namespace

std::vector<polyglot_entry> native_book_entries(std::FILE* f, std::int64_t size, polyglot_export_stats& stats) {
  stats = polyglot_export_stats{};
  std::vector<found_move> found;
  {
    const auto saved = std::make_unique<engine_state>();
    saved->take();
    set_up_initial_position();
    book_walker walker(f, size, stats);
    walker.visit(0);
    saved->put_back();
    found.swap(walker.found());
  }

  // One entry per position and move: the counts of the positions that are one
  // to Polyglot are added.
  std::sort(found.begin(), found.end(),
            [](const found_move& a, const found_move& b) { return a.key != b.key ? a.key < b.key : a.move < b.move; });
  std::size_t n = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (n > 0 && found[n - 1].key == found[i].key && found[n - 1].move == found[i].move)
      found[n - 1].count += found[i].count;
    else
      found[n++] = found[i];
  }
  found.resize(n);

  std::int64_t most = 0;
  for (const found_move& m : found) most = std::max(most, m.count);
  stats.scaled = most > POLYGLOT_MAX_WEIGHT;
  std::vector<polyglot_entry> entries;
  entries.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const found_move& m = found[i];
    std::int64_t weight = m.count;
    // In proportion, and a move that was played keeps a weight.
    if (stats.scaled && weight > 0) weight = std::max<std::int64_t>(1, weight * POLYGLOT_MAX_WEIGHT / most);
    entries.push_back({m.key, m.move, static_cast<std::uint16_t>(weight), 0});
    if (i == 0 || found[i - 1].key != m.key) ++stats.positions;
  }
  stats.entries = static_cast<std::int64_t>(entries.size());
  std::sort(entries.begin(), entries.end(), polyglot_entry_before);
  return entries;
}

std::string polyglot_book_target(const char* out_name, const char*& why) {
  why = nullptr;
  struct stat st {};
  // A name that is not there yet becomes a new file; one that cannot be
  // looked at is for the write to fail on.
  if (::lstat(out_name, &st) != 0) return out_name;
  std::string target = out_name;
  if (S_ISLNK(st.st_mode)) {
    // Renamed onto the link, the book would replace the link and leave the
    // file it leads to as it was.
    char* real = ::realpath(out_name, nullptr);
    if (real == nullptr) {
      why = "is a symbolic link that leads to no file";
      return {};
    }
    target = real;
    std::free(real);
    if (::stat(target.c_str(), &st) != 0) {
      why = "is a symbolic link that leads to no file";
      return {};
    }
  }
  // Renamed onto a FIFO or a device, the book would take its place.
  if (!S_ISREG(st.st_mode)) {
    why = "is not a regular file";
    return {};
  }
  return target;
}

bool write_polyglot_book(const char* out_name, std::vector<polyglot_entry>& entries) {
  const char* why = nullptr;
  const std::string target = polyglot_book_target(out_name, why);
  if (why != nullptr) return false;
  std::string work = target + ".XXXXXX";
  const int fd = ::mkstemp(work.data());
  if (fd < 0) return false;
  // mkstemp makes the file for its owner alone; a book is for anyone to read,
  // as a file the user makes, and a file written over keeps its mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = 0666 & ~mask;
  if (struct stat st{}; ::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  bool ok = ::fchmod(fd, mode) == 0;
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    ::close(fd);
    ::unlink(work.c_str());
    return false;
  }
  ok = write_polyglot_entries(f, entries) && ok;
  ok = std::fclose(f) == 0 && ok;
  ok = ok && std::rename(work.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(work.c_str());
  return ok;
}
