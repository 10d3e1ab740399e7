#include "search/strength.h"

#include <gtest/gtest.h>

#include "eval/network.h"
#include "search/strong.h"

namespace {

// Restores the program-wide settings a test changed.
struct strength_kept {
  bool limited = strength_limited;
  int elo = strength_elo;
  ~strength_kept() {
    strength_limited = limited;
    set_strength_elo(elo);
  }
};

TEST(Strength, RatingsMapOntoTheSettingInOrder) {
  EXPECT_GE(strength_skill_for_elo(STRENGTH_ELO_MIN), 0.0);
  EXPECT_EQ(strength_skill_for_elo(STRENGTH_ELO_MAX), STRENGTH_SKILL_MAX);
  // Below and above the scale the ends hold.
  EXPECT_EQ(strength_skill_for_elo(0), strength_skill_for_elo(STRENGTH_ELO_MIN));
  EXPECT_EQ(strength_skill_for_elo(STRENGTH_ELO_MAX + 500), STRENGTH_SKILL_MAX);
  double before = -1.0;
  for (int elo = STRENGTH_ELO_MIN; elo <= STRENGTH_ELO_MAX; elo += 10) {
    const double s = strength_skill_for_elo(elo);
    EXPECT_GT(s, before) << elo;
    before = s;
  }
}

TEST(Strength, StrongerLevelsSearchMoreAndChooseLess) {
  strength_plan_tag before = strength_plan_for(0.0, STRENGTH_ELO_MIN);
  EXPECT_GT(before.nodes, 0);
  EXPECT_GT(before.lines, 1);
  EXPECT_GT(before.temperature, 0);
  for (int i = 1; i < 100; ++i) {
    const strength_plan_tag p = strength_plan_for(i, STRENGTH_ELO_MIN);
    EXPECT_GE(p.nodes, before.nodes) << i;
    EXPECT_LE(p.lines, before.lines) << i;
    EXPECT_LE(p.temperature, before.temperature) << i;
    EXPECT_GE(p.lines, 1) << i;
    before = p;
  }
  // Full strength is not limited at all.
  const strength_plan_tag full = strength_plan_for(STRENGTH_SKILL_MAX, STRENGTH_ELO_MAX);
  EXPECT_EQ(full.nodes, 0);
  EXPECT_EQ(full.lines, 1);
  EXPECT_EQ(full.temperature, 0);
}

TEST(Strength, MatesAreAvoidedFromClubLevelUp) {
  EXPECT_FALSE(strength_plan_for(10.0, 1000).avoid_mates);
  EXPECT_TRUE(strength_plan_for(10.0, 1200).avoid_mates);
  EXPECT_TRUE(strength_plan_for(90.0, 2200).avoid_mates);
}

TEST(Strength, SettingsOutOfRangeChangeNothing) {
  strength_kept kept;
  ASSERT_TRUE(set_strength_elo(1500));
  EXPECT_EQ(strength_elo, 1500);
  for (const int elo : {STRENGTH_ELO_MIN - 1, STRENGTH_ELO_MAX + 1, -1500, 0}) {
    EXPECT_FALSE(set_strength_elo(elo)) << elo;
    EXPECT_EQ(strength_elo, 1500);
  }
  const double at_1500 = strength_skill();
  for (const double s : {-0.5, STRENGTH_SKILL_MAX + 0.5, 1.0 / 0.0, 0.0 / 0.0}) EXPECT_FALSE(set_strength_skill(s));
  EXPECT_EQ(strength_skill(), at_1500);
  // A setting given directly holds until a rating is given again.
  ASSERT_TRUE(set_strength_skill(12.5));
  EXPECT_EQ(strength_skill(), 12.5);
  ASSERT_TRUE(set_strength_elo(1500));
  EXPECT_EQ(strength_skill(), at_1500);
}

}  // namespace

// The levels were measured with the classic evaluation: a level's search uses
// it whatever the strong search is set to, and the setting comes back after.
TEST(Strength, ALevelSearchesWithTheClassicEvaluation) {
  const strong_eval_kind was = strong_eval;
  const int kind_was = search_kind;
  for (const strong_eval_kind setting : {strong_eval_kind::network, strong_eval_kind::classic}) {
    strong_eval = setting;
    strength_begin(0);
    EXPECT_EQ(search_kind, SEARCH_STRONG);
    EXPECT_EQ(strong_eval, strong_eval_kind::classic);
    strength_end();
    EXPECT_EQ(strong_eval, setting);
    EXPECT_EQ(search_kind, kind_was);
  }
  strong_eval = was;
}
