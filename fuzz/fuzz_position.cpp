// Position text: a set-up line (as setboard and the test files give it), and a
// test file of many lines read by the file reader.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/thread_state.h"
#include "fuzz_common.h"
#include "interface/editor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init_engine();
  if (size > 4096) return 0;
  fuzz::reset_game();
  if (size > 0 && data[0] == '#') {
    // A test file: every usable line is set up in turn. An empty one holds
    // nothing to set up (and a buffer for it would lie past the input).
    if (size == 1) return 0;
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "r");
    if (f == nullptr) return 0;
    int lines = 0;
    while (lines < 64 && get_next_position_from_file(f) != 0) {
      ++lines;
      fuzz::assert_game("a test-file line");
    }
    std::fclose(f);
    return 0;
  }
  // The text up to the first newline, as one input line holds it.
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  const int ok = setup_board(text.data());
  fuzz::assert_game(ok ? "a set-up" : "a refused set-up");
  if (ok) {
    char fen[FEN_BUF_SIZE];
    std::uint8_t image[128] = {};
    for (int sq = 0; sq < 128; ++sq) {
      const plistentry_t* e = brd.BOARD[static_cast<std::size_t>(sq)];
      if (e != nullptr) image[sq] = static_cast<std::uint8_t>(entry_piece(*e) | static_cast<int>(entry_colour(e)));
    }
    board128_2_fen(image, fen, brd.turn, brd.move_flags[0].castling_flags, brd.move_flags[0].e_p_square,
                   brd.move_flags[0].reverse_cnt, 1);
    // What the engine writes it must read back to the same position.
    const position_hash_t before = brd.move_flags[0].hash;
    if (setup_board(fen) == 0) fuzz::invariant_broken("its own FEN", "refused");
    if (!(brd.move_flags[0].hash == before)) fuzz::invariant_broken("its own FEN", "another position");
    fuzz::assert_game("its own FEN");
  }
  return 0;
}
