// Speed of the board core: the full tree walk and the make/undo loop over one
// position (the start position unless a FEN is given), printed as rates.
// Arguments: depth of the walk (6), FEN, repetitions of the make/undo loop.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/data.h"
#include "board/execute.h"
#include "board/hash.h"
#include "board/init.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "interface/main.h"
#include "suites/test.h"

int main(int argc, char** argv) {
  const int depth = argc > 1 ? std::atoi(argv[1]) : 6;
  char fen[512] = {};
  if (argc > 2) std::snprintf(fen, sizeof fen, "%s", argv[2]);
  if (reset_engine_state() != 0) return 1;
  if (!setup_board(fen[0] != '\0' ? fen : nullptr)) return 1;

  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  fixed_leaf_count = 0;
  search_fixed(depth, 0);
  const double walk = std::chrono::duration<double>(clock::now() - t0).count();
  std::printf("perft %d: %llu leaves in %.3f s [%.1f million leaves/s]\n", depth,
              static_cast<unsigned long long>(fixed_leaf_count), walk, fixed_leaf_count / walk / 1e6);

  const auto t1 = clock::now();
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 500000;
  int n = 0;
  for (int r = 0; r < repeats; ++r) {
    n = generate_moves(brd.turn, 0);
    for (int i = 0; i < n; ++i) {
      make_move(brd.move_array[static_cast<std::size_t>(i)], 0);
      undo_move(brd.move_array[static_cast<std::size_t>(i)], 0);
    }
  }
  const double make = std::chrono::duration<double>(clock::now() - t1).count();
  std::printf("make/undo: %.0f moves in %.3f s [%.1f million moves/s]\n", double(n) * repeats, make,
              double(n) * repeats / make / 1e6);
  return 0;
}
