/*
 * Checks the table of engine settings: that its entries are consistent, that lookups by name and
 * by flag lead back to them, and that values are accepted or refused correctly. It also compares
 * the lines generated from the table for UCI and xboard with their exact text.
 */
#include "interface/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "search/multipv.h"
#include "search/strong.h"

namespace {

// EXPECT_NE is used because the ASSERT forms work only in functions that return void.
const setting_tag& named(const char* name) {
  const setting_tag* s = setting_named(name, false);
  EXPECT_NE(s, nullptr) << name;
  return *s;
}

TEST(Settings, EachSettingOnceWithWhatItsTypeNeeds) {
  std::set<std::string> names;
  std::set<std::string> flags;
  for (const setting_tag& s : settings()) {
    EXPECT_TRUE(names.insert(s.name).second) << s.name;
    if (s.flag != nullptr) {
      EXPECT_TRUE(flags.insert(s.flag).second) << s.flag;
      // Addresses are compared, so the lookup must return the table's own entry and not a copy.
      EXPECT_EQ(setting_of_flag(s.flag), &s) << s.flag;
    }
    EXPECT_NE(s.apply, nullptr) << s.name;
    // A button has no value to report, so it alone has no now function.
    EXPECT_EQ(s.now == nullptr, s.type == setting_type::BUTTON) << s.name;
    if (s.type == setting_type::SPIN) {
      EXPECT_NE(s.max, nullptr) << s.name;
      EXPECT_LE(s.min, setting_max(s)) << s.name;
      EXPECT_TRUE(setting_accepts(s, s.now())) << s.name << ": its value now is out of its range";
    }
    if (s.type == setting_type::COMBO) {
      // Fatal, because the next check indexes the list.
      ASSERT_NE(s.choices, nullptr) << s.name;
      EXPECT_NE(s.choices[0], nullptr) << s.name;
    }
  }
}

TEST(Settings, NamesAreFoundInAnyCaseOnlyWhenAsked) {
  EXPECT_EQ(setting_named("multipv", true), &named("MultiPV"));
  EXPECT_EQ(setting_named("multipv", false), nullptr);
  // The start of a name is not enough, even when case is ignored.
  EXPECT_EQ(setting_named("Multi", true), nullptr);
  EXPECT_EQ(setting_of_flag("nosuchflag"), nullptr);
}

TEST(Settings, TheRangeCheckTakesBothEndsAndNothingBeyond) {
  const setting_tag& s = named("MultiPV");
  struct probe {
    int number;
    bool accepted;
  };
  for (const probe& p : {probe{MULTIPV_MIN - 1, false}, probe{MULTIPV_MIN, true}, probe{MULTIPV_MAX, true},
                         probe{MULTIPV_MAX + 1, false}}) {
    EXPECT_EQ(setting_accepts(s, {.number = p.number}), p.accepted) << p.number;
  }
}

TEST(Settings, AChoiceIsNamedInAnyCase) {
  const setting_tag& s = named("Search");
  setting_value v;
  ASSERT_TRUE(setting_choice(s, "STRONG", v));
  EXPECT_EQ(v.number, SEARCH_STRONG);
  // The text is the table's spelling, not the "STRONG" that was typed.
  EXPECT_STREQ(v.text, "strong");
  EXPECT_FALSE(setting_choice(s, "strongest", v));
}

TEST(Settings, AnnouncementsAreGeneratedFromTheTable) {
  const int before = search_kind;
  // The lines announce the value in force, so it is fixed first: UCI names it as the default,
  // xboard marks it with a star.
  search_kind = SEARCH_STRONG;
  char line[256];
  setting_uci_line(named("Search"), line, sizeof line);
  EXPECT_STREQ(line, "option name Search type combo default strong var classic var strong");
  setting_xboard_line(named("Search"), line, sizeof line);
  EXPECT_STREQ(line, "feature option=\"Search -combo classic /// *strong\"\n");
  search_kind = before;
  // A line cut to the room there is stays a string.
  char small[12];
  // The result is the length actually written, 11 for a buffer of 12, and not the full length that
  // snprintf would report.
  EXPECT_EQ(setting_uci_line(named("Search"), small, sizeof small), static_cast<int>(sizeof small) - 1);
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

}  // namespace
