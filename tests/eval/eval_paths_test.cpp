// The evaluation adds its terms up twice over: once quietly for the search and once
// with a line per term for the eval self-test, and White's and Black's pawns in two
// mirrored loops. A weight changed on one road only shows up here: over many
// positions both roads must give the same total, and the colour-mirrored position
// the same score for the side to move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/thread_state.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "eval_fixture.h"
#include "search/transref.h"

namespace {

// "placement side castling e.p." of every line that has them: EPD operations and
// perft counts after the fourth field are dropped, comments and short lines skipped.
std::vector<std::string> read_positions(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string placement, side, castling, ep;
    if (!(fields >> placement >> side >> castling >> ep)) continue;
    if (!ep.empty() && ep.back() == ';') ep.pop_back();
    out.push_back(placement + " " + side + " " + castling + " " + ep);
  }
  return out;
}

char swap_colour(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (std::isupper(u) != 0) return static_cast<char>(std::tolower(u));
  if (std::islower(u) != 0) return static_cast<char>(std::toupper(u));
  return c;
}

// The same position with the colours swapped and the board turned upside down:
// rank 8 becomes rank 1, White's pieces Black's, and the other side moves.
std::string mirrored(const std::string& pos) {
  std::istringstream fields(pos);
  std::string placement, side, castling, ep;
  fields >> placement >> side >> castling >> ep;

  std::vector<std::string> ranks;
  std::istringstream rows(placement);
  for (std::string row; std::getline(rows, row, '/');) ranks.push_back(row);
  std::string flipped;
  for (auto r = ranks.rbegin(); r != ranks.rend(); ++r) {
    if (!flipped.empty()) flipped += '/';
    for (char c : *r) flipped += swap_colour(c);
  }
  for (char& c : castling) c = swap_colour(c);
  if (ep.size() == 2) ep[1] = static_cast<char>('1' + '8' - ep[1]);
  return flipped + " " + (side == "w" ? "b" : "w") + " " + castling + " " + ep;
}

// One full evaluation of the position set up now, quiet or traced, in the given
// phase; the pawn table is emptied first so that each road counts the pawns itself.
int evaluate_on(bool traced, game_phase_tag phase_tag) {
  brd.gameopt.test = traced ? TEST_EVAL : TEST_NONE;
  game_phase = phase_tag;
  ph_clear();
  const int score = evaluate(-50000, 50000);
  brd.gameopt.test = TEST_NONE;
  return score;
}

struct totals {
  int quiet;
  int traced;
};

// Both roads in both phases for the position set up now; the trace text is
// captured so that it does not flood the test's output, and must not be empty.
bool evaluate_both_ways(const std::string& pos, totals (&out)[2]) {
  eval_test::set_position(pos);
  if (::testing::Test::HasFatalFailure()) return false;
  const game_phase_tag phases[2] = {MIDDLEGAME, ENDGAME};
  ::testing::internal::CaptureStdout();
  for (int k = 0; k < 2; ++k) {
    out[k].quiet = evaluate_on(false, phases[k]);
    out[k].traced = evaluate_on(true, phases[k]);
  }
  std::fflush(stdout);
  const std::string text = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(text, "") << "the traced road printed nothing: " << pos;
  return true;
}

// Runs every position both ways and mirrored; returns how many positions it
// compared. Only the first few disagreements are spelled out.
int compare_positions(const std::string& source, const std::vector<std::string>& positions) {
  eval_test::prepare_engine();
  brd.gameopt.options |= OPT_FULLEVAL;
  int compared = 0, failures = 0;
  const char* phase_names[2] = {"middlegame", "endgame"};
  for (const std::string& pos : positions) {
    const std::string mirror = mirrored(pos);
    totals own[2], other[2];
    if (!evaluate_both_ways(pos, own) || !evaluate_both_ways(mirror, other)) return compared;
    ++compared;
    for (int k = 0; k < 2; ++k) {
      const bool same =
          own[k].quiet == own[k].traced && other[k].quiet == other[k].traced && own[k].quiet == other[k].quiet;
      if (same) continue;
      if (++failures <= 10)
        ADD_FAILURE() << source << ", " << phase_names[k] << ":\n  " << pos << ": quiet " << own[k].quiet << ", traced "
                      << own[k].traced << "\n  " << mirror << ": quiet " << other[k].quiet << ", traced "
                      << other[k].traced;
    }
  }
  EXPECT_EQ(failures, 0) << "positions whose totals disagree in " << source;
  return compared;
}

int compare_file(const std::string& path) { return compare_positions(path, read_positions(path)); }

TEST(EvaluationPaths, FixturePositionsAgreeQuietTracedAndMirrored) {
  const std::string path = std::string(BRIM_FIXTURES) + "/eval_positions.epd";
  EXPECT_EQ(compare_file(path), 3);
}

// A few positions built to reach every term: each kind of backward pawn, passers
// protected and connected, doubled and isolated pawns, rooks on open, half-open and
// closed files and two and three on the seventh rank, and the bare-piece endings.
TEST(EvaluationPaths, BuiltPositionsAgreeQuietTracedAndMirrored) {
  const std::vector<std::string> positions = {
      "4k3/8/8/4P3/3P4/8/8/4K3 w - -",
      "4k3/8/8/8/2p1P3/8/3P4/4K3 w - -",
      "4k3/8/8/2p5/1pP1P3/1P6/P2P4/4K3 w - -",
      "4k3/PP6/8/8/8/8/8/4K3 w - -",
      "4k3/8/8/8/2P5/2P5/2P5/4K3 b - -",
      "r3k2r/1pp2ppp/8/8/8/8/RRR5/4K3 w - -",
      "4k3/RRR5/8/8/8/8/8/4K3 w - -",
      "1r2k3/p7/8/8/8/8/P7/R3K2R b - -",
      "r3k3/1p1R2pp/p4n2/2P5/1PB1P3/5N2/5PP1/3Q2K1 w - -",
      "8/8/8/8/3KN3/8/8/5B1k w - -",
      "8/8/3k4/8/3K4/8/8/R6b w - -",
      "k7/8/8/8/3K4/8/8/5BB1 b - -",
  };
  EXPECT_EQ(compare_positions("built positions", positions), static_cast<int>(positions.size()));
}

// The shared test suites and perft positions: several thousand more positions.
TEST(EvaluationPaths, SharedDataPositionsAgreeQuietTracedAndMirrored) {
  const std::filesystem::path root(BRIM_SHARED_DATA);
  std::vector<std::filesystem::path> files;
  for (const char* dir : {"epd", "perft"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root / dir, ec))
      if (entry.path().extension() == ".epd") files.push_back(entry.path());
  }
  if (files.empty()) GTEST_SKIP() << "no EPD files under " << root;
  std::sort(files.begin(), files.end());
  int compared = 0;
  for (const auto& f : files) compared += compare_file(f.string());
  EXPECT_GT(compared, 0);
  RecordProperty("positions", compared);
}

}  // namespace
