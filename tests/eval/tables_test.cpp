/*
 * Checks the evaluation's material counts, its piece-square grids and the choice of game phase
 * against fixed numbers. The material signature, one 32-bit word per side, links the groups:
 * get_material_score reports it for the board, get_piece_material turns it into points without
 * pawns, and phase() sorts the position by the signatures kept for the root. The MatDist tests and
 * the grids need no board. The others work on the global brd, so they call prepare_engine and
 * set_position before the function under test.
 */
#include "eval/tables.h"

#include <gtest/gtest.h>

#include <string>

#include "board/data.h"
#include "board/thread_state.h"
#include "eval_fixture.h"

namespace {

// Square from its name, e.g. "e4" -> 0x34.
int sq(const char* name) { return (name[1] - '1') * 16 + (name[0] - 'a'); }

TEST(MatDist, EntriesFollowThePieceValues) {
  struct Case {
    int index;
    unsigned value;
  };
  // The index is a number with mixed digits: a knight counts 1, a bishop 4, a rook 16 and the
  // queen 64. So 127 is three knights, three bishops, three rooks and a queen: 1050 + 1065 + 1500
  // + 920 = 4535.
  const Case cases[] = {{0, 0},    {1, 350},  {4, 355},    {5, 705},
                        {16, 500}, {64, 920}, {127, 4535}, {2 + 8 + 32 + 64, 700 + 710 + 1000 + 920}};
  for (const Case& c : cases) {
    EXPECT_EQ(mat_dist[static_cast<std::size_t>(c.index)].material_value, c.value) << c.index;
    EXPECT_EQ(get_mat_dist_mat(c.index), c.value) << c.index;
  }
  for (const auto& e : mat_dist) EXPECT_EQ(e.valid, 1U);
}

TEST(MatDist, IndexAndFormulaAgreeWhereAnIndexExists) {
  for (std::uint32_t n = 0; n < 4; ++n)
    for (std::uint32_t b = 0; b < 4; ++b)
      for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t q = 0; q < 2; ++q) {
          // Knights, bishops, rooks and queens take four bits each from the bottom; a pawn adds
          // 100 in the upper half, 0x640000. The five pawns here must change neither the index nor
          // the piece points.
          const std::uint32_t sig = n | b << 4 | r << 8 | q << 12 | (5U * 0x640000U);
          const int index = make_mat_dist_index(sig);
          ASSERT_EQ(index, static_cast<int>(n + 4 * b + 16 * r + 64 * q));
          EXPECT_EQ(get_piece_material(sig), piece_score_from_sig(sig));
          EXPECT_EQ(get_piece_material(sig), n * 350 + b * 355 + r * 500 + q * 920);
        }
}

TEST(MatDist, PromotedMaterialHasNoIndexAndUsesTheFormula) {
  struct Case {
    std::uint32_t sig;
    unsigned pieces;
  };
  // An index has room for three knights, bishops and rooks and one queen. One more of a kind would
  // run into the next digit, a fourth knight looking like one bishop, so the answer is -1 and the
  // points come from the counts.
  const Case cases[] = {
      {0x2000, 1840},                     // two queens
      {0x3201222U + 0x1000, 3330 + 920},  // initial set plus a promoted queen
      {0x0004, 1400},                     // four knights
      {0x0040, 1420},                     // four bishops
      {0x0400, 2000},                     // four rooks
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_mat_dist_index(c.sig), -1) << std::hex << c.sig;
    EXPECT_EQ(get_piece_material(c.sig), c.pieces) << std::hex << c.sig;
  }
}

TEST(MaterialScore, InitialPositionSignaturesAndBalance) {
  eval_test::prepare_engine();
  eval_test::set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  std::uint32_t w = 0, b = 0;
  EXPECT_EQ(get_material_score(&w, &b), 0);
  // Eight pawns make 8 * 0x640000 = 0x3200000; below them stand one queen, two rooks, two bishops
  // and two knights, 0x1222.
  EXPECT_EQ(w, 0x03201222U);
  EXPECT_EQ(b, 0x03201222U);
  EXPECT_EQ(get_piece_material(w), 3330U);
  EXPECT_EQ(brd.move_flags[0].w_material, 0x03201222U);
  EXPECT_EQ(brd.move_flags[0].b_material, 0x03201222U);
}

TEST(MaterialScore, BalanceAndSignaturesOfUnevenPositions) {
  struct Case {
    const char* fen;
    int balance;
    std::uint32_t w, b;
  };
  // The balance is White minus Black whoever is to move: in the last row Black moves, and 705 for
  // bishop and knight less 600 for rook and pawn gives +105.
  const Case cases[] = {
      {"4k3/8/8/8/8/8/PPP5/4K3 w - -", 300, 3 * 0x640000U, 0},
      {"1q2k3/8/8/8/8/8/8/QQ2K3 w - -", 920, 0x2000, 0x1000},  // no index for White
      {"r3k3/p7/8/8/8/8/8/2BNK3 b - -", 705 - 600, 0x11, 0x640100},
  };
  eval_test::prepare_engine();
  for (const Case& c : cases) {
    eval_test::set_position(c.fen);
    // 1 is no signature of these positions, so a word that stays 1 was not written. With one
    // pointer null the other word is not stored either, while the balance is still returned.
    std::uint32_t w = 1, b = 1;
    EXPECT_EQ(get_material_score(nullptr, &b), c.balance) << c.fen;
    EXPECT_EQ(b, 1U) << "stored although one pointer was null";
    EXPECT_EQ(get_material_score(&w, &b), c.balance) << c.fen;
    EXPECT_EQ(w, c.w) << c.fen;
    EXPECT_EQ(b, c.b) << c.fen;
  }
}

TEST(MaterialScoreDeathTest, BadPieceCodeIsFatal) {
  eval_test::prepare_engine();
  eval_test::set_position("4k3/8/8/8/8/8/8/4K3 w - -");
  // The statement runs in a child process, so the bad entry does not reach the PList of the tests
  // that follow. The code 9 lies beyond the piece codes, and the call must end the process with
  // status 1.
  EXPECT_EXIT(
      {
        brd.PList[5] = make_entry(9, 0x22);
        get_material_score(nullptr, nullptr);
      },
      ::testing::ExitedWithCode(1), "Bad piece: 9");
}

// A few entries of each grid, read as printed (rank 8 at the top).
TEST(PieceSquareTables, EntriesAsPrinted) {
  struct Case {
    const table_t& table;
    const char* name;
    const char* square;
    int value;
  };
  // The pawn entries listed for ranks 1 and 8 are 500, on squares where no pawn can stand. The two
  // corner tables differ in which corners are 0: a1 and h8 in king_bnb_position, a8 and h1 in
  // king_bnw_position.
  const Case cases[] = {
      {knight_position, "knight", "a1", -5},
      {knight_position, "knight", "d4", 5},
      {knight_position, "knight", "c6", 3},
      {knight_position, "knight", "b7", -4},
      {knight_position, "knight", "g3", -2},
      {bishop_position, "bishop", "a1", -3},
      {bishop_position, "bishop", "b2", 1},
      {bishop_position, "bishop", "e5", 2},
      {bishop_position, "bishop", "g7", 1},
      {bishop_position, "bishop", "h6", -1},
      {queen_position, "queen", "d1", 0},
      {queen_position, "queen", "e1", -1},
      {queen_position, "queen", "d8", 0},
      {queen_position, "queen", "e8", -1},
      {queen_position, "queen", "a5", -1},
      {queen_position, "queen", "a6", -3},
      {queen_position, "queen", "b7", -3},
      {white_pawn_position, "white pawn", "d2", -1},
      {white_pawn_position, "white pawn", "e3", 1},
      {white_pawn_position, "white pawn", "e4", 3},
      {white_pawn_position, "white pawn", "c5", 0},
      {white_pawn_position, "white pawn", "h6", 3},
      {white_pawn_position, "white pawn", "a7", 5},
      {white_pawn_position, "white pawn", "a1", 500},
      {white_pawn_position, "white pawn", "h8", 500},
      {black_pawn_position, "black pawn", "d7", -1},
      {black_pawn_position, "black pawn", "e6", 1},
      {black_pawn_position, "black pawn", "d5", 3},
      {black_pawn_position, "black pawn", "a3", 3},
      {black_pawn_position, "black pawn", "h2", 5},
      {black_pawn_position, "black pawn", "a8", 500},
      {king_position, "king", "a1", 16},
      {king_position, "king", "g1", 22},
      {king_position, "king", "h1", 15},
      {king_position, "king", "g2", 13},
      {king_position, "king", "b8", 20},
      {king_position, "king", "f6", 1},
      {king_position, "king", "d5", 0},
      {king_eg_position, "king eg", "a1", 0},
      {king_eg_position, "king eg", "d4", 10},
      {king_eg_position, "king eg", "b7", 3},
      {king_eg_position, "king eg", "c6", 6},
      {king_bnb_position, "king bnb", "a1", 0},
      {king_bnb_position, "king bnb", "h8", 0},
      {king_bnb_position, "king bnb", "h1", 7},
      {king_bnb_position, "king bnb", "a8", 7},
      {king_bnb_position, "king bnb", "c5", 8},
      {king_bnb_position, "king bnb", "f4", 8},
      {king_bnb_position, "king bnb", "g3", 6},
      {king_bnw_position, "king bnw", "a8", 0},
      {king_bnw_position, "king bnw", "h1", 0},
      {king_bnw_position, "king bnw", "a1", 7},
      {king_bnw_position, "king bnw", "h8", 7},
      {king_bnw_position, "king bnw", "d6", 8},
      {king_bnw_position, "king bnw", "f5", 8},
      {king_bnw_position, "king bnw", "g6", 6},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.table[static_cast<std::size_t>(sq(c.square))], c.value) << c.name << " " << c.square;
}

// One table serves both colours because it reads the same from either side.
TEST(PieceSquareTables, ColourSymmetry) {
  for (int r = 0; r < 8; ++r)
    for (int f = 0; f < 8; ++f) {
      const auto s = static_cast<std::size_t>(16 * r + f);
      const auto m = static_cast<std::size_t>(16 * (7 - r) + f);
      for (const table_t* t : {&knight_position, &bishop_position, &queen_position, &king_position, &king_eg_position})
        EXPECT_EQ((*t)[s], (*t)[m]) << "square " << s;
      EXPECT_EQ(white_pawn_position[s], black_pawn_position[m]) << "square " << s;
      // The two corner tables are mirror images of each other.
      EXPECT_EQ(king_bnb_position[s], king_bnw_position[m]) << "square " << s;
    }
}

TEST(Phase, ClassifiesTheRootMaterial) {
  struct Case {
    const char* fen;
    game_phase_tag phase;
    bool nullmove_after;
  };
  // One side's pieces are enough for a middlegame, as 1420 against king and pawn shows, and one
  // pawn on either side rules out PAWNLESS. Null move survives two rooks, 1000, but not a queen
  // alone, 920.
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", MIDDLEGAME, true},
      {"4k3/p7/8/8/8/8/P7/QR2K3 w - -", MIDDLEGAME, true},  // queen and rook, 1420
      {"r3k3/p7/8/8/8/8/P7/RBN1K3 w - -", ENDGAME, true},   // 1205 is not below 1000
      {"r3k3/8/8/8/8/8/8/R3K3 w - -", PAWNLESS, false},     // rook against rook
      {"4k3/p7/8/8/8/8/8/RR2K3 w - -", ENDGAME, true},      // two rooks, exactly 1000
      {"4k3/p7/8/8/8/8/8/Q3K3 w - -", ENDGAME, false},      // a queen alone
      {"4k3/8/8/8/8/8/8/4K3 w - -", PAWNLESS, false},
      {"4k3/8/8/8/4P3/8/8/4K3 b - -", ENDGAME, false},
  };
  for (const Case& c : cases) {
    // Set up anew for each row, because phase() changes the null-move option and a row that
    // switches it off would affect the next.
    eval_test::prepare_engine();
    eval_test::set_position(c.fen);
    phase();
    EXPECT_EQ(game_phase, c.phase) << c.fen;
    EXPECT_EQ((brd.gameopt.options & OPT_NULLMOVE) != 0, c.nullmove_after) << c.fen;
  }
}

TEST(Phase, NullMoveComesBackWhenTheMaterialDoes) {
  eval_test::prepare_engine();
  eval_test::set_position("4k3/p7/8/8/8/8/8/Q3K3 w - -");
  phase();
  EXPECT_EQ(brd.gameopt.options & OPT_NULLMOVE, 0);
  eval_test::set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  phase();
  EXPECT_EQ(game_phase, MIDDLEGAME);
  EXPECT_NE(brd.gameopt.options & OPT_NULLMOVE, 0);
}

TEST(Phase, NullMoveOffFromTheStartStaysOff) {
  eval_test::prepare_engine();
  // Cleared before the first phase(), so that it is taken as the user's choice and the middlegame
  // below does not set it.
  brd.gameopt.options &= ~OPT_NULLMOVE;
  eval_test::set_position("4k3/p7/8/8/8/8/8/Q3K3 w - -");
  phase();
  eval_test::set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  phase();
  EXPECT_EQ(game_phase, MIDDLEGAME);
  EXPECT_EQ(brd.gameopt.options & OPT_NULLMOVE, 0);
}

// Only the first call reads the option: switching it off later is not "the user's".
TEST(Phase, TheFirstCallDecidesWhatTheUserWanted) {
  eval_test::prepare_engine();
  eval_test::set_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  phase();
  brd.gameopt.options &= ~OPT_NULLMOVE;
  phase();
  EXPECT_NE(brd.gameopt.options & OPT_NULLMOVE, 0);
}

TEST(Phase, ReadsTheRootNotTheCurrentPly) {
  eval_test::prepare_engine();
  eval_test::set_position("4k3/p7/8/8/8/8/8/Q3K3 w - -");
  brd.move_flags[1] = brd.move_flags[0];
  // Ply 1 gets White's full initial set. Read from there, the position would be a middlegame; the
  // root with its lone queen is an endgame.
  brd.move_flags[1].w_material = 0x03201222U;
  brd.current_ply = 1;
  phase();
  brd.current_ply = 0;
  EXPECT_EQ(game_phase, ENDGAME);
}

}  // namespace
