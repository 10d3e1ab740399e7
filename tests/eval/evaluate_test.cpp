/*
 * Holds evaluate(), eval_pawns() and evaluate_bn_mate() to scores and trace text worked out by
 * hand. Two tables drive the parameterised tests; the others place single positions to look at the
 * pawn table, the early return on material, the margin evs->max_pos_score and the printed terms.
 * The tests share the engine's globals (brd, evs, game_phase), so they begin with
 * prepare_engine(), then place the position, then fix the phase where it matters. That order
 * counts, because set-up resets the margin and phase() classifies the position on the board. The
 * counters in brd.gamestat show which road a call took.
 */
#include "eval/evaluate.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "board/data.h"
#include "board/thread_state.h"
#include "eval/tables.h"
#include "eval/thread_state.h"
#include "eval_fixture.h"
#include "search/transref.h"

namespace {

constexpr int NO_PHASE = -1;  // let phase() classify the position

// Passing the move to the other side flips the sign of expected: the middlegame position gives
// 1416 with White to move and -1416 with Black.
struct ScoreCase {
  const char* fen;
  int forced_phase;  // a game_phase_tag, or NO_PHASE
  int expected;      // from the side to move's point of view
  const char* why;
};

// Every expected value is worked out by hand from the terms (White's view, then
// turned to the side to move).
const ScoreCase score_cases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", NO_PHASE, 0, "start, White"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", NO_PHASE, 0, "start, Black"},
    // 1375 material, pawns 13, pieces 19 - 3, kings 22 - 10
    {"r3k3/1p1R2pp/p4n2/2P5/1PB1P3/5N2/5PP1/3Q2K1 w - -", NO_PHASE, 1416, "middlegame"},
    {"r3k3/1p1R2pp/p4n2/2P5/1PB1P3/5N2/5PP1/3Q2K1 b - -", NO_PHASE, -1416, "middlegame, Black"},
    // 200 material, pawns -39, kings 8 - 8
    {"8/8/4k3/3p4/3P4/P3K3/P7/8 w - -", NO_PHASE, 161, "pawn ending"},
    {"8/8/4k3/3p4/3P4/P3K3/P7/8 b - -", NO_PHASE, -161, "pawn ending, Black"},
    {"k7/p7/8/8/3K4/8/P7/8 w - -", NO_PHASE, 10, "isolated pawns cancel, king d4"},
    {"k7/p7/8/8/3K4/8/P7/8 b - -", NO_PHASE, -10, "the same, Black"},
    {"4k3/8/8/8/4P3/8/8/4K3 w - -", NO_PHASE, 91, "lone pawn: 100 - 9 + 3 - 3"},
    // bare pieces
    {"k7/8/8/8/3K4/8/8/7R w - -", NO_PHASE, 510, "KR-K: 500 + 10 - 5 * 0"},
    {"k7/8/8/8/3K4/8/8/7R b - -", NO_PHASE, -510, "KR-K, Black"},
    {"8/8/8/3k4/8/8/8/K6r w - -", NO_PHASE, -510, "Black rook mates: -500 + 5 * 0 - 10"},
    {"k7/8/8/8/3K4/8/8/6N1 w - -", NO_PHASE, 0, "KN-K"},
    {"k7/8/8/8/3K4/8/8/6N1 b - -", NO_PHASE, 0, "KN-K, Black"},
    {"k7/8/8/8/3K4/8/8/5B2 w - -", NO_PHASE, 0, "KB-K"},
    {"k7/8/8/8/3K4/8/8/5B2 b - -", NO_PHASE, 0, "KB-K, Black"},
    {"k7/8/8/8/3K4/8/8/5NN1 w - -", NO_PHASE, 0, "KNN-K"},
    {"k7/8/8/8/3K4/8/8/5NN1 b - -", NO_PHASE, 0, "KNN-K, Black"},
    {"k5n1/8/8/8/3K4/8/8/8 w - -", NO_PHASE, 0, "K-KN"},
    {"k4nn1/8/8/8/3K4/8/8/8 b - -", NO_PHASE, 0, "K-KNN"},
    {"k7/8/8/8/3K4/8/8/8 w - -", NO_PHASE, 0, "K-K"},
    {"k7/8/8/8/3K4/8/8/8 b - -", NO_PHASE, 0, "K-K, Black"},
    {"k7/8/8/8/3K4/8/8/5BB1 w - -", NO_PHASE, 720, "KBB-K will mate: 710 + 10 - 0"},
    {"8/8/8/8/3KN3/8/8/5B1k w - -", NO_PHASE, 715, "KNB-K light bishop, defender h1"},
    {"8/8/8/8/3KN3/8/8/k4B2 w - -", NO_PHASE, 680, "KNB-K light bishop, defender a1"},
    {"8/8/8/8/3KN3/8/8/k3B3 w - -", NO_PHASE, 715, "KNB-K dark bishop, defender a1"},
    {"8/8/8/8/3KN3/8/8/4B2k w - -", NO_PHASE, 680, "KNB-K dark bishop, defender h1"},
    {"8/8/8/8/3kn3/8/8/K4b2 b - -", NO_PHASE, 680, "Black mates with NB: -705 + 35 - 10"},
    {"8/8/3k4/8/3K4/8/8/R6b w - -", NO_PHASE, 105, "R-B: 145 - 5 * 8"},
    {"r6B/8/8/3k4/8/3K4/8/8 w - -", NO_PHASE, -105, "B-R: -145 + 5 * 8"},
    {"3qk3/8/8/8/8/8/8/3QK3 w - -", NO_PHASE, 0, "Q-Q"},
    // middlegame terms in isolation (kings on e1/e8 cancel)
    {"4k3/R7/8/8/8/8/8/4K3 w - -", MIDDLEGAME, 515, "rook a7: open 5 + seventh 10"},
    {"4k3/RR6/8/8/8/8/8/4K3 w - -", MIDDLEGAME, 1070, "two rooks on the seventh: 15 + 55"},
    {"4k3/RRR5/8/8/8/8/8/4K3 w - -", MIDDLEGAME, 1625, "three: 15 + 55 + 55"},
    {"4k3/8/8/8/8/8/rr6/4K3 b - -", MIDDLEGAME, 1070, "Black rooks on the second rank"},
    {"r3k3/8/8/8/8/8/8/4K3 b - -", MIDDLEGAME, 505, "Black rook on an open file"},
    {"r3k3/8/8/8/8/8/8/4K3 w - -", MIDDLEGAME, -505, "the same, White to move"},
    {"4k3/p7/8/8/8/8/8/R3K3 w - -", MIDDLEGAME, 420, "half-open file 2, pawn a7 18"},
    {"4k3/P7/8/8/8/8/8/R3K3 w - -", MIDDLEGAME, 649, "own pawn on the file: no file bonus"},
    {"4k3/8/8/8/3N4/8/1B6/3QK3 w - -", MIDDLEGAME, 1625 + 5 + 1 + 0, "piece tables"},
    {"3qk3/1b6/8/3n4/8/8/8/4K3 w - -", MIDDLEGAME, -(1625 + 5 + 1 + 0), "the same for Black"},
    {"4k3/8/8/8/8/8/8/6K1 w - -", MIDDLEGAME, 12, "king g1 22 against e8 10"},
    {"4k3/R7/8/8/8/8/8/4K3 w - -", ENDGAME, 488, "bare rook in the ending: 500 + 3 - 5 * 3"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScoreCase; without it a failing row is shown as raw bytes.
void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.why << " [" << c.fen << "]"; }

class EvaluateScores : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(EvaluateScores, FullEvaluation) {
  const ScoreCase& c = GetParam();
  eval_test::prepare_engine();
  // Switches the early return on material off, so that the positional terms are in the sum
  // whatever the margin.
  brd.gameopt.options |= OPT_FULLEVAL;
  eval_test::set_position(c.fen);
  // The phase decides which terms count, so one board can have two scores: the lone rook on a7
  // gives 500 + 5 + 10 = 515 as a middlegame and 500 + 3 - 5 * 3 = 488 as an ending.
  if (c.forced_phase == NO_PHASE)
    phase();
  else
    game_phase = static_cast<game_phase_tag>(c.forced_phase);
  EXPECT_EQ(evaluate(-50000, 50000), c.expected) << c.why << ": " << c.fen;
  EXPECT_EQ(brd.gamestat.evals, 1);
}

INSTANTIATE_TEST_SUITE_P(Positions, EvaluateScores, ::testing::ValuesIn(score_cases));

// The score is White's view whoever is to move: a lone pawn on e4 gives -9, its Black mirror on e5
// gives 9.
struct PawnCase {
  const char* fen;
  int score;
  // Bit 0 is the a-file, and a bit is set where that colour has a pawn: White pawns on b4, c5, e4,
  // f2 and g2 give 0x76.
  unsigned w_ho, b_ho;
  // Four file masks, from the low byte up: White's weak pawns, Black's weak pawns, White's passed
  // pawns, Black's passed pawns. So 0x00100408 reads White weak on d, Black weak on c, White
  // passed on e.
  std::uint32_t weak_passed;
  const char* why;
};

// The lone pawn on e4 adds up as -10 isolated, -10 for standing so on a half-open file, +8 passed
// and +3 static, which is -9.
const PawnCase pawn_cases[] = {
    {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 0, 0, 0, "no pawns"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, 0xFF, 0xFF, 0, "start"},
    {"4k3/8/8/8/4P3/8/8/4K3 w - -", -9, 0x10, 0, 0x00100010, "e4: -10 -10 +8 +3"},
    {"4k3/8/8/4p3/8/8/8/4K3 w - -", 9, 0, 0x10, 0x10001000, "e5 for Black, the mirror"},
    {"4k3/8/8/3PP3/8/8/8/4K3 w - -", 86, 0x18, 0, 0x00180000, "d5 e5: 6 + 16 + 16 + 48"},
    {"4k3/8/8/8/3pp3/8/8/4K3 w - -", -86, 0, 0x18, 0x18000000, "d4 e4 for Black"},
    {"4k3/8/8/4P3/3P4/8/8/4K3 w - -", 61, 0x18, 0, 0x00180008, "d4 backward lightly, e5 protected, pair at rank 4"},
    {"4k3/8/8/8/2P5/2P5/8/4K3 w - -", -33, 0x04, 0, 0x00040004, "doubled and isolated c-pawns"},
    {"4k3/8/8/8/4P3/8/3P4/4K3 w - -", 1, 0x18, 0, 0x00180008, "d2 plain backward"},
    {"4k3/8/8/8/2p1P3/8/3P4/4K3 w - -", 11, 0x18, 0x04, 0x00100408, "d2 fixed backward"},
    {"4k3/P7/8/8/8/8/8/4K3 w - -", -20 + 64 + 5, 0x01, 0, 0x00010001, "a7 passed, never fixed"},
    {"4k3/PP6/8/8/8/8/8/4K3 w - -", 10 + 64 + 64 + 192, 0x03, 0, 0x00030000, "pair on the seventh"},
    {"r3k3/1p1R2pp/p4n2/2P5/1PB1P3/5N2/5PP1/3Q2K1 w - -", 13, 0x76, 0xC3, 0x00100202, "middlegame"},
    {"8/8/4k3/3p4/3P4/P3K3/P7/8 w - -", -39, 0x09, 0x08, 0x00010809, "ending"},
};

void PrintTo(const PawnCase& c, std::ostream* os) { *os << c.why << " [" << c.fen << "]"; }

class PawnStructure : public ::testing::TestWithParam<PawnCase> {};

TEST_P(PawnStructure, ScoreAndFileMasks) {
  const PawnCase& c = GetParam();
  eval_test::prepare_engine();
  eval_test::set_position(c.fen);
  // These start values show up in the checks if eval_pawns() leaves an output unwritten or merely
  // sets bits in it; the row without pawns must bring all three to 0.
  std::uint32_t wp = 0xdeadbeef;
  std::uint8_t w_ho = 0x5a, b_ho = 0x5a;
  EXPECT_EQ(eval_pawns(wp, w_ho, b_ho), c.score) << c.why;
  EXPECT_EQ(w_ho, c.w_ho) << c.why;
  EXPECT_EQ(b_ho, c.b_ho) << c.why;
  EXPECT_EQ(wp, c.weak_passed) << c.why;
  EXPECT_EQ(brd.gamestat.p_hash_misses, 1U);

  // The second probe comes from the table, with the same results.
  std::uint32_t wp2 = 0;
  std::uint8_t w2 = 0, b2 = 0;
  EXPECT_EQ(eval_pawns(wp2, w2, b2), c.score) << c.why;
  EXPECT_EQ(w2, c.w_ho);
  EXPECT_EQ(b2, c.b_ho);
  EXPECT_EQ(wp2, c.weak_passed);
  // The hit shows that the outputs were unpacked from the stored entry and not counted afresh.
  EXPECT_EQ(brd.gamestat.p_hash_hits, 1U);
}

INSTANTIATE_TEST_SUITE_P(Positions, PawnStructure, ::testing::ValuesIn(pawn_cases));

// A hit skips the pawn count and its trace lines with it. Whoever wants the pawn terms printed
// again for the same pawns must empty the table first.
TEST(PawnTable, SecondProbeHitsWithoutTrace) {
  eval_test::prepare_engine();
  eval_test::set_position("4k3/8/8/3PP3/8/8/8/4K3 w - -");
  brd.gameopt.test = TEST_EVAL;
  std::uint32_t wp = 0;
  std::uint8_t w = 0, b = 0;
  ::testing::internal::CaptureStdout();
  eval_pawns(wp, w, b);
  std::fflush(stdout);
  const std::string first = ::testing::internal::GetCapturedStdout();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(eval_pawns(wp, w, b), 86);
  std::fflush(stdout);
  const std::string second = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(first, "");
  EXPECT_EQ(second, "");
  EXPECT_EQ(brd.gamestat.p_hash_hits, 1U);
  EXPECT_EQ(brd.gamestat.p_hash_misses, 1U);
}

// A board without pawns has a signature of zero, which an entry of zero bytes would match. The
// cleared table must still miss on it, and hit once the result is stored.
TEST(PawnTable, ClearedTableDoesNotPassForThePawnlessSignature) {
  eval_test::prepare_engine();
  eval_test::set_position("4k3/R7/8/8/8/8/8/4K3 w - -");
  ASSERT_EQ(brd.move_flags[0].phash, (position_hash_t{0, 0}));
  ASSERT_EQ(ph_clear(), 1);
  std::uint32_t wp = 1;
  std::uint8_t w = 1, b = 1;
  EXPECT_EQ(eval_pawns(wp, w, b), 0);
  EXPECT_EQ(brd.gamestat.p_hash_misses, 1U);
  EXPECT_EQ(brd.gamestat.p_hash_hits, 0U);
  EXPECT_EQ(eval_pawns(wp, w, b), 0);
  EXPECT_EQ(brd.gamestat.p_hash_hits, 1U);
}

TEST(PawnTable, TheCachedScoreIsTheScoreOfThePawnsAlone) {
  eval_test::prepare_engine();
  eval_test::set_position("4k3/8/8/3PP3/8/8/8/4K3 w - -");
  std::uint32_t wp = 0;
  std::uint8_t w = 0, b = 0;
  eval_pawns(wp, w, b);
  // The low bits of the signature pick the slot. Different pawn structures can share one, so the
  // entry keeps the whole signature.
  const ph_entry_t& e = evs->ptable[brd.move_flags[0].phash.part_one & evs->ph_sizemask];
  EXPECT_EQ(e.signature, brd.move_flags[0].phash);
  // The score is stored with 2048 added, here 2134, so that a negative one does not disturb the
  // bits above: -86 would become 1962. White's file mask, 0x18 for d and e, starts at bit 16;
  // Black has no pawns and adds nothing.
  EXPECT_EQ(e.score, (0x18U << 16) | (86U + 2048U));
  EXPECT_EQ(e.weak_passed, 0x00180000U);
}

// With a margin of 100, material of 300 lies above 50 + 100 and below 450 - 100, so both windows
// get the bare material back. The third row has Black ahead and to move, and the result is again
// +300.
TEST(LazyEvaluation, MaterialOutsideTheWindowReturnsAtOnce) {
  struct Case {
    const char* fen;
    game_phase_tag phase;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/PPP5/4K3 w - -", MIDDLEGAME},
      {"4k3/8/8/8/8/8/PPP5/4K3 w - -", ENDGAME},
      {"4k3/ppp5/8/8/8/8/8/4K3 b - -", MIDDLEGAME},
  };
  for (const Case& c : cases) {
    eval_test::prepare_engine();
    eval_test::set_position(c.fen);
    game_phase = c.phase;
    ASSERT_EQ(evs->max_pos_score, 100);
    EXPECT_EQ(evaluate(-50, 50), 300) << c.fen;
    EXPECT_EQ(brd.gamestat.evals, 1);
    EXPECT_EQ(brd.gamestat.full_evals, 0);
    EXPECT_EQ(brd.gamestat.p_hash_misses + brd.gamestat.p_hash_hits, 0U) << "pawns were evaluated";
    // Below the window too: the side to move is 300 ahead, so the other side is 300 behind.
    EXPECT_EQ(evaluate(450, 550), 300);
    EXPECT_EQ(brd.gamestat.full_evals, 0);
  }
}

// Here 300 lies between 250 - 100 and 350 + 100, so the pawns are counted: 3 * 2 + 2 * 6 = 18. No
// phase is set, as middlegame and ending both come to 318.
TEST(LazyEvaluation, InsideTheMarginEvaluatesFully) {
  eval_test::prepare_engine();
  eval_test::set_position("4k3/8/8/8/8/8/PPP5/4K3 w - -");
  // pawns: three passed pawns 2 each, pairs a-b and b-c 6 each
  EXPECT_EQ(evaluate(250, 350), 318);
  EXPECT_EQ(brd.gamestat.full_evals, 1);
}

TEST(LazyEvaluation, FullEvalOptionDisablesIt) {
  for (game_phase_tag p : {MIDDLEGAME, ENDGAME}) {
    eval_test::prepare_engine();
    brd.gameopt.options |= OPT_FULLEVAL;
    eval_test::set_position("4k3/8/8/8/8/8/PPP5/4K3 w - -");
    game_phase = p;
    const int expected = p == MIDDLEGAME ? 318 : 318 + 3 - 3;
    EXPECT_EQ(evaluate(-50, 50), expected);
    EXPECT_EQ(brd.gamestat.full_evals, 1);
  }
}

// Material of 500 is well above 50 + 100, and a lazy return would give just that; the 10 on top
// comes from the mating terms.
TEST(LazyEvaluation, BareMateEvaluationIsNeverLazy) {
  eval_test::prepare_engine();
  eval_test::set_position("k7/8/8/8/3K4/8/8/7R w - -");
  phase();
  EXPECT_EQ(evaluate(-50, 50), 510);
}

// The margin follows the largest positional score since set-up. Three rooks on the seventh give 15
// + 55 + 55 = 125, which lifts it from 100 but must not pull 200 down. If it shrank, a lazy return
// could skip terms big enough to reach the window.
TEST(MaxPosScore, GrowsWithTheLargestPositionalScoreOnly) {
  eval_test::prepare_engine();
  brd.gameopt.options |= OPT_FULLEVAL;
  eval_test::set_position("4k3/RRR5/8/8/8/8/8/4K3 w - -");
  evaluate(-50000, 50000);
  EXPECT_EQ(evs->max_pos_score, 125);
  evs->max_pos_score = 200;
  evaluate(-50000, 50000);
  EXPECT_EQ(evs->max_pos_score, 200);

  // Black's positional score counts by its size.
  eval_test::set_position("4k3/8/8/8/8/8/rrr5/4K3 w - -");
  EXPECT_EQ(evs->max_pos_score, 100) << "set-up resets the margin";
  evaluate(-50000, 50000);
  EXPECT_EQ(evs->max_pos_score, 125);
}

// A positional score of 56 stays under the starting margin of 100 and leaves it alone. The pawns
// on the seventh come to 1896 and replace it, although the result is negative from Black's side.
TEST(MaxPosScore, EndingRaisesItToo) {
  eval_test::prepare_engine();
  brd.gameopt.options |= OPT_FULLEVAL;
  eval_test::set_position("4k3/8/8/8/8/8/PPPPPPPP/4K3 w - -");
  game_phase = ENDGAME;
  // 8 passed pawns 2 each (16), 7 pairs 6 each (42), d2 e2 -1 each: 56
  EXPECT_EQ(evaluate(-50000, 50000), 856);
  EXPECT_EQ(evs->max_pos_score, 100);
  // Black to move: with White to move the Black king would stand in check.
  eval_test::set_position("4k3/PPPPPPPP/8/8/8/8/8/4K3 b - -");
  game_phase = ENDGAME;
  // 8 x (5 + 64) + 7 x 192, seen from Black
  EXPECT_EQ(evaluate(-50000, 50000), -(800 + 552 + 1344));
  EXPECT_EQ(evs->max_pos_score, 552 + 1344);
}

// Called directly, since evaluate() scores two knights as a draw. The board holds 700, so getting
// 705 back shows that the argument is returned and nothing is recounted.
TEST(EvaluateBnMate, MissingBishopIsReportedAndScoresMaterial) {
  eval_test::prepare_engine();
  eval_test::set_position("k7/8/8/8/3K4/8/8/5NN1 w - -");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(evaluate_bn_mate(705, 0), 705);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("**BUG** no bishop in evaluate_bn_mate.\n"), std::string::npos);
}

// Resetting the state first also empties the pawn table, where a stored entry would swallow the
// pawn lines. The wide window lets the later terms be reached without OPT_FULLEVAL. On return
// brd.gameopt.test is still TEST_EVAL.
std::string traced_evaluation(const char* fen, int& score) {
  eval_test::prepare_engine();
  eval_test::set_position(fen);
  brd.gameopt.test = TEST_EVAL;
  phase();
  ::testing::internal::CaptureStdout();
  score = evaluate(-50000, 50000);
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// The lines add up: pawns 3 + 3 - 5 + 8 - 1 + 5 = 13, then 1375 + 13 = 1388, then pieces 5 + 10 +
// 1 + 3 - 3 = 16 for 1404. The kings' 22 - 10 is in the score but not in the trace, hence 1416.
TEST(EvaluationTrace, MiddlegameTermsByteForByte) {
  int score = 0;
  const std::string out = traced_evaluation("r3k3/1p1R2pp/p4n2/2P5/1PB1P3/5N2/5PP1/3Q2K1 w - -", score);
  EXPECT_EQ(score, 1416);
  EXPECT_EQ(out,
            "Material: 1375 (wpieces: 2125 bpieces: 850 wpawn 500 bpawn 400)\n"
            "static pawn score: 3\n"
            "w advanced weak pawn on b4 [+3]\n"
            "fixed lightly w backward pawn b4 [-5]\n"
            "white passed pawn on e4, bonus 8\n"
            "advanced weak b pawn on b7 [+1]\n"
            "fixed lightly backward b pawn on b7 [-5]\n"
            "white pawn mask 00600000 00120000 00000004 00000000\n"
            "black pawn mask 00000000 00000000 00010000 000000c2\n"
            "half open files w: 76 b: c3\n"
            "*******************\n"
            "Pawn score: 0.13\n"
            "total score after pawn eval: 1388\n"
            "white rook d7 open file bonus 5\n"
            "white rook d7 rook 7th rank bonus 10\n"
            "Bishop bonus (white) 1\n"
            "Knight bonus (white) 3\n"
            "Queen bonus (white) 0\n"
            "Knight bonus (black) 3\n"
            "total score after static piece eval: 1404\n"
            "================\n");
}

// The pawns give -5 for the doubled pair, -10 on d4, -20 + 4 on a3, -20 + 2 on a2 and +10 for
// Black's d5, together -39; the kings cancel at 8 each.
TEST(EvaluationTrace, EndgameTermsByteForByte) {
  int score = 0;
  const std::string out = traced_evaluation("8/8/4k3/3p4/3P4/P3K3/P7/8 w - -", score);
  EXPECT_EQ(score, 161);
  EXPECT_EQ(out,
            "Endgame_mat: 200 (wpieces: 0 bpieces: 0 wpawn 300 bpawn 100)\n"
            "static pawn score: 0\n"
            "Doubled white pawn on a-file, penalty: 5\n"
            "w pawn on d4 isolated [-10]\n"
            "w pawn on a3 isolated [-10]\n"
            "w isolated pawn half-open a3 [-10]\n"
            "white passed pawn on a3, bonus 4\n"
            "w pawn on a2 isolated [-10]\n"
            "w isolated pawn half-open a2 [-10]\n"
            "white passed pawn on a2, bonus 2\n"
            "black pawn on d5 is isolated [-10]\n"
            "white pawn mask 00010000 00080001 00000000 00000000\n"
            "black pawn mask 00000000 00000000 00000008 00000000\n"
            "half open files w: 09 b: 08\n"
            "*******************\n"
            "Pawn score: -0.39\n"
            "Ending: white king position: 8 \n"
            "black king position: 8\n"
            "Total ending score: 161 (material: 200, position: -39)\n");
}

// The text must match as printed, including phrases with no line break after them. Two knights
// count 700 in the trace but cannot force mate, so that score is 0.
TEST(EvaluationTrace, BareMateTerms) {
  int score = 0;
  const std::string out = traced_evaluation("8/8/8/8/3KN3/8/8/5B1k w - -", score);
  EXPECT_EQ(score, 715);
  EXPECT_EQ(out,
            "Endgame_mat: 705 (wpieces: 705 bpieces: 0 wpawn 0 bpawn 0)\n"
            "Rip-off eval"
            "white will mate (bmat = 0)"
            "white_bishop: 1\n"
            "bn_mater: 715\n");
  const std::string drawn = traced_evaluation("k7/8/8/8/3K4/8/8/5NN1 b - -", score);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(drawn,
            "Endgame_mat: 700 (wpieces: 700 bpieces: 0 wpawn 0 bpawn 0)\n"
            "Rip-off eval"
            "white has not enoughmaterial to mate (700)\n");
}

TEST(EvaluationTrace, SilentOutsideTheEvalTest) {
  eval_test::prepare_engine();
  brd.gameopt.options |= OPT_FULLEVAL;
  eval_test::set_position("r3k3/1p1R2pp/p4n2/2P5/1PB1P3/5N2/5PP1/3Q2K1 w - -");
  phase();
  ::testing::internal::CaptureStdout();
  evaluate(-50000, 50000);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// The phase fixed at the root holds inside the tree, whatever material is left.
TEST(EvaluatePhase, EndgamePhaseRoutesEveryCallToTheEnding) {
  eval_test::prepare_engine();
  brd.gameopt.options |= OPT_FULLEVAL;
  eval_test::set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  game_phase = ENDGAME;
  // Pieces are not scored; the kings use the ending table (3 each).
  EXPECT_EQ(evaluate(-50000, 50000), 0);
  // As a middlegame this board scores 420, because the half-open file adds 2. A result of 418
  // therefore shows that the ending road was taken, and PAWNLESS must take it too, even with a
  // pawn on the board.
  eval_test::set_position("4k3/p7/8/8/8/8/8/R3K3 w - -");
  game_phase = ENDGAME;
  EXPECT_EQ(evaluate(-50000, 50000), 418);  // 400 + 18, no rook term
  eval_test::set_position("4k3/p7/8/8/8/8/8/R3K3 w - -");
  game_phase = PAWNLESS;
  EXPECT_EQ(evaluate(-50000, 50000), 418);
}

}  // namespace
