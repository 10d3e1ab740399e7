// Evaluations per second over the six benchmark positions and every position one
// legal move away from them, with a warm pawn table. Prints the figures only.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/execute.h"
#include "board/hash.h"
#include "board/init.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "interface/main.h"
#include "search/transref.h"
#include "suites/test.h"

namespace {

volatile int sink = 0;

// Evaluates the root and each legal child `repeat` times; returns the number of calls.
std::uint64_t run_position(const char* epd, int repeat, int alpha, int beta) {
  std::string buf = epd;
  setup_board(buf.data());
  phase();
  std::uint64_t calls = 0;
  for (int r = 0; r < repeat; ++r) sink = sink + evaluate(alpha, beta);
  calls += static_cast<std::uint64_t>(repeat);
  const int end = generate_moves(brd.turn, 0);
  for (int i = 0; i < end; ++i) {
    const move_t m = brd.move_array[static_cast<std::size_t>(i)];
    if (make_move(m, 0) != 0) {
      brd.current_ply = 1;
      brd.turn = opponent(brd.turn);
      for (int r = 0; r < repeat; ++r) sink = sink + evaluate(-beta, -alpha);
      calls += static_cast<std::uint64_t>(repeat);
      brd.turn = opponent(brd.turn);
      brd.current_ply = 0;
    }
    undo_move(m, 0);
  }
  clear_move_list(0, end);
  return calls;
}

struct figures {
  double seconds;
  std::uint64_t calls;
  std::uint64_t full;
};

figures measure(bool full_eval, int alpha, int beta, int repeat) {
  if (full_eval)
    brd.gameopt.options |= OPT_FULLEVAL;
  else
    brd.gameopt.options &= ~OPT_FULLEVAL;
  // Set-up clears the pawn table, so each position pays one miss per pawn structure
  // and the remaining calls find the table warm.
  figures f{0.0, 0, 0};
  for (std::size_t k = 0; epdset[k] != nullptr; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    f.calls += run_position(epdset[k], repeat, alpha, beta);
    const auto t1 = std::chrono::steady_clock::now();
    f.full += static_cast<std::uint64_t>(brd.gamestat.full_evals);
    f.seconds += std::chrono::duration<double>(t1 - t0).count();
  }
  return f;
}

void report(const char* what, const figures& f) {
  std::printf("%-34s %12llu calls (%llu full) in %7.3f s: %7.2f million/s\n", what,
              static_cast<unsigned long long>(f.calls), static_cast<unsigned long long>(f.full), f.seconds,
              static_cast<double>(f.calls) / f.seconds / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeat = argc > 1 ? std::stoi(argv[1]) : 20000;
  if (reset_engine_state() != 0) return 1;
  std::printf("eval_bench: 6 positions and their legal children, %d evaluations each\n", repeat);
  report("full evaluation, warm pawn table", measure(true, -50000, 50000, repeat));
  report("window (-50, 50), lazy allowed", measure(false, -50, 50, repeat));
  report("window (2000, 2050), lazy exits", measure(false, 2000, 2050, repeat));
  std::printf("pawn table: %u hits, %u misses in the last position\n", brd.gamestat.p_hash_hits,
              brd.gamestat.p_hash_misses);
  return sink == 0x7fffffff ? 2 : 0;
}
