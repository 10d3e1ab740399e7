/*
 * Feeds typed move text to the move parsers on positions set up from FEN strings. A table drives
 * parse_abbreviated and then read_move with the same text, checking the result, the move found,
 * the printed output, and that the position hash and the move stack come out unchanged. A second
 * test shows that parse_move can return 1 for a move that is not legal, so verify_move has to
 * follow it. The position is not an argument of the parsers, so set_up must run before them.
 */
#include <gtest/gtest.h>

#include <string>

#include "board/data.h"
#include "board/execute.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "interface/main.h"
#include "interface/moveread.h"
#include "search/thread_state.h"

namespace {

// The FEN is copied into a writable buffer, which holds at most 127 characters of it. A failed
// ASSERT_EQ returns from this helper only, so the calling test carries on.
void set_up(const char* fen) {
  char text[128];
  std::snprintf(text, sizeof text, "%s", fen);
  ASSERT_EQ(setup_board(text), 1) << fen;
  srch->global_search_state = IDLING;
}

// True only when all four fields of every entry are zero, so moves left behind in the array by a
// parser are noticed even if nothing counts them any more.
bool move_stack_clear() {
  for (const move_t& m : brd.move_array) {
    if (m.from_to != 0 || m.special != 0 || m.cap_pro != 0 || m.key != 0) return false;
  }
  return true;
}

// These FENs stop after the en passant field; the two move counters are left out.
constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
constexpr const char* CASTLES = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
constexpr const char* CASTLES_BLACK = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -";
// The knights on b1 and f3 both reach the empty d2, so "Nd2" fits two moves and needs a file or
// rank to tell them apart.
constexpr const char* TWO_KNIGHTS = "rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R w KQkq -";
constexpr const char* PROMOTION = "8/4P3/8/8/8/8/k7/7K w - -";
constexpr const char* CAPTURE = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6";

struct Case {
  const char* fen;
  const char* text;
  int result;   // of parse_abbreviated
  int from_to;  // when result is 1
  int special;
  int promotion;
  bool ambiguous;  // "Ambiguous move" printed
};

}  // namespace

TEST(AlgebraicMoves, NotationTable) {
  // A square has its rank in the high hex digit and its file in the low one, both from 0: e2 is
  // rank 1, file 4, so 0x14.
  const int e2e4 = make_from_to(0x14, 0x34);
  const int g1f3 = make_from_to(0x06, 0x25);
  const int b1d2 = make_from_to(0x01, 0x13);
  const int e7e8 = make_from_to(0x64, 0x74);
  // Castling is written as the packed number, destination in the high byte: 0x0604 is e1 (0x04) to
  // g1 (0x06). Some rows pin down less obvious answers: "o-ops" still castles, "g1f3" without its
  // piece letter is refused, and so is a promotion with a small q.
  const Case cases[] = {
      {START, "e4\n", 1, e2e4, SPECIAL_DOUBLE_PUSH, 0, false},
      {START, "e2e4\n", 1, e2e4, SPECIAL_DOUBLE_PUSH, 0, false},
      {START, "e2-e4\n", 1, e2e4, SPECIAL_DOUBLE_PUSH, 0, false},
      {START, "e2e4   \n", 1, e2e4, SPECIAL_DOUBLE_PUSH, 0, false},
      {START, "e4\r\n", 1, e2e4, SPECIAL_DOUBLE_PUSH, 0, false},
      {START, "Nf3\n", 1, g1f3, 0, 0, false},
      {START, "Ng1f3\n", 1, g1f3, 0, 0, false},
      {START, "N-f3\n", 1, g1f3, 0, 0, false},
      {START, "Nxf3\n", 1, g1f3, 0, 0, false},
      {START, "Ng1-f3+\n", 1, g1f3, 0, 0, false},
      {START, "g1f3\n", 0, 0, 0, 0, false},
      {START, "e5\n", 0, 0, 0, 0, false},
      {START, "Ke2\n", 0, 0, 0, 0, false},
      {START, "O-O\n", 0, 0, 0, 0, false},
      {START, "bd\n", 0, 0, 0, 0, false},
      {START, "help\n", 0, 0, 0, 0, false},
      {CAPTURE, "exd5\n", 1, make_from_to(0x34, 0x43), 0, 0, false},
      {CAPTURE, "ed5\n", 1, make_from_to(0x34, 0x43), 0, 0, false},
      {CASTLES, "O-O\n", 1, 0x0604, SPECIAL_CASTLING, 0, false},
      {CASTLES, "0-0\n", 1, 0x0604, SPECIAL_CASTLING, 0, false},
      {CASTLES, "OO\n", 1, 0x0604, SPECIAL_CASTLING, 0, false},
      {CASTLES, "o-o\n", 1, 0x0604, SPECIAL_CASTLING, 0, false},
      {CASTLES, "o-ops\n", 1, 0x0604, SPECIAL_CASTLING, 0, false},
      {CASTLES, "O-O-O\n", 1, 0x0204, SPECIAL_CASTLING, 0, false},
      {CASTLES, "000\n", 1, 0x0204, SPECIAL_CASTLING, 0, false},
      {CASTLES_BLACK, "O-O\n", 1, 0x7674, SPECIAL_CASTLING, 0, false},
      {CASTLES_BLACK, "o-o-o\n", 1, 0x7274, SPECIAL_CASTLING, 0, false},
      {TWO_KNIGHTS, "Nd2\n", 0, 0, 0, 0, true},
      {TWO_KNIGHTS, "Nbd2\n", 1, b1d2, 0, 0, false},
      {TWO_KNIGHTS, "N1d2\n", 1, b1d2, 0, 0, false},
      {TWO_KNIGHTS, "Nfd2\n", 1, make_from_to(0x25, 0x13), 0, 0, false},
      {PROMOTION, "e8\n", 0, 0, 0, 0, true},
      {PROMOTION, "e8Q\n", 1, e7e8, SPECIAL_PROMOTION, QUEEN, false},
      {PROMOTION, "e8=Q\n", 1, e7e8, SPECIAL_PROMOTION, QUEEN, false},
      {PROMOTION, "e7e8Q\n", 1, e7e8, SPECIAL_PROMOTION, QUEEN, false},
      {PROMOTION, "e8=N+\n", 1, e7e8, SPECIAL_PROMOTION, KNIGHT, false},
      {PROMOTION, "e8q\n", 0, 0, 0, 0, false},
      {PROMOTION, "e7e8q\n", 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    set_up(c.fen);
    const position_hash_t before = brd.move_flags[0].hash;
    move_t m{};
    testing::internal::CaptureStdout();
    const int result = parse_abbreviated(c.text, m);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.result) << c.fen << " " << c.text;
    // The whole output is compared, so a refusal for any reason but ambiguity has to be silent.
    EXPECT_EQ(out, c.ambiguous ? "Ambiguous move\n" : "") << c.text;
    if (c.result == 1) {
      EXPECT_EQ(m.from_to, c.from_to) << c.text;
      EXPECT_EQ(m.special, c.special) << c.text;
      EXPECT_EQ(move_promotion(m), c.promotion) << c.text;
    }
    EXPECT_TRUE(brd.move_flags[0].hash == before) << c.text;
    EXPECT_TRUE(move_stack_clear()) << c.text;
    // For read_move only the result is compared; its output is captured just to keep it off the
    // console.
    move_t again{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_move(c.text, again), c.result) << c.text;
    testing::internal::GetCapturedStdout();
  }
}

TEST(CoordinateMoves, LegalityIsTheCallersCheck) {
  set_up(PROMOTION);
  move_t m{};
  // The small q that parse_abbreviated refuses is accepted here and gives a queen.
  ASSERT_EQ(parse_move("e7e8q\n", m), 1);
  EXPECT_EQ(verify_move(m, 0, brd.turn), 1);
  EXPECT_EQ(move_promotion(m), QUEEN);
  set_up(START);
  // King and rook are still hemmed in by the bishop and knight, yet the text parses; verify_move
  // is what turns it down.
  ASSERT_EQ(parse_move("O-O\n", m), 1);
  EXPECT_EQ(verify_move(m, 0, brd.turn), 0);
  set_up("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
  ASSERT_EQ(parse_move("a3\n", m), 1);  // a2a3 whoever is to move
  EXPECT_EQ(m.from_to, make_from_to(0x10, 0x20));
  EXPECT_EQ(verify_move(m, 0, brd.turn), 0);
}
