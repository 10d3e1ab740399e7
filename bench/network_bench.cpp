// Evaluations per second of the network against the classic evaluation, at
// every position two plies from the six benchmark positions, made and noted
// as the strong search makes them: each network evaluation updates the
// child's accumulators from its parent's and computes the output.
//   network_bench [rounds] [--portable] [--net FILE]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/data.h"
#include "board/execute.h"
#include "board/init.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "eval/evaluate.h"
#include "eval/network.h"
#include "eval/tables.h"
#include "interface/main.h"
#include "search/transref.h"
#include "suites/test.h"

namespace {

volatile std::int64_t sink = 0;

// Calls eval at the root, every child and every grandchild; returns the calls.
template <typename Eval>
std::uint64_t walk(int index, unsigned depth, Eval eval) {
  sink = sink + eval();
  std::uint64_t calls = 1;
  if (depth == 0) return calls;
  const unsigned ply = brd.current_ply;
  const int end = generate_moves(brd.turn, index);
  for (int i = index; i < end; ++i) {
    const move_t m = brd.move_array[static_cast<std::size_t>(i)];
    if (make_move(m, ply) != 0) {
      ++brd.current_ply;
      brd.turn = opponent(brd.turn);
      network_note_move(brd.current_ply, m, opponent(brd.turn));
      calls += walk(end, depth - 1, eval);
      brd.turn = opponent(brd.turn);
      --brd.current_ply;
    }
    undo_move(m, ply);
  }
  clear_move_list(index, end);
  return calls;
}

template <typename Eval>
void measure(const char* what, int rounds, Eval eval) {
  std::uint64_t calls = 0;
  double seconds = 0.0;
  for (int r = 0; r < rounds; ++r)
    for (std::size_t k = 0; epdset[k] != nullptr; ++k) {
      std::string buf = epdset[k];
      setup_board(buf.data());
      phase();
      const auto t0 = std::chrono::steady_clock::now();
      calls += walk(0, 2, eval);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
  std::printf("%-44s %10llu calls in %6.3f s: %6.2f million/s\n", what, static_cast<unsigned long long>(calls), seconds,
              static_cast<double>(calls) / seconds / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  bool portable = false;
  const char* file = nullptr;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--portable") == 0)
      portable = true;
    else if (std::strcmp(argv[a], "--net") == 0 && a + 1 < argc)
      file = argv[++a];
    else
      rounds = std::atoi(argv[a]);
  }
  if (reset_engine_state(TT_DEFAULT_BITS) != 0) return 1;
  if (portable) network_use_simd(false);
  std::string error;
  if (file != nullptr && !network_load_file(file, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("network %s, %u hidden units, %s path\n", network_name().c_str(), network_hidden(),
              portable || !network_simd_available() ? "portable" : "AVX2");
  measure("classic evaluation (lazy window -INF, INF)", rounds, [] { return evaluate(-32000, 32000); });
  measure("network, incremental", rounds, [] { return network_evaluate(); });
  measure("network, from scratch", rounds, [] { return static_cast<int>(network_value(true)); });
  return 0;
}
