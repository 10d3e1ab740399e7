/*
 * Checks the table srch->Killer[ply][slot]: update_killers records a cutoff move at
 * brd.current_ply in slot 1, while pv_2_killer loads the principal variation into slot 0. The
 * tests share brd and srch, so the fixture restores both before each test.
 */
#include "search/history.h"

#include <gtest/gtest.h>

#include "board/data.h"
#include "board/thread_state.h"
#include "search/thread_state.h"

namespace {

class KillerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Options come first, since reset_killers leaves the table alone while OPT_KILLERS is off.
    reset_gameoptions();
    reset_killers();
    brd.current_ply = 0;
    brd.principal_variation[0].fill(move_t{});
  }
};

TEST_F(KillerTest, CutoffsFillSlotOneAndRepeatsOnlyCount) {
  brd.current_ply = 5;
  update_killers(0x3414);  // e2e4-like word; only its value matters
  EXPECT_EQ(srch->Killer[5][1].from_to, 0x3414);
  EXPECT_EQ(srch->Killer[5][1].use_count, 1);
  EXPECT_EQ(srch->Killer[5][0].from_to, 0);

  update_killers(0x3414);
  EXPECT_EQ(srch->Killer[5][1].use_count, 2);

  // A new move always lands in slot 1, replacing the old one.
  update_killers(0x2313);
  EXPECT_EQ(srch->Killer[5][1].from_to, 0x2313);
  // The count starts again at 1; the 2 earned by the replaced move is not inherited.
  EXPECT_EQ(srch->Killer[5][1].use_count, 1);
  EXPECT_EQ(srch->Killer[5][0].from_to, 0);
  // Other plies are untouched.
  EXPECT_EQ(srch->Killer[4][1].from_to, 0);
  EXPECT_EQ(srch->Killer[6][1].from_to, 0);
}

TEST_F(KillerTest, CutoffByTheSlotZeroMoveRaisesItsCount) {
  brd.current_ply = 2;
  srch->Killer[2][0] = {0x1101, 3};
  update_killers(0x1101);
  // update_killers itself does not stop at 3: the count goes from 3 to 4, and the move is not
  // copied into slot 1.
  EXPECT_EQ(srch->Killer[2][0].use_count, 4);
  EXPECT_EQ(srch->Killer[2][1].from_to, 0);
}

TEST_F(KillerTest, UseCountsAreCappedAtThree) {
  srch->Killer[7][0] = {0x0102, 9};
  srch->Killer[7][1] = {0x0203, 2};
  // The call lowers 9 to 3 but leaves 2 as it is, so it is a ceiling and not an assignment.
  reset_killer_use_count(7);
  EXPECT_EQ(srch->Killer[7][0].use_count, 3);
  EXPECT_EQ(srch->Killer[7][1].use_count, 2);
  reset_killer_use_count(MAX_PV);  // beyond the table: nothing happens
}

TEST_F(KillerTest, PrincipalVariationGoesIntoSlotZero) {
  brd.principal_variation[0][0] = {0x3414, 0, 0, 0};
  brd.principal_variation[0][1] = {0x4464, 0, 0, 0};
  brd.principal_variation[0][2] = {0, 0, 0, 0};
  brd.principal_variation[0][3] = {0x0506, 0, 0, 0};  // after the end of the line
  // Move i of the line goes to ply i with a count of 3. The zero move at index 2 ends the copy, so
  // 0x0506 must not reach ply 3.
  pv_2_killer();
  EXPECT_EQ(srch->Killer[0][0].from_to, 0x3414);
  EXPECT_EQ(srch->Killer[0][0].use_count, 3);
  EXPECT_EQ(srch->Killer[1][0].from_to, 0x4464);
  EXPECT_EQ(srch->Killer[2][0].from_to, 0);
  EXPECT_EQ(srch->Killer[3][0].from_to, 0);
}

TEST_F(KillerTest, ResetOnlyWhileKillersAreInUse) {
  srch->Killer[3][1] = {0x1234, 1};
  brd.gameopt.options &= ~OPT_KILLERS;
  reset_killers();
  EXPECT_EQ(srch->Killer[3][1].from_to, 0x1234);
  brd.gameopt.options |= OPT_KILLERS;
  reset_killers();
  EXPECT_EQ(srch->Killer[3][1].from_to, 0);
}

}  // namespace
