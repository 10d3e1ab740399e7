/*
 * Runs read_options on made-up argument lists and compares its result and the global state it
 * leaves with what is expected. The helper read restores the defaults before each run, so no case
 * depends on the one before it. A result of -1 does not mean that nothing was applied: the options
 * that were understood are checked after a fault too. The test that changes the playing strength
 * and the kind of search puts them back itself.
 */
#include "interface/readopt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/data.h"
#include "board/thread_state.h"
#include "search/mstimer.h"
#include "search/strength.h"
#include "search/strong.h"
#include "search/thread_state.h"
#include "search/threads.h"

namespace {

// read_options on a fresh set of defaults; argv[0] is added.
int read(std::vector<std::string> args) {
  reset_gameoptions();
  srch->game_time = game_time_tag{};
  args.insert(args.begin(), "brimvaldine");
  // The pointers are taken after the insert, which may move the strings. They point into args,
  // which lives until read_options has returned.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // The list ends in a null pointer, as the argv of main does; the count passed on comes from args
  // and leaves it out.
  argv.push_back(nullptr);
  return read_options(static_cast<int>(args.size()), argv.data());
}

}  // namespace

TEST(ReadOptions, DefaultsWithoutArguments) {
  EXPECT_EQ(read({}), 1);
  EXPECT_EQ(brd.gameopt.maxdepth, 35);
  EXPECT_EQ(brd.gameopt.transref_size, 18);
  EXPECT_EQ(brd.gameopt.options, 485);
  EXPECT_EQ(brd.gameopt.test, 0);
  EXPECT_STREQ(brd.gameopt.testfile, "");
}

TEST(ReadOptions, EachOptionTakesItsEffect) {
  struct Case {
    std::vector<std::string> args;
    int result;
    int options;
    int test;
    int maxdepth;
    int transref_size;
    int time_per_move;
  };
  // The default option bits; the cases state only which bits are added to them or removed.
  const int def = 485;
  // Time is kept in tenths: 2.5 becomes 25, 0.05 is raised to 1, and 1e300 is held at 214748364, a
  // tenth of the largest 32-bit int. A depth that is zero, negative or no clean number keeps the
  // default 35 and still returns 1. Both -p and --ponder switch pondering off, and a transref size
  // of 0 or less clears OPT_TRANSREF as well.
  const Case cases[] = {
      {{"-f", "suite.epd"}, 1, def, 1, 35, 18, 0},
      {{"-t", "eval", "-f", "suite.epd"}, 1, def, 6, 35, 18, 0},
      {{"--test=movegen"}, 1, def, 3, 35, 18, 0},
      {{"-t", "bogus"}, 1, def, 1, 35, 18, 0},
      {{"--bench"}, 1, def, 7, 35, 18, 0},
      {{"--max", "7"}, 1, def, 0, 7, 18, 0},
      {{"--maxdepth", "x"}, 1, def, 0, 35, 18, 0},
      {{"--maxdepth", "0"}, 1, def, 0, 35, 18, 0},
      {{"--maxdepth", "-3"}, 1, def, 0, 35, 18, 0},
      {{"--maxdepth", "7x"}, 1, def, 0, 35, 18, 0},
      {{"--time", "2.5"}, 1, def, 0, 35, 18, 25},
      {{"--time", "0.05"}, 1, def, 0, 35, 18, 1},
      {{"--time", "1e300"}, 1, def, 0, 35, 18, 214748364},
      {{"--transref", "0"}, 1, def & ~OPT_TRANSREF, 0, 35, 0, 0},
      {{"--transref", "-3"}, 1, def & ~OPT_TRANSREF, 0, 35, 0, 0},
      {{"--transref", "30"}, 1, def, 0, 35, 30, 0},
      {{"--fulleval", "--nokiller", "--null"}, 1, (def | OPT_FULLEVAL) & ~OPT_KILLERS & ~OPT_NULLMOVE, 0, 35, 18, 0},
      {{"-p"}, 1, def & ~OPT_PONDER, 0, 35, 18, 0},
      {{"--ponder"}, 1, def & ~OPT_PONDER, 0, 35, 18, 0},
      {{"-x"}, 1, def | OPT_XBOARD, 0, 35, 18, 0},
      {{"--book", "off"}, 1, def & ~OPT_BOOK, 0, 35, 18, 0},
      {{"--book", "off", "--book", "on"}, 1, def, 0, 35, 18, 0},
      {{"--verbose", "3"}, 1, def, 0, 35, 18, 0},
      // Faults: an ambiguous abbreviation, an unknown letter or word before or
      // after other options (which take their effect all the same), a missing
      // argument, words that are no options.
      {{"--n"}, -1, def, 0, 35, 18, 0},
      {{"-z", "--nokiller"}, -1, def & ~OPT_KILLERS, 0, 35, 18, 0},
      {{"--nokiller", "-z"}, -1, def & ~OPT_KILLERS, 0, 35, 18, 0},
      {{"--nosuch", "--max", "7", "--n", "--time", "2.5"}, -1, def, 0, 7, 18, 25},
      {{"--maxdepth"}, -1, def, 0, 35, 18, 0},
      {{"stray", "-x", "words"}, -1, def | OPT_XBOARD, 0, 35, 18, 0},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    // This call has to come first, since the checks below look at the state it leaves.
    EXPECT_EQ(read(c.args), c.result) << name;
    EXPECT_EQ(brd.gameopt.options, c.options) << name;
    EXPECT_EQ(brd.gameopt.test, c.test) << name;
    EXPECT_EQ(brd.gameopt.maxdepth, c.maxdepth) << name;
    EXPECT_EQ(brd.gameopt.transref_size, c.transref_size) << name;
    EXPECT_EQ(srch->game_time.time_per_move, c.time_per_move) << name;
  }
}

// An option that is not understood leaves the rest in force: the strength
// asked for after it is the strength played at.
TEST(ReadOptions, OptionsAfterAnUnknownOneTakeTheirEffect) {
  // Starts from unlimited strength, so that a limit found afterwards must come from --elo.
  strength_limited = false;
  set_strength_elo(STRENGTH_ELO_DEFAULT);
  set_search_threads(1);
  EXPECT_EQ(read({"--nosuch", "--elo", "1400", "-q", "--search", "strong"}), -1);
  EXPECT_TRUE(strength_limited);
  EXPECT_EQ(strength_elo, 1400);
  EXPECT_EQ(search_kind, SEARCH_STRONG);
  // These are globals that outlive the test, so later tests in the same program would otherwise
  // run with them changed.
  strength_limited = false;
  set_strength_elo(STRENGTH_ELO_DEFAULT);
  search_kind = SEARCH_CLASSIC;
}

TEST(ReadOptions, LongFileNameIsCutToItsField) {
  const std::string name(3000, 'f');
  EXPECT_EQ(read({"--file", name}), 1);
  // One byte of the field is kept for the terminator, so a field of n bytes holds the first n - 1
  // characters.
  EXPECT_EQ(std::string(brd.gameopt.testfile), name.substr(0, sizeof brd.gameopt.testfile - 1));
  EXPECT_EQ(brd.gameopt.test, 1);
}
