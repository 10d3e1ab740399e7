// Arbitrary bytes as a Polyglot book. The check of the format must refuse what
// is no whole number of entries and take every sorted file of plausible
// entries; a lookup, with the true size and with sizes that lie, must return
// at most the limit of entries, all of the sought key and one run of the
// file, all of the key's run when the file is sorted; and in a few positions
// no looked-up code may name more than one legal move.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/execute.h"
#include "board/init.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "book/polyglot.h"
#include "fuzz_common.h"

namespace {

// The start, a double step a pawn can take e.p., all four castlings ready,
// promotions ready, and black to move after 1. e4.
constexpr const char* FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1",
    "1n2k3/P7/8/8/8/8/7p/4K3 w - - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
};

std::uint64_t key_in(const std::uint8_t* data, std::size_t entry) {
  std::uint64_t k = 0;
  for (int i = 0; i < 8; ++i) k = k << 8 | data[entry * 16 + static_cast<std::size_t>(i)];
  return k;
}

// The lookup's entries must be the run of key in the file starting somewhere,
// ending where the key's run ends unless the limit stopped it.
void check_entries(const std::uint8_t* data, std::size_t count, bool sorted, std::uint64_t key,
                   const std::array<polyglot_entry, POLYGLOT_MAX_ENTRIES>& out, int n, const char* where) {
  if (n < 0 || n > POLYGLOT_MAX_ENTRIES) fuzz::invariant_broken(where, "count out of range");
  std::size_t of_key = 0;
  for (std::size_t i = 0; i < count; ++i) of_key += key_in(data, i) == key ? 1 : 0;
  if (sorted && static_cast<std::size_t>(n) != std::min<std::size_t>(of_key, POLYGLOT_MAX_ENTRIES))
    fuzz::invariant_broken(where, "a sorted file's run not found whole");
  if (n == 0) return;
  for (std::size_t start = 0; start + static_cast<std::size_t>(n) <= count; ++start) {
    bool run = true;
    for (int j = 0; j < n && run; ++j) {
      const polyglot_entry e = get_polyglot_entry(data + (start + static_cast<std::size_t>(j)) * 16);
      const polyglot_entry& o = out[static_cast<std::size_t>(j)];
      run = e.key == key && o.key == key && e.move == o.move && e.weight == o.weight && e.learn == o.learn;
    }
    if (!run) continue;
    const std::size_t after = start + static_cast<std::size_t>(n);
    if (n < POLYGLOT_MAX_ENTRIES && after < count && key_in(data, after) == key) continue;
    return;
  }
  fuzz::invariant_broken(where, "entries that are no run of the key in the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init_engine();
  if (size > 1 << 16) return 0;
  static std::vector<std::uint64_t> position_keys;
  if (position_keys.empty()) {
    for (const char* fen : FENS) {
      std::string text = fen;
      if (setup_board(text.data()) != 1) std::abort();
      position_keys.push_back(polyglot_key(0, brd.turn));
    }
  }

  // The book in memory: a file on disk would cost a flush at every input.
  const int fd = memfd_create("polyglot-book", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  std::FILE* f = fdopen(fd, "rb");
  if (f == nullptr) std::abort();

  const std::size_t count = size / 16;
  bool sorted = true;
  for (std::size_t i = 1; i < count && sorted; ++i) sorted = key_in(data, i - 1) <= key_in(data, i);
  // Every entry could be a book's: its move goes somewhere and promotes to a
  // piece if at all, and no key has more entries than a position has moves.
  bool plausible = true;
  std::size_t run = 0;
  for (std::size_t i = 0; i < count && plausible; ++i) {
    const unsigned move = static_cast<unsigned>(data[16 * i + 8]) << 8 | data[16 * i + 9];
    run = i > 0 && key_in(data, i - 1) == key_in(data, i) ? run + 1 : 1;
    plausible =
        (move & 0xFFF) >> 6 != (move & 63) && move >> 12 <= 4 && run <= static_cast<std::size_t>(POLYGLOT_MAX_ENTRIES);
  }
  const auto bytes = static_cast<std::int64_t>(size);
  const bool looks = looks_like_polyglot(f, bytes);
  if (looks && (size == 0 || size % 16 != 0)) fuzz::invariant_broken("the format check", "took a partial entry");
  if (!looks && size != 0 && size % 16 == 0 && sorted && plausible)
    fuzz::invariant_broken("the format check", "refused a sorted file of plausible entries");

  // Keys of the positions, of entries in the file, and made of its bytes.
  std::vector<std::uint64_t> keys = position_keys;
  if (count > 0) {
    for (const std::size_t i : {std::size_t{0}, count / 2, count - 1}) keys.push_back(key_in(data, i));
  }
  std::uint64_t made = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; i < size && i < 64; ++i) made = (made ^ data[i]) * 0x100000001B3ULL;
  keys.push_back(made);
  keys.push_back(0);
  keys.push_back(~0ULL);

  std::array<polyglot_entry, POLYGLOT_MAX_ENTRIES> out{};
  for (const std::uint64_t key : keys) {
    check_entries(data, count, sorted, key, out, read_polyglot_entries(f, bytes, key, out), "a lookup");
    // Sizes that lie: beyond the end nothing is read, and less is less.
    for (const std::int64_t lie : {bytes + 16, bytes + 5, bytes - 1}) {
      const int n = read_polyglot_entries(f, lie, key, out);
      if (n < 0 || n > POLYGLOT_MAX_ENTRIES) fuzz::invariant_broken("a lookup with a wrong size", "count");
      for (int j = 0; j < n; ++j)
        if (out[static_cast<std::size_t>(j)].key != key) fuzz::invariant_broken("a lookup with a wrong size", "key");
    }
  }

  // In each position, no code names two legal moves.
  for (std::size_t p = 0; p < position_keys.size(); ++p) {
    const int n = read_polyglot_entries(f, bytes, position_keys[p], out);
    if (n == 0) continue;
    std::string text = FENS[p];
    if (setup_board(text.data()) != 1) std::abort();
    const int end = generate_moves(brd.turn, 0);
    for (int j = 0; j < n; ++j) {
      int named = 0;
      for (int i = 0; i < end; ++i) {
        const move_t& m = brd.move_array[static_cast<std::size_t>(i)];
        if (make_move(m, 0) == 1 && polyglot_move_is(out[static_cast<std::size_t>(j)].move, m)) ++named;
        undo_move(m, 0);
      }
      if (named > 1) fuzz::invariant_broken("a position's lookup", "a code naming two moves");
    }
    clear_move_list(0, end);
    fuzz::assert_game("a position's lookup");
  }
  std::fclose(f);
  return 0;
}
