// Fixed-depth search speed: searches the six benchmark positions to one depth and
// prints nodes, process time and nodes per second.
//   search_bench [depth] [--tt BITS] [--multipv K] [--search classic|strong] [--threads N]
//                [--eval network|classic] [--net FILE]
// --eval: what the strong search evaluates with (the network by default).
// With threads the evaluations are those of all threads, the time the wall clock's.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "board/data.h"
#include "board/hash.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "eval/network.h"
#include "interface/main.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/multipv.h"
#include "search/strong.h"
#include "search/thread_state.h"
#include "search/threads.h"
#include "search/transref.h"
#include "suites/test.h"

int main(int argc, char** argv) {
  int depth = 7;
  int tt_bits = 18;
  int lines = 1;
  int kind = SEARCH_CLASSIC;
  int threads = 1;
  strong_eval_kind eval = strong_eval_kind::network;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--tt") == 0 && a + 1 < argc)
      tt_bits = std::atoi(argv[++a]);
    else if (std::strcmp(argv[a], "--multipv") == 0 && a + 1 < argc)
      lines = std::atoi(argv[++a]);
    else if (std::strcmp(argv[a], "--threads") == 0 && a + 1 < argc)
      threads = std::atoi(argv[++a]);
    else if (std::strcmp(argv[a], "--search") == 0 && a + 1 < argc)
      kind = search_kind_of(argv[++a]);
    else if (std::strcmp(argv[a], "--net") == 0 && a + 1 < argc) {
      std::string error;
      if (!network_load_file(argv[++a], error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
    } else if (std::strcmp(argv[a], "--eval") == 0 && a + 1 < argc)
      eval = std::strcmp(argv[++a], "classic") == 0 ? strong_eval_kind::classic : strong_eval_kind::network;
    else
      depth = std::atoi(argv[a]);
  }

  // An empty pipe on standard input: the polls find nothing, and no end of input.
  int fds[2];
  if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) return 1;

  // "--tt 0" has always searched with the default table here, not without one.
  if (reset_engine_state(tt_bits == 0 ? TT_DEFAULT_BITS : tt_bits) != 0) return 1;
  // The reset brings back the default evaluation.
  strong_eval = eval;
  brd.gameopt.transref_size = tt_bits;
  brd.gameopt.options &= ~OPT_POST;
  if (!set_multipv_lines(lines)) return 1;
  if (kind < 0) return 1;
  search_kind = kind;
  if (!set_search_threads(threads)) return 1;

  std::uint64_t total_nodes = 0;
  std::uint64_t total_evals = 0;
  std::uint64_t total_ticks = 0;
  double total_wall = 0.0;
  for (std::size_t k = 0; epdset[k] != nullptr; ++k) {
    std::array<char, 512> buf{};
    std::snprintf(buf.data(), buf.size(), "%s", epdset[k]);
    if (setup_board(buf.data()) != 1) return 1;
    srch->game_time.time_per_move = 1000000;  // the depth ends each search, never the clock
    const std::uint64_t t0 = get_time();
    const auto w0 = std::chrono::steady_clock::now();
    timestamp();
    const int score = iterate(depth, SEARCHING);
    srch->global_search_state = IDLING;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    const std::uint64_t ticks = get_time() - t0;
    const std::uint64_t nodes = static_cast<std::uint64_t>(brd.gamestat.search_nps) + brd.gamestat.quies_nps;
    std::printf("position %zu: depth %d score %6d nodes %10llu evals %10lld time %6.2f s\n", k, depth, score,
                static_cast<unsigned long long>(nodes), static_cast<long long>(search_nodes()), wall);
    total_nodes += nodes;
    total_evals += static_cast<std::uint64_t>(search_nodes());
    total_ticks += ticks;
    total_wall += wall;
  }
  const double secs = total_wall > 0 ? total_wall : 1e-9;
  std::printf("total: depth %d nodes %llu evals %llu process time %.2f s wall %.2f s [%.0fK nodes/s, %.0fK evals/s]\n",
              depth, static_cast<unsigned long long>(total_nodes), static_cast<unsigned long long>(total_evals),
              static_cast<double>(total_ticks) / 1000.0, total_wall, static_cast<double>(total_nodes) / secs / 1000.0,
              static_cast<double>(total_evals) / secs / 1000.0);
  return 0;
}
