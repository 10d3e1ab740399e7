// The move readers in every notation (coordinates, castling words, algebraic,
// pawn moves) on positions with castling, en passant and promotions at hand.
// Whatever a reader accepts as legal is played, and the game must stay sound.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "board/execute.h"
#include "board/thread_state.h"
#include "fuzz_common.h"
#include "interface/input.h"
#include "interface/moveread.h"

namespace {

const char* const positions[] = {
    nullptr,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/Pp2P3/2N2Q1p/1PPBBPPP/R3K2R b KQkq a3 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
    "1k6/8/8/8/8/8/8/1K1N1N2 w - - 0 1",
};

bool same_move(const move_t& a, const move_t& b) {
  return a.from_to == b.from_to && a.special == b.special && a.cap_pro == b.cap_pro;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init_engine();
  if (size == 0 || size > 4096) return 0;
  fuzz::reset_game();
  const char* start = positions[data[0] % (sizeof positions / sizeof positions[0])];
  if (start != nullptr) {
    std::string text = start;
    if (setup_board(text.data()) == 0) std::abort();
  }
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t at = 0;
  int lines = 0;
  std::string line;
  while (lines++ < 100 && fuzz::next_line(rest, at, line)) {
    if (line.size() > INBUF_SIZE - 2) line.resize(INBUF_SIZE - 2);
    line += '\n';
    const char* text = line.c_str();

    move_t a{}, r{}, p{};
    looks_like_algebraic(text);
    const int by_abbrev = parse_abbreviated(text, a);
    const int by_read = read_move(text, r);
    const int by_form = parse_move(text, p);
    fuzz::assert_game("reading a move");
    if (by_abbrev != by_read || (by_abbrev == 1 && !same_move(a, r)))
      fuzz::invariant_broken(text, "the two algebraic entry points disagree");
    // A move the algebraic reader accepts is legal and complete.
    if (by_abbrev == 1) {
      if (make_root_move(the_game, a) == 0) fuzz::invariant_broken(text, "accepted move refused");
    } else if (by_form == 1) {
      if (verify_move(p, 0, brd.turn) != 0 && make_root_move(the_game, p) == 0)
        fuzz::invariant_broken(text, "verified move refused");
    } else if (line[0] == 'u') {
      unmake_root_move(the_game);
    }
    fuzz::assert_game(text);
  }
  return 0;
}
