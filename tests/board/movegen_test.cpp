// Move generation order and coverage, and the bounds of the shared move stack.
#include <gtest/gtest.h>

#include "board/movegen.h"
#include "board/thread_state.h"
#include "board_fixture.h"

namespace {

using namespace board_test;

struct order_case_t {
  const char* name;
  const char* fen;
  bool captures_only;
  const char* expected;  // the list in generation order
};

// The order decides move-ordering ties, so it is pinned move by move.
const order_case_t order_cases[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false,
     "b1c3 b1a3 g1h3 g1f3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4"},
    {"start_captures", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true, ""},
    // Push first, then the capture-promotions at +15 before +17.
    {"white_promotions", "1n1r4/2P5/8/8/8/8/8/k6K w - - 0 1", false,
     "h1g2 h1h2 h1g1 c7c8q c7c8r c7c8b c7c8n c7b8q c7b8r c7b8b c7b8n c7d8q c7d8r c7d8b c7d8n"},
    {"black_promotions", "k6K/8/8/8/8/8/2p5/1N1R4 b - - 0 1", true,
     "c2c1q c2c1r c2c1b c2c1n c2b1q c2b1r c2b1b c2b1n c2d1q c2d1r c2d1b c2d1n"},
    {"quiet_promotion_is_a_capture_move", "k7/4P3/8/8/8/8/8/7K w - - 0 1", true, "e7e8q e7e8r e7e8b e7e8n"},
    // Ordinary pawn captures: White +17 before +15, Black -15 before -17.
    {"pawn_captures", "k7/8/8/8/8/3n1n2/4P3/K7 w - - 0 1", true, "e2f3 e2d3"},
    {"black_pawn_captures", "k7/4p3/3N1N2/8/8/8/8/K7 b - - 0 1", true, "e7f6 e7d6"},
    {"en_passant_both_sides", "k7/8/8/3PpP2/8/8/8/K7 w - e6 0 1", true, "d5e6 f5e6"},
    {"en_passant_without_own_pawn", "k7/8/8/4p3/8/8/8/K7 w - e6 0 1", true, ""},
    // King steps in the generation order, then castling (short before long).
    {"castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false,
     "a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 a1b1 a1c1 a1d1 e1f2 e1d2 e1e2 e1d1 e1f1 e1g1 e1c1 "
     "h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 h1g1 h1f1"},
    {"castling_blocked_queenside", "r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", false,
     "a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 b1c3 b1a3 b1d2 e1f2 e1d2 e1e2 e1d1 e1f1 e1g1 h1h2 h1h3 h1h4 h1h5 "
     "h1h6 h1h7 h1h8 h1g1 h1f1"},
    // In check: castling is still generated (making it is what fails).
    {"castling_in_check", "4k3/4r3/8/8/8/8/8/4K2R w K - 0 1", false,
     "e1f2 e1d2 e1e2 e1d1 e1f1 e1g1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 h1g1 h1f1"},
    // The king's capture order differs: +16, -16, +1, -1 after the diagonals.
    {"king_capture_order", "k7/8/8/8/2ppp3/2pKp3/2ppp3/8 w - - 0 1", true, "d3e4 d3c4 d3e2 d3c2 d3d4 d3d2 d3e3 d3c3"},
    {"slider_stops_at_first_piece", "k7/8/8/3p4/8/8/8/K2Q3r w - - 0 1", true, "d1d5 d1h1"},
};

// Names the case in failure messages instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const order_case_t& c, std::ostream* os) { *os << c.name; }

class GenerationOrder : public ::testing::TestWithParam<order_case_t> {};

TEST_P(GenerationOrder, ListIsExact) {
  const order_case_t& c = GetParam();
  init_engine();
  ASSERT_TRUE(set_position(c.fen));
  const int end = c.captures_only ? generate_captures(brd.turn, 0) : generate_moves(brd.turn, 0);
  EXPECT_EQ(list_text(0, end), c.expected);
  // Only the non-zero fields are written, the ordering key never.
  for (int i = 0; i < end; ++i) EXPECT_EQ(brd.move_array[static_cast<std::size_t>(i)].key, 0);
  clear_move_list(0, end);
}

INSTANTIATE_TEST_SUITE_P(Board, GenerationOrder, ::testing::ValuesIn(order_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(MoveGeneration, SpecialFieldsOfGeneratedMoves) {
  init_engine();
  ASSERT_TRUE(set_position("r3k2r/1P6/8/3pP3/8/8/4P3/R3K2R w KQkq d6 0 1"));
  const int end = generate_moves(brd.turn, 0);
  const auto find = [&](const char* t) -> const move_t* {
    for (int i = 0; i < end; ++i)
      if (move_text(brd.move_array[static_cast<std::size_t>(i)]) == t)
        return &brd.move_array[static_cast<std::size_t>(i)];
    return nullptr;
  };
  struct {
    const char* move;
    int special;
    int cap_pro;
  } const expected[] = {
      {"e1g1", SPECIAL_CASTLING, 0},
      {"e1c1", SPECIAL_CASTLING, 0},
      {"e2e4", SPECIAL_DOUBLE_PUSH, 0},
      {"e2e3", 0, 0},
      {"e5d6", SPECIAL_EP, PAWN},
      {"b7b8n", SPECIAL_PROMOTION, KNIGHT << 8},
      {"b7a8q", SPECIAL_PROMOTION, (QUEEN << 8) | ROOK},
      {"a1a8", 0, ROOK},
  };
  for (const auto& e : expected) {
    const move_t* m = find(e.move);
    ASSERT_NE(m, nullptr) << e.move;
    EXPECT_EQ(m->special, e.special) << e.move;
    EXPECT_EQ(m->cap_pro, e.cap_pro) << e.move;
  }
}

TEST(MoveGeneration, FullStackCutsTheListInsteadOfOverrunning) {
  init_engine();
  ASSERT_TRUE(setup_board(nullptr));
  brd.move_array_overflow = false;
  // Five records left: the list stops at the end of the stack.
  const int end = generate_moves(brd.turn, MOVE_ARRAY_SIZE - 5);
  EXPECT_EQ(end, MOVE_ARRAY_SIZE);
  EXPECT_TRUE(brd.move_array_overflow);
  EXPECT_EQ(list_text(MOVE_ARRAY_SIZE - 5, end), "b1c3 b1a3 g1h3 g1f3 a2a3");
  clear_move_list(MOVE_ARRAY_SIZE - 5, end);
  // Inside the limits nothing is cut.
  brd.move_array_overflow = false;
  EXPECT_EQ(generate_moves(brd.turn, MOVE_ARRAY_SIZE - 20), MOVE_ARRAY_SIZE);
  EXPECT_FALSE(brd.move_array_overflow);
  clear_move_list(MOVE_ARRAY_SIZE - 20, MOVE_ARRAY_SIZE);
}

}  // namespace

TEST(MoveGeneration, LegalMovesAreCountedAtTheRoot) {
  init_engine();
  const struct {
    const char* fen;
    int legal;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 20},
      {"k7/8/8/8/8/8/8/1R5K b - - 0 1", 1},                                  // Ka7 only
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 0},  // mated
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(set_position(c.fen)) << c.fen;
    EXPECT_EQ(legal_move_count(), c.legal) << c.fen;
  }
}
