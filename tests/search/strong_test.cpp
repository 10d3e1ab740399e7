#include "search/strong.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/helpers.h"
#include "board/thread_state.h"
#include "eval/network.h"
#include "interface/main.h"
#include "search/history.h"
#include "search/iterate.h"
#include "search/multipv.h"
#include "search/search.h"
#include "search/thread_state.h"
#include "search_fixture.h"
#include "suites/test.h"

namespace {

using StrongTest = SearchTest;

// Nodes of the strong search to a fixed depth over the first three benchmark
// positions, from a fresh engine state: pinned, so that any change of the
// strong search shows. Update it only with a change meant to alter that search.
// The count is the strong search's with the classic evaluation; with the
// network it is STRONG_NETWORK_SIGNATURE, which changes with the network built
// in (nets/, CMake's BRIM_NET): update it with the network.
constexpr int STRONG_GOLDEN_DEPTH = 9;
constexpr long long STRONG_SIGNATURE = 28610;
constexpr long long STRONG_NETWORK_SIGNATURE = 21119;

long long strong_nodes(std::size_t positions) { return SearchTest::benchmark_nodes(STRONG_GOLDEN_DEPTH, positions); }

TEST_F(StrongTest, NamesOfTheSearches) {
  EXPECT_EQ(search_kind, SEARCH_CLASSIC);
  EXPECT_EQ(search_kind_of("classic"), SEARCH_CLASSIC);
  EXPECT_EQ(search_kind_of("strong"), SEARCH_STRONG);
  // In any case of the letters, as GUIs write a combo's value; whole words only.
  EXPECT_EQ(search_kind_of("Strong"), SEARCH_STRONG);
  EXPECT_EQ(search_kind_of("CLASSIC"), SEARCH_CLASSIC);
  EXPECT_EQ(search_kind_of("stron"), -1);
  EXPECT_EQ(search_kind_of("strongly"), -1);
  EXPECT_EQ(search_kind_of(""), -1);
  EXPECT_STREQ(search_kind_name(SEARCH_STRONG), "strong");
  EXPECT_STREQ(search_kind_name(SEARCH_CLASSIC), "classic");
}

TEST_F(StrongTest, FixedDepthNodeCount) {
  const strong_eval_kind was = strong_eval;
  strong_eval = strong_eval_kind::classic;
  search_kind = SEARCH_STRONG;
  const long long first = strong_nodes(3);
  EXPECT_EQ(first, STRONG_SIGNATURE);
  // From a fresh state again: the same count (the history is part of that state).
  // The reset brings back the default evaluation, the network.
  ASSERT_EQ(reset_engine_state(TT_BITS), 0);
  EXPECT_EQ(strong_eval, strong_eval_kind::network);
  strong_eval = strong_eval_kind::classic;
  brd.gameopt.options &= ~OPT_POST;
  search_kind = SEARCH_STRONG;
  EXPECT_EQ(strong_nodes(3), first);
  strong_eval = was;
}

TEST_F(StrongTest, FixedDepthNodeCountWithTheNetwork) {
  ASSERT_EQ(strong_eval, strong_eval_kind::network);
  network_use_builtin();
  search_kind = SEARCH_STRONG;
  const long long first = strong_nodes(3);
  EXPECT_EQ(first, STRONG_NETWORK_SIGNATURE) << "the built-in network is " << network_name();
  ASSERT_EQ(reset_engine_state(TT_BITS), 0);
  brd.gameopt.options &= ~OPT_POST;
  search_kind = SEARCH_STRONG;
  EXPECT_EQ(strong_nodes(3), first);
  // Both paths of the vector code count the same nodes.
  ASSERT_EQ(reset_engine_state(TT_BITS), 0);
  brd.gameopt.options &= ~OPT_POST;
  search_kind = SEARCH_STRONG;
  const bool simd = network_use_simd(false);
  EXPECT_EQ(strong_nodes(3), first);
  network_use_simd(simd);
}

TEST_F(StrongTest, TheSelectionReachesTheSearch) {
  // The same positions and depth: the classic search counts other nodes.
  search_kind = SEARCH_STRONG;
  const long long strong = strong_nodes(1);
  ASSERT_EQ(reset_engine_state(TT_BITS), 0);
  brd.gameopt.options &= ~OPT_POST;
  const long long classic = strong_nodes(1);
  EXPECT_NE(strong, classic);
  EXPECT_EQ(search_kind, SEARCH_CLASSIC);
}

struct ScoreCase {
  const char* name;
  const char* fen;
  int depth;
  int score;
  std::int32_t move;  // 0: any
};

TEST_F(StrongTest, MatesAndStalemateAreScoredByPly) {
  const ScoreCase cases[] = {
      {"mate in one", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3, 29999, make_from_to(0x00, 0x70)},
      {"mate in two", "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 4, 29997, 0},
      // Razoring leaves the quiet mate at the horizon to the next ply.
      {"smothered mate", "r6k/6pp/7N/8/2Q5/8/8/2K5 w - - 0 1", 5, 29997, make_from_to(0x32, 0x76)},
      {"mated in one", "7k/5K2/8/p7/8/8/8/6R1 b - - 0 1", 3, -29998, 0},
      {"checkmated", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 2, -30000, 0},
      {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 2, 0, 0},
  };
  for (const ScoreCase& c : cases) {
    search_kind = SEARCH_STRONG;
    setup(c.fen);
    const int score = iterate(c.depth, SEARCHING);
    srch->global_search_state = IDLING;
    EXPECT_EQ(score, c.score) << c.name;
    if (c.move != 0) {
      EXPECT_EQ(brd.principal_variation[0][0].from_to, c.move) << c.name;
    }
    if (c.score == -30000 || c.score == 0) {
      EXPECT_EQ(brd.principal_variation[0][0].from_to, 0) << c.name;
    }
  }
}

// Plays a line from the root: the moves made, or -1 at the first that is not
// legal. Leaves the position at the end of the line; undo with unplay.
int play_line(const std::array<move_t, MAX_PV>& line) {
  int made = 0;
  for (const move_t& m : line) {
    if (m.from_to == 0) break;
    move_t probe = m;
    if (make_root_move(the_game, probe) == 0) return -1;
    ++made;
  }
  return made;
}

// The line of a mate score ends in the mate, as many plies on as the score
// says; every line replays legally (mate distance bounds once cut a node off
// without its move, and a node kept the row an earlier visit had left).
TEST_F(StrongTest, LinesReplayAndMateLinesEndInTheMate) {
  const struct {
    const char* name;
    const char* fen;
    int depth;
    int lines;
  } cases[] = {
      {"Nf6+ gxf6 Bxf7#", "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 0 1", 5, 1},
      {"gxf6, then mated", "r2qkb1r/pp2nppp/3p1N2/2p1N1B1/2BnP3/3P4/PPP2PPP/R2bK2R b KQkq - 0 1", 3, 1},
      {"mates in several lines", "1rb5/2k4p/Bqp1p1r1/p2p1ppP/5bP1/P1P1PQP1/K3R3/RN4N1 b - - 0 39", 7, 3},
  };
  for (const auto& c : cases) {
    search_kind = SEARCH_STRONG;
    ASSERT_TRUE(set_multipv_lines(c.lines));
    setup(c.fen);
    const int score = iterate(c.depth, SEARCHING);
    srch->global_search_state = IDLING;
    std::vector<pv_line_tag> lines;
    const pv_line_tag* reported = nullptr;
    const int n = multipv_reported_lines(reported);
    for (int i = 0; i < n; ++i) lines.push_back(reported[i]);
    if (n == 0) lines.push_back(pv_line_tag{c.depth, 0, score, brd.principal_variation[0]});
    int mates = 0;
    for (const pv_line_tag& line : lines) {
      const int made = play_line(line.moves);
      EXPECT_GE(made, 1) << c.name << ": a line that does not replay";
      if (made > 0 && (line.score > MATE_BOUND || line.score < -MATE_BOUND)) {
        ++mates;
        const int plies = line.score > 0 ? MATE_SCORE - line.score : MATE_SCORE + line.score;
        EXPECT_EQ(made, plies) << c.name << ": score " << line.score;
        EXPECT_EQ(first_legal_move().from_to, 0) << c.name << ": no mate at the end of the line";
        EXPECT_NE(king_in_check_at(0), 0) << c.name;
      }
      for (int i = 0; i < (made > 0 ? made : 0); ++i) unmake_root_move(the_game);
    }
    EXPECT_GE(mates, 1) << c.name;
  }
  ASSERT_TRUE(set_multipv_lines(1));
  // The last search held its lines back for a report of several; a new game
  // must not go on holding back the lines posted after it.
  EXPECT_TRUE(multipv_holds_posts());
  forget_search_memory();
  EXPECT_FALSE(multipv_holds_posts());
}

// Tactics at a fixed depth: the strong search finds the move, and its move is legal.
TEST_F(StrongTest, FindsTacticsAndPlaysLegalMoves) {
  struct {
    const char* name;
    const char* fen;
    int depth;
    std::int32_t move;
  } cases[] = {
      // WAC.001: Qg6, a mate in three.
      {"WAC.001", "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 16, make_from_to(0x26, 0x56)},
      // WAC.002, a quiet endgame: any legal move.
      {"WAC.002", "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1", 10, 0},
      // WAC.004: Rxg7+ with a mate.
      {"WAC.004", "r1b2rk1/ppbn1ppp/4p3/1QP4q/3P4/N4N2/5PPP/R1B2RK1 w - - 0 1", 8, 0},
      // A hanging queen taken.
      {"queen", "4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", 6, make_from_to(0x13, 0x43)},
      // The side to move in check with one reply only.
      {"one reply", "7k/8/8/8/8/8/6q1/7K w - - 0 1", 6, make_from_to(0x07, 0x16)},
  };
  for (const auto& c : cases) {
    search_kind = SEARCH_STRONG;
    setup(c.fen);
    iterate(c.depth, SEARCHING);
    srch->global_search_state = IDLING;
    EXPECT_TRUE(legal_at_root(brd.principal_variation[0][0])) << c.name;
    if (c.move != 0) {
      EXPECT_EQ(brd.principal_variation[0][0].from_to, c.move) << c.name;
    }
  }
}

TEST_F(StrongTest, HistoryStaysWithinItsBoundsAndAges) {
  clear_history();
  const std::int32_t m = make_from_to(0x14, 0x34);
  for (int i = 0; i < 1000; ++i) update_history(WHITE, m, 400);
  EXPECT_LE(history_score(WHITE, m), HISTORY_MAX);
  EXPECT_GT(history_score(WHITE, m), HISTORY_MAX / 2);
  EXPECT_EQ(history_score(BLACK, m), 0);
  for (int i = 0; i < 1000; ++i) update_history(WHITE, m, -100000);
  EXPECT_GE(history_score(WHITE, m), -HISTORY_MAX);
  const int before = history_score(WHITE, m);
  age_history();
  EXPECT_EQ(history_score(WHITE, m), before / 2);
  update_counter_move(m, make_from_to(0x64, 0x44));
  EXPECT_EQ(counter_move(m), make_from_to(0x64, 0x44));
  EXPECT_EQ(counter_move(0), 0);
  clear_counter_moves();
  EXPECT_EQ(counter_move(m), 0);
}

}  // namespace
