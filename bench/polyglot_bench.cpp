// Speed of a Polyglot book lookup in a big book: a real book made by polyglot
// make-book from a game collection, merged with millions of well-formed
// entries of random keys into one sorted file of at least 100 MB; then the
// keys of the positions of a few hundred of the collection's games (hits)
// and random keys (misses) are looked up, warm, and the reads and times of
// each lookup printed, with the time of the format check.
// Arguments: PGN file (../shared/data/pgn/masters-11k.pgn), directory for the
// book (/tmp), megabytes (100), games probed (300), and "keep" to keep the book.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../tests/book/pgn_games.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "book/polyglot.h"
#include "interface/main.h"
#include "interface/moveread.h"

namespace {

using clock_type = std::chrono::steady_clock;

std::vector<polyglot_entry> read_book(const std::string& path) {
  std::vector<polyglot_entry> entries;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return entries;
  std::array<unsigned char, POLYGLOT_ENTRY_BYTES> b{};
  while (std::fread(b.data(), 1, b.size(), f) == b.size()) entries.push_back(get_polyglot_entry(b.data()));
  std::fclose(f);
  return entries;
}

// Entries of random keys in increasing order, one to four a key, the
// heaviest first, each a move between two squares.
class random_entries {
 public:
  random_entries(std::uint64_t positions, std::uint64_t seed) : step_(~0ULL / positions), rng_(seed) {}
  polyglot_entry next() {
    if (left_ == 0) {
      key_ = base_ + rng_() % step_;
      base_ += step_;
      left_ = 1 + static_cast<int>(rng_() % 4);
      weight_ = static_cast<std::uint16_t>(1 + rng_() % 60000);
    }
    --left_;
    const auto move = static_cast<std::uint16_t>(rng_() % 4096);
    weight_ = static_cast<std::uint16_t>(weight_ - std::min<std::uint16_t>(weight_ - 1, rng_() % 100));
    return {key_, move, weight_, 0};
  }

 private:
  std::uint64_t step_;
  std::uint64_t base_ = 0;
  std::uint64_t key_ = 0;
  int left_ = 0;
  std::uint16_t weight_ = 0;
  std::mt19937_64 rng_;
};

struct figures {
  std::size_t probes = 0;
  std::size_t found = 0;
  int max_reads = 0;
  double mean_reads = 0;
  double mean_us = 0;
  double median_us = 0;
  double max_us = 0;
};

figures probe_all(std::FILE* f, std::int64_t size, const std::vector<std::uint64_t>& keys) {
  figures r;
  std::array<polyglot_entry, POLYGLOT_MAX_ENTRIES> out{};
  std::vector<double> us;
  us.reserve(keys.size());
  long long reads = 0;
  for (const std::uint64_t key : keys) {
    const auto t0 = clock_type::now();
    const int n = read_polyglot_entries(f, size, key, out);
    us.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - t0).count());
    r.found += n > 0 ? 1 : 0;
    reads += polyglot_reads;
    r.max_reads = std::max(r.max_reads, polyglot_reads);
  }
  r.probes = keys.size();
  if (keys.empty()) return r;
  r.mean_reads = static_cast<double>(reads) / static_cast<double>(keys.size());
  double total = 0;
  for (const double u : us) total += u;
  r.mean_us = total / static_cast<double>(us.size());
  std::sort(us.begin(), us.end());
  r.median_us = us[us.size() / 2];
  r.max_us = us.back();
  return r;
}

void print(const char* what, const figures& r) {
  std::printf(
      "%-7s %8zu probes, %8zu found; reads per probe max %d mean %.2f; microseconds mean %.2f median %.2f max %.1f\n",
      what, r.probes, r.found, r.max_reads, r.mean_reads, r.mean_us, r.median_us, r.max_us);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string pgn = argc > 1 ? argv[1] : "../shared/data/pgn/masters-11k.pgn";
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  const long megabytes = argc > 3 ? std::atol(argv[3]) : 100;
  const std::size_t games_probed = argc > 4 ? static_cast<std::size_t>(std::atol(argv[4])) : 300;
  const bool keep = argc > 5 && std::strcmp(argv[5], "keep") == 0;
  if (reset_engine_state() != 0) return 1;

  // The real book, from the games that replay (the tool stops at the first
  // illegal move or broken tag line of a collection).
  const std::vector<pgn_games::game> games = pgn_games::legal_games(pgn_games::scan_file(pgn));
  if (games.empty()) {
    std::fprintf(stderr, "no games in %s\n", pgn.c_str());
    return 1;
  }
  const std::string stem = dir + "/polyglot-bench-" + std::to_string(getpid());
  std::vector<polyglot_entry> real;
  {
    std::FILE* plain = std::fopen((stem + ".pgn").c_str(), "w");
    if (plain == nullptr) return 1;
    const std::string text = pgn_games::plain_pgn(games);
    std::fwrite(text.data(), 1, text.size(), plain);
    std::fclose(plain);
    const std::string cmd = "/usr/games/polyglot make-book -pgn '" + stem + ".pgn' -bin '" + stem +
                            "-real.bin' -min-game 1 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) real = read_book(stem + "-real.bin");
    std::remove((stem + ".pgn").c_str());
    std::remove((stem + "-real.bin").c_str());
  }
  std::printf("%zu games of %s; the real book: %zu entries%s\n", games.size(), pgn.c_str(), real.size(),
              real.empty() ? " (no polyglot make-book: random entries only)" : "");

  // Merged in one pass, written through a buffer: nothing of the size of the book in memory.
  const auto target = static_cast<std::uint64_t>(megabytes) * 1024 * 1024 / POLYGLOT_ENTRY_BYTES;
  const std::string book = stem + ".bin";
  const auto t_write = clock_type::now();
  std::FILE* out = std::fopen(book.c_str(), "wb");
  if (out == nullptr) return 1;
  random_entries gen(target / 2, 1);
  std::vector<unsigned char> buffer;
  buffer.reserve(1 << 20);
  std::uint64_t written = 0;
  std::size_t r = 0;
  polyglot_entry next_random = gen.next();
  auto put = [&](const polyglot_entry& e) {
    const std::size_t at = buffer.size();
    buffer.resize(at + POLYGLOT_ENTRY_BYTES);
    put_polyglot_entry(buffer.data() + at, e);
    if (buffer.size() + POLYGLOT_ENTRY_BYTES > buffer.capacity()) {
      std::fwrite(buffer.data(), 1, buffer.size(), out);
      buffer.clear();
    }
    ++written;
  };
  while (written < target || r < real.size()) {
    if (r < real.size() && (written >= target || real[r].key <= next_random.key)) {
      put(real[r++]);
    } else {
      put(next_random);
      // A random key never joins a real key's run.
      do {
        next_random = gen.next();
      } while (r < real.size() && next_random.key == real[r].key);
    }
  }
  std::fwrite(buffer.data(), 1, buffer.size(), out);
  std::fclose(out);
  const double write_s = std::chrono::duration<double>(clock_type::now() - t_write).count();
  const auto size = static_cast<std::int64_t>(written * POLYGLOT_ENTRY_BYTES);
  std::printf("book %s: %llu entries, %.1f MB, written in %.2f s\n", book.c_str(),
              static_cast<unsigned long long>(written), static_cast<double>(size) / 1048576.0, write_s);

  std::FILE* f = std::fopen(book.c_str(), "rb");
  if (f == nullptr) return 1;
  for (int pass = 0; pass < 2; ++pass) {
    const auto t0 = clock_type::now();
    const bool looks = looks_like_polyglot(f, size);
    std::printf("format check (%s): %s in %.0f microseconds\n", pass == 0 ? "first" : "again",
                looks ? "a Polyglot book" : "NOT a Polyglot book",
                std::chrono::duration<double, std::micro>(clock_type::now() - t0).count());
  }

  // Hits: every position of the first games; misses: random keys.
  std::vector<std::uint64_t> hits;
  for (std::size_t g = 0; g < games.size() && g < games_probed; ++g) {
    setup_board(nullptr);
    init_the_game(the_game);
    for (const std::string& san : games[g].moves) {
      hits.push_back(polyglot_key(0, brd.turn));
      move_t m{};
      if (read_move(san.c_str(), m) != 1 || make_root_move(the_game, m) != 1) break;
    }
  }
  std::vector<std::uint64_t> misses;
  std::mt19937_64 rng(99);
  for (int i = 0; i < 20000; ++i) misses.push_back(rng());

  probe_all(f, size, hits);  // warm
  probe_all(f, size, misses);
  print("games", probe_all(f, size, hits));
  print("random", probe_all(f, size, misses));
  std::fclose(f);
  if (!keep) std::remove(book.c_str());
  return 0;
}
