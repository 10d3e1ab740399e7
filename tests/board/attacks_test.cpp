// Attack tests against a plain board scan, and exchange values of known cases.
#include <gtest/gtest.h>

#include <cstdlib>

#include "board/attacks.h"
#include "board/execute.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "board_fixture.h"

namespace {

using namespace board_test;

// What the piece on a attacks, found by stepping over the board square by square.
bool brute_attacks(unsigned side, int target) {
  for (int a = 0; a < 128; ++a) {
    if (!on_board(a) || a == target) continue;
    const plistentry_t* e = brd.BOARD[static_cast<std::size_t>(a)];
    if (e == nullptr || entry_colour(e) != side) continue;
    const int p = entry_piece(*e);
    const int dr = rank_of(target) - rank_of(a), df = file_of(target) - file_of(a);
    const int adr = std::abs(dr), adf = std::abs(df);
    bool hit = false;
    switch (p) {
      case KING: hit = adr <= 1 && adf <= 1; break;
      case KNIGHT: hit = (adr == 1 && adf == 2) || (adr == 2 && adf == 1); break;
      case PAWN: hit = adf == 1 && dr == (side == WHITE ? 1 : -1); break;
      default: {
        const bool straight = dr == 0 || df == 0, diagonal = adr == adf;
        if ((p == ROOK && !straight) || (p == BISHOP && !diagonal) || (p == QUEEN && !straight && !diagonal)) break;
        const int step = (dr > 0 ? 16 : dr < 0 ? -16 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
        int s = a + step;
        while (s != target && brd.BOARD[static_cast<std::size_t>(s)] == nullptr) s += step;
        hit = s == target;
      }
    }
    if (hit) return true;
  }
  return false;
}

void compare_all_squares(const std::string& where) {
  for (int sq = 0; sq < 128; ++sq) {
    if (!on_board(sq)) continue;
    for (const unsigned side : {WHITE, BLACK})
      ASSERT_EQ(attacks(side, sq), brute_attacks(side, sq) ? 1 : 0)
          << where << " side " << side << " square 0x" << std::hex << sq;
  }
}

TEST(Attacks, AgreesWithABoardScanOnManyPositions) {
  init_engine();
  // The fixture alone is enough; the shared perft suite, when it is there, adds more.
  std::vector<std::string> fens = read_fen_file(std::string(BRIM_FIXTURES) + "/board_attacks.epd");
  ASSERT_GT(fens.size(), 30U) << "fixture board_attacks.epd missing or short";
  for (const auto& c : read_perft_file(shared_perft("perftsuite.epd"))) fens.push_back(c.fen);
  int positions = 0;
  for (const auto& fen : fens) {
    ASSERT_TRUE(set_position(fen));
    compare_all_squares(fen);
    // And in every position one legal move away.
    const int end = generate_moves(brd.turn, 0);
    for (int i = 0; i < end; ++i) {
      const move_t m = brd.move_array[static_cast<std::size_t>(i)];
      if (make_move(m, 0)) compare_all_squares(fen + " after " + move_text(m));
      undo_move(m, 0);
      ++positions;
    }
    clear_move_list(0, end);
  }
  EXPECT_GT(positions, 1000);
}

TEST(Attacks, TablesFollowTheirRules) {
  EXPECT_EQ(SqRel[0x01 - 0x00 + 128], REL_KING | REL_ROOK);
  EXPECT_EQ(SqRel[0x11 - 0x00 + 128], REL_KING | REL_BISHOP);
  EXPECT_EQ(SqRel[0x21 - 0x00 + 128], REL_KNIGHT);
  EXPECT_EQ(SqRel[0x77 - 0x00 + 128], REL_BISHOP);
  EXPECT_EQ(SqRel[0x70 - 0x00 + 128], REL_ROOK);
  EXPECT_EQ(SqRel[128], 0);
  EXPECT_EQ(SqRel[0x08 + 128], 0);  // not a difference of two squares on one rank
  EXPECT_EQ(vector[0x00 - 0x70 + 128], 16);
  EXPECT_EQ(vector[0x77 - 0x00 + 128], -17);
  EXPECT_EQ(vector[0x07 - 0x70 + 128], 15);
  EXPECT_EQ(vector[0x21 - 0x00 + 128], 0);
}

struct see_case_t {
  const char* name;
  const char* fen;
  const char* move;  // coordinate text of a generated move
  int expected;
};

const see_case_t see_cases[] = {
    {"undefended_knight_taken_by_pawn", "k7/8/8/3n4/4P3/8/8/K7 w - - 0 1", "e4d5", 300},
    {"quiet_move_to_safe_square", "k7/8/8/8/8/8/8/K5N1 w - - 0 1", "g1f3", 0},
    {"pawn_takes_knight_defended_by_pawn", "k7/8/2p5/3n4/4P3/8/8/K7 w - - 0 1", "e4d5", 200},
    {"knight_takes_pawn_defended_by_pawn", "k7/8/2p5/3p4/8/4N3/8/K7 w - - 0 1", "e3d5", -200},
    {"queen_takes_pawn_defended_by_rook_with_rook_behind", "k2r4/8/8/3p4/8/8/3Q4/K2R4 w - - 0 1", "d2d5", -800},
    {"pawn_takes_queen_defended_by_pawn", "k7/8/2p5/3q4/4P3/8/8/K2R4 w - - 0 1", "e4d5", 800},
    {"king_alone_cannot_recapture_against_two", "8/8/3k4/3p4/8/4N3/8/K2R4 w - - 0 1", "e3d5", 100},
    {"king_recaptures_a_lone_attacker", "8/8/3k4/3p4/8/4N3/8/K7 w - - 0 1", "e3d5", -200},
    {"rook_off_the_line_does_not_defend", "k7/8/2r5/3n4/4P3/5B2/8/K7 w - - 0 1", "e4d5", 300},
    // Rook takes a pawn defended by a knight; the queen behind the rook counts only
    // once the rook has gone, not as an indirect attacker.
    {"rook_takes_pawn_defended_by_knight", "k7/8/8/3p4/8/4n3/3R4/K2Q4 w - - 0 1", "d2d5", -400},
};

// Names the case in failure messages instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const see_case_t& c, std::ostream* os) { *os << c.name; }

class Exchange : public ::testing::TestWithParam<see_case_t> {};

TEST_P(Exchange, ValueAndBoardUnchanged) {
  const see_case_t& c = GetParam();
  init_engine();
  ASSERT_TRUE(set_position(c.fen));
  const snapshot_t before = take_snapshot();
  const int end = generate_moves(brd.turn, 0);
  int found = -1;
  for (int i = 0; i < end; ++i)
    if (move_text(brd.move_array[static_cast<std::size_t>(i)]) == c.move) found = i;
  ASSERT_GE(found, 0) << c.move;
  EXPECT_EQ(see(brd.turn, brd.move_array[static_cast<std::size_t>(found)]), c.expected);
  EXPECT_EQ(take_snapshot(), before);
  clear_move_list(0, end);
}

INSTANTIATE_TEST_SUITE_P(Board, Exchange, ::testing::ValuesIn(see_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Exchange, IndirectAttackersAreCollected) {
  init_engine();
  // d5 is the target: the White bishop f3 stands behind the pawn e4; the rook d1
  // behind the rook d2 is blocked and does not count.
  ASSERT_TRUE(set_position("k7/8/8/3n4/4P3/5B2/3R4/K2R4 w - - 0 1"));
  reset_see_array();
  EXPECT_EQ(fill_see_array(WHITE, 0x43), 2);  // pawn e4, rook d2
  EXPECT_EQ(brd.see_array.indirect_counter[0], 1);
  EXPECT_EQ(brd.see_array.indirect[0][0], BISHOP);
  EXPECT_EQ(brd.see_array.direct[0][0], PAWN);
}

}  // namespace
