/*
 * Checks the network evaluation by computing the same value in two ways: updated move by move
 * against built afresh, vector code against portable code, a position against its colour mirror.
 * Random walks and real searches drive the updates. After a move is made and ply and turn have
 * advanced, the network is told of it by network_note_move() or network_note_null(), and later
 * evaluations build on those notes. The loader is tested with damaged copies of a good file, which
 * must leave the network in use untouched. Network, switches and mismatch counter are
 * program-wide, so the fixture puts them back after each test.
 */
#include "eval/network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../search/search_fixture.h"
#include "board/attacks.h"
#include "board/execute.h"
#include "board/movegen.h"
#include "eval/network_builtin.h"
#include "eval/network_file.h"
#include "search/strong.h"
#include "search/threads.h"

namespace {

// Positions with castling rights, e.p. captures and promotions close at hand.
const char* const START_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/pppq1ppp/2npbn2/4p3/2B1P3/2NP1N2/PPPQ1PPP/R3K2R w KQkq -",
    "r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6",
    "7k/PPP5/8/8/8/8/5ppp/K7 w - -",
    "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6",
};

// A network file of h hidden units with weights drawn from rng over the whole
// 16-bit range, so that the sums wrap.
std::vector<std::uint8_t> random_network(std::uint32_t h, std::mt19937_64& rng, int feature_range = 32767) {
  // The header is 8 bytes of magic and six 32-bit numbers, low byte first: version at offset 8,
  // inputs at 12, hidden units at 16, QA at 20, QB at 24, SCALE at 28. The refusal cases below
  // patch these offsets.
  std::vector<std::uint8_t> bytes(NETWORK_HEADER_SIZE);
  std::memcpy(bytes.data(), NETWORK_MAGIC, 8);
  const std::uint32_t header[6] = {NETWORK_FORMAT_VERSION, NETWORK_INPUTS, h, NETWORK_QA, NETWORK_QB, NETWORK_SCALE};
  for (int i = 0; i < 6; ++i)
    for (int b = 0; b < 4; ++b) bytes[8 + 4 * i + b] = static_cast<std::uint8_t>(header[i] >> (8 * b));
  std::uniform_int_distribution<int> feature(-feature_range, feature_range);
  std::uniform_int_distribution<int> any(-32768, 32767);
  auto put16 = [&](int v) {
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  };
  // The order and widths are those the loader reads. For 32 hidden units the size is 32 + 49152 +
  // 64 + 128 + 4 = 49380 bytes.
  for (std::size_t i = 0; i < std::size_t{NETWORK_INPUTS} * h; ++i) put16(feature(rng));
  for (std::uint32_t i = 0; i < h; ++i) put16(feature(rng));
  for (std::uint32_t i = 0; i < 2 * h; ++i) put16(any(rng));
  // Stays within 32768 * 1000, which fits an int; the unsigned copy makes the shifts below plain
  // byte picks for negative values too.
  const auto bias = static_cast<std::uint32_t>(any(rng) * 1000);
  for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(bias >> (8 * b)));
  EXPECT_EQ(bytes.size(), network_file_size(h));
  return bytes;
}

class NetworkTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    // network_use_simd() hands back the previous setting, so this pair of calls reads the switch
    // and leaves it as it was.
    simd_was_ = network_use_simd(network_simd_available());
    network_use_simd(simd_was_);
  }
  // The program-wide network state as a fresh process has it.
  void TearDown() override {
    network_use_builtin();
    network_use_simd(simd_was_);
    strong_eval = strong_eval_kind::network;
    network_verify = false;
    network_mismatches = 0;
    search_kind = SEARCH_CLASSIC;
    SearchTest::TearDown();
  }

  // A failed ASSERT leaves this function but not the calling test, which goes on with the network
  // it had.
  static void load(const std::vector<std::uint8_t>& bytes) {
    std::string error;
    ASSERT_TRUE(network_load_bytes(bytes.data(), bytes.size(), error)) << error;
  }

  bool simd_was_ = false;
};

// setup_board() cuts the text up in place, so it gets a writable copy that includes the closing
// zero.
void set_position(const char* fen) {
  std::vector<char> buf(fen, fen + std::strlen(fen) + 1);
  ASSERT_EQ(setup_board(buf.data()), 1) << fen;
}

// What the random walks made, so that a test can tell it met every kind of move.
struct walk_counts {
  // checks counts calls of the check callback after a step forward, not checks to a king, and
  // captures leaves out capturing promotions.
  int moves = 0, captures = 0, castlings = 0, en_passant = 0, promotions = 0, nulls = 0, checks = 0;
};

// Random walks down the ply stack as the strong search makes and notes its
// moves, with null moves and returns of several plies; at a random part of
// the plies (the rest stay unevaluated, as after a table cutoff) check(ply)
// is called.
template <typename Check>
walk_counts random_walks(std::mt19937_64& rng, int walks, Check check) {
  walk_counts n;
  // Both are indexed by the ply a move was made from, so stepping back to a ply finds the move to
  // undo there.
  std::vector<move_t> line(NETWORK_PLIES);
  std::vector<bool> null_at(NETWORK_PLIES);
  for (int w = 0; w < walks; ++w) {
    set_position(START_FENS[static_cast<std::size_t>(w) % std::size(START_FENS)]);
    // Lies between 20 and NETWORK_PLIES - 4, which keeps the walk inside the two vectors and the
    // network's own ply stack.
    const unsigned deepest = 20 + static_cast<unsigned>(rng() % (NETWORK_PLIES - 23));
    check(0u);
    for (int steps = 0; steps < 150; ++steps) {
      const unsigned ply = brd.current_ply;
      // Back a few plies now and then: the accumulators there must still hold.
      if (ply >= deepest || (ply > 0 && rng() % 8 == 0)) {
        // At most ply steps, so the walk cannot go back past the root.
        const unsigned back = 1 + static_cast<unsigned>(rng() % std::min(ply, 4u));
        for (unsigned b = 0; b < back; ++b) {
          --brd.current_ply;
          brd.turn = opponent(brd.turn);
          // A null move moved no piece, so stepping ply and turn back is enough; undo_move() would
          // find no move of this walk in line.
          if (!null_at[brd.current_ply]) undo_move(line[brd.current_ply], brd.current_ply);
        }
        if (rng() % 2 == 0) check(brd.current_ply);
        continue;
      }
      const bool in_check = king_in_check_at(ply) != 0;
      if (!in_check && rng() % 12 == 0) {
        make_null_move(ply);
        null_at[ply] = true;
        ++brd.current_ply;
        brd.turn = opponent(brd.turn);
        network_note_null(brd.current_ply);
        ++n.nulls;
      } else {
        const int end = generate_moves(brd.turn, 0);
        std::vector<move_t> legal;
        for (int i = 0; i < end; ++i) {
          const move_t& m = brd.move_array[static_cast<std::size_t>(i)];
          // The generator also yields moves that turn out illegal, for which make_move() returns
          // 0. The undo is needed in either case, since the next candidate must start from the
          // same board.
          if (make_move(m, ply) != 0) legal.push_back(m);
          undo_move(m, ply);
        }
        // legal holds copies, so the list can be emptied for the next ply.
        clear_move_list(0, end);
        if (legal.empty()) {
          // Mate or stalemate: back to the start of the walk next.
          if (ply == 0) break;
          continue;
        }
        // Captures, castling, e.p. and promotions are favoured: they are the rarer updates.
        std::vector<move_t> special;
        for (const move_t& m : legal)
          if (m.cap_pro != 0 || m.special != SPECIAL_NONE) special.push_back(m);
        const std::vector<move_t>& pool = !special.empty() && rng() % 2 == 0 ? special : legal;
        const move_t m = pool[static_cast<std::size_t>(rng() % pool.size())];
        EXPECT_EQ(make_move(m, ply), 1);
        line[ply] = m;
        null_at[ply] = false;
        ++brd.current_ply;
        brd.turn = opponent(brd.turn);
        // ply and turn have already advanced, so the note goes to the new ply and the side that
        // moved is now the opponent.
        network_note_move(brd.current_ply, m, opponent(brd.turn));
        ++n.moves;
        if (m.special == SPECIAL_CASTLING) ++n.castlings;
        if (m.special == SPECIAL_EP) ++n.en_passant;
        if (m.special == SPECIAL_PROMOTION) ++n.promotions;
        if (m.cap_pro != 0 && m.special != SPECIAL_PROMOTION) ++n.captures;
      }
      // About a third of the plies go unevaluated, so a later check has to carry the accumulators
      // over several noted moves at once.
      if (rng() % 3 != 0) {
        check(brd.current_ply);
        ++n.checks;
      }
    }
    // Unwinds to the root, so that the next walk sets its position up at ply 0.
    while (brd.current_ply > 0) {
      --brd.current_ply;
      brd.turn = opponent(brd.turn);
      if (!null_at[brd.current_ply]) undo_move(line[brd.current_ply], brd.current_ply);
    }
  }
  return n;
}

// Guards against a test that passes because the walks never met the rare updates, such as castling
// or e.p.
void expect_every_kind(const walk_counts& n) {
  EXPECT_GT(n.captures, 100);
  EXPECT_GT(n.castlings, 10);
  EXPECT_GT(n.en_passant, 10);
  EXPECT_GT(n.promotions, 10);
  EXPECT_GT(n.nulls, 10);
  EXPECT_GT(n.checks, 1000);
}

// network_value(false) uses the accumulators carried along, network_value(true) computes them
// afresh. A failed ASSERT ends just that call of the lambda, so the walk itself carries on and
// unwinds.
TEST_F(NetworkTest, IncrementalAccumulatorsEqualARefreshAfterEveryMove) {
  std::mt19937_64 rng(33);
  for (const bool random_net : {false, true}) {
    if (random_net) load(random_network(48, rng));
    const walk_counts n = random_walks(rng, 120, [](unsigned ply) {
      ASSERT_TRUE(network_accumulators_match()) << "ply " << ply;
      ASSERT_EQ(network_value(false), network_value(true)) << "ply " << ply;
    });
    expect_every_kind(n);
  }
}

TEST_F(NetworkTest, VectorAndPortablePathsAgree) {
  if (!network_simd_available()) GTEST_SKIP() << "no AVX2 here";
  std::mt19937_64 rng(34);
  // Accumulators of every value, far outside 0..QA too, against output
  // weights of the whole range: the sums wrap alike.
  for (const std::uint32_t h : {16u, 32u, 256u, 1024u}) {
    load(random_network(h, rng));
    std::vector<std::int16_t> us(h), them(h);
    std::uniform_int_distribution<int> any(-32768, 32767);
    // Straddles both ends of 0..255, where clamping begins and ends. The two remainders below mix
    // the sources: trial 1 draws both sides from here, trial 2 just them, trial 3 just us.
    std::uniform_int_distribution<int> near(-20, 300);
    for (int trial = 0; trial < 200; ++trial) {
      for (std::uint32_t j = 0; j < h; ++j) {
        us[j] = static_cast<std::int16_t>(trial % 2 == 0 ? any(rng) : near(rng));
        them[j] = static_cast<std::int16_t>(trial % 3 == 0 ? any(rng) : near(rng));
      }
      // The extreme: every unit at QA against the most negative weights.
      if (trial == 0) std::fill(us.begin(), us.end(), static_cast<std::int16_t>(NETWORK_QA));
      network_use_simd(true);
      const std::int64_t vector_value = network_value_of(us.data(), them.data());
      network_use_simd(false);
      const std::int64_t portable_value = network_value_of(us.data(), them.data());
      ASSERT_EQ(vector_value, portable_value) << "H " << h << " trial " << trial;
    }
  }
  // And along random walks, accumulators and values computed by one path each.
  load(random_network(64, rng));
  const walk_counts n = random_walks(rng, 40, [](unsigned ply) {
    network_use_simd(true);
    // Three results are compared at one ply: vector carried along, vector afresh and portable
    // afresh. The switch is set again at each check because the previous one left it on portable.
    const std::int64_t vector_incremental = network_value(false);
    const std::int64_t vector_refresh = network_value(true);
    network_use_simd(false);
    ASSERT_EQ(network_value(true), vector_refresh) << "ply " << ply;
    ASSERT_EQ(vector_incremental, vector_refresh) << "ply " << ply;
  });
  EXPECT_GT(n.checks, 100);
}

// The position with ranks and colours exchanged and the other side to move.
std::string mirrored(const std::string& fen) {
  std::string board, side, castling, ep;
  std::istringstream in(fen);
  in >> board >> side >> castling >> ep;
  std::vector<std::string> ranks;
  std::string rank;
  // The extra slash closes the last rank, which would otherwise never be pushed.
  for (char c : board + "/") {
    if (c == '/') {
      ranks.push_back(rank);
      rank.clear();
    } else {
      rank += static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
    }
  }
  std::string out;
  for (auto r = ranks.rbegin(); r != ranks.rend(); ++r) out += (out.empty() ? "" : "/") + *r;
  std::string c2;
  for (char c : castling)
    c2 += static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
  // Within each colour's rights the king side comes first.
  if (c2 != "-") {
    // Swapping the case of KQkq gives kqKQ; this puts it back into the usual order. Missing rights
    // simply drop out.
    std::string ordered;
    for (char c : std::string("KQkq"))
      if (c2.find(c) != std::string::npos) ordered += c;
    c2 = ordered;
  }
  // The file stays and the rank is reflected: d6 becomes d3, as '1' + ('8' - '6') is '3'.
  if (ep != "-") ep[1] = static_cast<char>('1' + ('8' - ep[1]));
  return out + (side == "w" ? " b " : " w ") + c2 + " " + ep;
}

// The network sees a position from the side to move, so exchanging ranks, colours and the move
// must change nothing. Random weights catch a mix-up that a trained network might hide in a small
// difference.
TEST_F(NetworkTest, AMirroredPositionHasTheSameValue) {
  const std::vector<std::string> fens = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
      "r3k2r/pppq1ppp/2npbn2/4p3/2B1P3/2NP1N2/PPPQ1PPP/R3K2R w KQkq -",
      "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6",
      "8/5k2/3p4/1p1P4/1P3K2/8/8/8 b - -",
      "2r3k1/5ppp/p3p3/1p1nP3/3P4/1B3Q2/PP3PPP/6K1 w - -",
  };
  ASSERT_EQ(mirrored(fens[0]), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
  std::mt19937_64 rng(35);
  for (const bool random_net : {false, true}) {
    if (random_net) load(random_network(32, rng));
    for (const std::string& fen : fens) {
      setup(fen);
      const std::int64_t value = network_value(true);
      setup(mirrored(fen));
      EXPECT_EQ(network_value(true), value) << fen << " / " << mirrored(fen);
      EXPECT_EQ(network_value(false), value) << fen;
    }
  }
}

TEST_F(NetworkTest, TheBuiltInNetworkIsTheFileInNets) {
  const builtin_network b = builtin_network_bytes();
  EXPECT_EQ(network_name(), b.name);
  // Searching backwards from position 0 can match just at the start, so this tests the prefix.
  EXPECT_EQ(std::string(b.name).rfind("brim-", 0), 0u) << b.name;
  EXPECT_EQ(b.size, network_file_size(network_hidden()));
  EXPECT_EQ(network_hidden() % 16, 0u);
  EXPECT_EQ(strong_eval, strong_eval_kind::network);
  // The side to move's view: after a pass the value of the other side.
  setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq -");
  const int down_a_queen = network_evaluate();
  setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR b KQkq -");
  EXPECT_LT(down_a_queen, -300);
  EXPECT_GT(network_evaluate(), 300);
}

struct RefusalCase {
  const char* name;
  // Changes a copy of a good file (or, for a missing file, is null).
  void (*damage)(std::vector<std::uint8_t>&);
  const char* message;  // the part of the reason that tells this refusal
};

// Each edit alters a good file of 32 hidden units. Setting byte 13 to 2 makes the inputs 0x0200 =
// 512, and bytes 16 and 17 as 0 and 8 make 0x0800 = 2048 hidden units. The last row writes no file
// at all.
const RefusalCase REFUSALS[] = {
    {"bad magic", [](std::vector<std::uint8_t>& b) { b[3] = 'X'; }, "does not begin with BRIMNET"},
    {"wrong version", [](std::vector<std::uint8_t>& b) { b[8] = 2; }, "format version 2; this program reads version 1"},
    {"other inputs", [](std::vector<std::uint8_t>& b) { b[13] = 2; }, "with 512 inputs per perspective"},
    {"H = 20", [](std::vector<std::uint8_t>& b) { b[16] = 20; }, "20 hidden units; they must be a multiple of 16"},
    {"H = 2048", [](std::vector<std::uint8_t>& b) { b[16] = 0, b[17] = 8; }, "2048 hidden units"},
    {"QA", [](std::vector<std::uint8_t>& b) { b[20] = 127; }, "with QA 127; this program's is 255"},
    {"SCALE", [](std::vector<std::uint8_t>& b) { b[28] = 0; }, "with SCALE 256"},
    {"truncated", [](std::vector<std::uint8_t>& b) { b.pop_back(); }, "bytes; one of 32 hidden units has 49380"},
    {"extra byte", [](std::vector<std::uint8_t>& b) { b.push_back(0); }, "network file of 49381 bytes"},
    {"header cut", [](std::vector<std::uint8_t>& b) { b.resize(20); }, "20 bytes, fewer than its 32-byte header"},
    {"missing file", nullptr, "cannot open"},
};

TEST_F(NetworkTest, ABadFileIsRefusedAndTheCurrentNetworkKept) {
  // A good 32-unit network in use, other than the built-in one.
  std::mt19937_64 rng(36);
  // Weights of at most 60 keep the sums small, unlike the default range, which makes them wrap.
  const std::vector<std::uint8_t> good = random_network(32, rng, 60);
  const std::string good_path = ::testing::TempDir() + "brim_good.nnue";
  {
    std::ofstream out(good_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
  }
  std::string error;
  ASSERT_TRUE(network_load_file(good_path, error)) << error;
  EXPECT_EQ(network_name(), good_path);
  setup("r3k2r/pppq1ppp/2npbn2/4p3/2B1P3/2NP1N2/PPPQ1PPP/R3K2R w KQkq -");
  const int before = network_evaluate();

  for (const RefusalCase& c : REFUSALS) {
    SCOPED_TRACE(c.name);
    const std::string path = ::testing::TempDir() + "brim_bad.nnue";
    // The row for the missing file relies on nothing being left at this path.
    std::remove(path.c_str());
    std::vector<std::uint8_t> bad = good;
    if (c.damage != nullptr) {
      c.damage(bad);
      // The stream lives until the end of this block, so the file is closed and complete before
      // network_load_file() opens it below.
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
      // The same from bytes, without the path.
      error.clear();
      EXPECT_FALSE(network_load_bytes(bad.data(), bad.size(), error));
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    error.clear();
    EXPECT_FALSE(network_load_file(path, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.rfind(path, 0), 0u) << "the reason names the file: " << error;
    // Name, size and value are all compared, so a loader that overwrote part of the old network
    // before refusing the new one would be noticed.
    EXPECT_EQ(network_name(), good_path);
    EXPECT_EQ(network_hidden(), 32u);
    EXPECT_EQ(network_evaluate(), before);
    std::remove(path.c_str());
  }
  std::remove(good_path.c_str());
  network_use_builtin();
  EXPECT_EQ(network_name(), builtin_network_bytes().name);
}

// The strong search itself, with its null moves, captures, table cutoffs and
// returns: every evaluation's accumulators equal a refresh.
TEST_F(NetworkTest, TheStrongSearchKeepsItsAccumulatorsRight) {
  std::mt19937_64 rng(37);
  search_kind = SEARCH_STRONG;
  // With this on, evaluations inside the search compare their accumulators with a refresh and
  // count differences in network_mismatches, which is read once at the end for all positions.
  network_verify = true;
  for (const bool random_net : {false, true}) {
    if (random_net) load(random_network(64, rng, 40));
    for (const char* fen : START_FENS) {
      setup(fen);
      timestamp();
      iterate(8, SEARCHING);
      srch->global_search_state = IDLING;
      // A search that hardly evaluated would leave the mismatch count at 0 without having tested
      // much.
      EXPECT_GT(brd.gamestat.evals, 1000) << fen;
    }
  }
  EXPECT_EQ(network_mismatches.load(), 0);
}

// The same check with three search threads, whose differences all go into the one counter.
TEST_F(NetworkTest, HelperThreadsKeepTheirAccumulatorsRight) {
  search_kind = SEARCH_STRONG;
  network_verify = true;
  ASSERT_TRUE(set_search_threads(3));
  for (const char* fen : START_FENS) {
    setup(fen);
    timestamp();
    iterate(8, SEARCHING);
    srch->global_search_state = IDLING;
  }
  helpers_forget();
  // NetworkTest::TearDown() does not touch the thread count, so the test sets it back to one
  // itself, before it reads the counter.
  ASSERT_TRUE(set_search_threads(1));
  EXPECT_EQ(network_mismatches.load(), 0);
}

}  // namespace
