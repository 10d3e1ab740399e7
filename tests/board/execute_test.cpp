// Making and unmaking moves, root moves, take-backs and the game record.
#include <gtest/gtest.h>

#include <fstream>

#include "board/execute.h"
#include "board/movegen.h"
#include "board/repeat.h"
#include "board/thread_state.h"
#include "board_fixture.h"
#include "log/logger.h"

namespace {

using namespace board_test;

// Every kind of move: e.p., both castlings for both sides, promotions with and
// without capture, captures of rooks on their corners, checks and pins.
const char* const round_trip_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQkq d6 0 1",
    "r3k2r/1P4P1/8/8/3Pp3/8/1p4p1/R3K2R b KQkq d3 0 1",
};

// Makes and unmakes every generated move, also one ply deeper, checking the
// board and the new record after each step.
void round_trip(int depth, int index, const std::string& path) {
  // The moves go into move_array from index on and end is the first free slot, so passing end to
  // the nested call puts the child's list behind this one, and the loop still finds its own moves
  // after the return.
  const int end = generate_moves(brd.turn, index);
  for (int i = index; i < end; ++i) {
    const move_t m = brd.move_array[static_cast<std::size_t>(i)];
    const snapshot_t before = take_snapshot();
    const std::string here = path + " " + move_text(m);
    // A nonzero answer means the move was legal. Neither make_move nor undo_move is relied on for
    // the ply and the side to move, so the walk switches both by hand and puts them back before
    // the undo.
    if (make_move(m, brd.current_ply)) {
      ++brd.current_ply;
      brd.turn = opponent(brd.turn);
      ASSERT_EQ(board_ok(), "") << here;
      if (depth > 1) round_trip(depth - 1, end, here);
      --brd.current_ply;
      brd.turn = opponent(brd.turn);
    }
    // Runs for refused moves too: make_move may answer 0 with the move already on the board, and
    // the comparison below demands the old position in both cases.
    undo_move(m, brd.current_ply);
    // The snapshot covers squares, piece list and the four counters, but not move_flags, so a
    // wrong hash or castling right has to be caught by board_ok above.
    ASSERT_EQ(take_snapshot(), before) << "undo of" << here;
  }
  clear_move_list(index, end);
}

TEST(MakeUndo, EveryMoveRestoresTheBoardAndKeepsTheRecordTrue) {
  init_engine();
  for (const char* fen : round_trip_positions) {
    ASSERT_TRUE(set_position(fen)) << fen;
    ASSERT_EQ(board_ok(), "") << fen;
    // Depth 2 makes every move of the position and every reply to each legal one, with the replies
    // starting from a real child position.
    round_trip(2, 0, fen);
  }
}

// Finds the generated move with this coordinate text.
move_t generated(const char* text) {
  const int end = generate_moves(brd.turn, 0);
  // A zeroed move is the answer when no text matches, which callers can recognise by from_to being
  // 0. Moves that would leave the king in check are found as well, because generation does not
  // filter them out.
  move_t found{};
  for (int i = 0; i < end; ++i)
    if (move_text(brd.move_array[static_cast<std::size_t>(i)]) == text)
      found = brd.move_array[static_cast<std::size_t>(i)];
  // The list is wiped before returning, so the result has to be a copy and not a reference into
  // move_array.
  clear_move_list(0, end);
  return found;
}

// One position and one move in it. The name becomes part of the test's name, so it must be unique
// and made of letters, digits and underscores.
struct legality_case_t {
  const char* name;
  const char* fen;
  const char* move;
  // Compared directly with make_move's return value, so it must be exactly 1 or 0.
  int legal;
};

// Castling is refused when the king starts on, crosses or lands on an attacked square. On the long
// side that means e1, d1 and c1, while an attack on b1, which only the rook crosses, does no harm.
// In the en passant case both pawns leave the fifth rank at once, opening the line from the rook
// on h5 to the king on a5.
const legality_case_t legality_cases[] = {
    {"pinned_piece", "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", 0},
    {"pinned_piece_along_the_pin", "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", 1},
    {"king_into_check", "4k3/3r4/8/8/8/8/8/4K3 w - - 0 1", "e1d1", 0},
    {"ignoring_check", "4k3/4r3/8/8/8/8/8/R3K3 w - - 0 1", "a1a2", 0},
    {"not_answering_check", "4k3/4r3/8/8/8/8/8/3RK3 w - - 0 1", "d1d2", 0},
    {"blocking_check", "4k3/4r3/8/8/8/3B4/8/4K3 w - - 0 1", "d3e2", 1},
    {"capturing_the_checker", "4k3/8/8/8/8/8/4r3/R3K3 w - - 0 1", "e1e2", 1},
    {"en_passant_exposing_the_king", "8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "b5c6", 0},
    {"castle_out_of_check", "4k3/4r3/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0},
    {"castle_through_f1", "4k3/5r2/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0},
    {"castle_onto_g1", "4k3/6r1/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0},
    {"castle_through_d1", "4k3/3r4/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 0},
    {"castle_onto_c1", "4k3/2r5/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 0},
    {"castle_with_b1_attacked", "4k3/1r6/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 1},
    {"black_castle_through_f8", "r3k2r/8/8/8/8/8/8/4KR2 b kq - 0 1", "e8g8", 0},
    {"black_castle_with_b8_attacked", "r3k2r/8/8/8/8/8/8/1R2K3 b kq - 0 1", "e8c8", 1},
};

// Names the case in failure messages instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const legality_case_t& c, std::ostream* os) { *os << c.name; }

// Carries only the parameter; each case sets up the engine and the position in the test body.
class Legality : public ::testing::TestWithParam<legality_case_t> {};

TEST_P(Legality, MakeAnswersAndUndoRestores) {
  const legality_case_t& c = GetParam();
  init_engine();
  ASSERT_TRUE(set_position(c.fen));
  const snapshot_t before = take_snapshot();
  const move_t m = generated(c.move);
  // Without this check a mistyped move would come back zeroed and be passed to make_move as if it
  // were real.
  ASSERT_NE(m.from_to, 0) << c.move << " not generated";
  EXPECT_EQ(make_move(m, 0), c.legal);
  undo_move(m, 0);
  EXPECT_EQ(take_snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Board, Legality, ::testing::ValuesIn(legality_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// count_legal_moves against making and unmaking each move, at every node of a
// three-ply walk; the board must come back as it was.
void compare_legal_counts(int depth, int index, const std::string& fen, int& nodes) {
  // The reference count is the sum of make_move's 0 or 1 answers. Turn and ply stay as they are
  // here, since nothing is looked at between making and unmaking.
  const int end = generate_moves(brd.turn, index);
  int made = 0;
  for (int i = index; i < end; ++i) {
    const move_t m = brd.move_array[static_cast<std::size_t>(i)];
    made += make_move(m, brd.current_ply);
    undo_move(m, brd.current_ply);
  }
  // Taken after the reference loop, so a difference found below can come only from
  // count_legal_moves.
  const snapshot_t before = take_snapshot();
  EXPECT_EQ(count_legal_moves(index, end, brd.current_ply), made) << fen << " at ply " << brd.current_ply;
  EXPECT_TRUE(take_snapshot() == before) << fen;
  ++nodes;
  if (depth > 1) {
    for (int i = index; i < end; ++i) {
      const move_t m = brd.move_array[static_cast<std::size_t>(i)];
      if (make_move(m, brd.current_ply)) {
        ++brd.current_ply;
        brd.turn = opponent(brd.turn);
        // With a starting depth of 3 the counts are compared at plies 0, 1 and 2. Only legal moves
        // are followed.
        compare_legal_counts(depth - 1, end, fen, nodes);
        --brd.current_ply;
        brd.turn = opponent(brd.turn);
      }
      undo_move(m, brd.current_ply);
    }
  }
  clear_move_list(index, end);
}

TEST(CountLegalMoves, AgreesWithMakeMoveEverywhere) {
  init_engine();
  std::vector<std::string> fens(std::begin(round_trip_positions), std::end(round_trip_positions));
  // A missing file yields no cases, so the test still runs on the built-in positions alone.
  for (const char* name : {"perftsuite.epd", "special.epd", "double-check.epd"})
    for (const auto& c : read_perft_file(shared_perft(name))) fens.push_back(c.fen);
  int nodes = 0;
  for (const std::string& fen : fens) {
    ASSERT_TRUE(set_position(fen)) << fen;
    compare_legal_counts(3, 0, fen, nodes);
    ASSERT_EQ(board_ok(), "") << fen;
  }
  EXPECT_GT(nodes, 0);
}

// guess_child_key against the signature make_move leaves, at every node of a
// two-ply walk: it must be exact for the moves it claims to know.
void compare_key_guesses(int depth, int index, int& exact) {
  const int end = generate_moves(brd.turn, index);
  for (int i = index; i < end; ++i) {
    const move_t m = brd.move_array[static_cast<std::size_t>(i)];
    // The guess must be taken before the move is made, because it is worked out from the parent
    // position.
    const std::uint32_t guess = guess_child_key(m, brd.current_ply);
    const int rights = brd.move_flags[brd.current_ply].castling_flags;
    if (make_move(m, brd.current_ply)) {
      // En passant, castling and promotion carry another special value and are left out, as are
      // moves that change the castling rights. They are still followed in the recursion, so their
      // children get tested.
      const bool plain = m.special == 0 || m.special == SPECIAL_DOUBLE_PUSH;
      if (plain && brd.move_flags[brd.current_ply + 1].castling_flags == rights) {
        EXPECT_EQ(guess, brd.move_flags[brd.current_ply + 1].hash.part_one)
            << move_text(m) << " at ply " << brd.current_ply;
        ++exact;
      }
      ++brd.current_ply;
      brd.turn = opponent(brd.turn);
      if (depth > 1) compare_key_guesses(depth - 1, end, exact);
      --brd.current_ply;
      brd.turn = opponent(brd.turn);
    }
    undo_move(m, brd.current_ply);
  }
  clear_move_list(index, end);
}

TEST(GuessChildKey, ExactForPlainMovesThatKeepTheCastlingRights) {
  init_engine();
  int exact = 0;
  for (const char* fen : round_trip_positions) {
    ASSERT_TRUE(set_position(fen)) << fen;
    compare_key_guesses(2, 0, exact);
  }
  // Guards against the filter above skipping nearly everything, which would let the test pass
  // without comparing much.
  EXPECT_GT(exact, 1000);
}

TEST(MakeUndo, CastlingRightsAndReversibleCount) {
  init_engine();
  ASSERT_TRUE(set_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  brd.move_flags[0].reverse_cnt = 7;  // as if reversible moves had been played
  // A White rook taking the rook on h8 removes Black's short right and resets the count.
  const move_t take = generated("h1h8");
  ASSERT_EQ(make_move(take, 0), 1);
  // The rook's departure from h1 also costs White its own short right, so only the two long rights
  // remain.
  EXPECT_EQ(brd.move_flags[1].castling_flags, WHITE_OOO | BLACK_OOO);
  EXPECT_EQ(brd.move_flags[1].reverse_cnt, 0);
  undo_move(take, 0);
  // Moving the king from e1 loses both White rights.
  const move_t king = generated("e1e2");
  ASSERT_EQ(make_move(king, 0), 1);
  EXPECT_EQ(brd.move_flags[1].castling_flags, BLACK_OO | BLACK_OOO);
  // Nothing was captured and no pawn moved, yet the count restarts, because losing a castling
  // right cannot be reversed.
  EXPECT_EQ(brd.move_flags[1].reverse_cnt, 0);
  undo_move(king, 0);
  // The rook leaving h1 costs the short right; a move elsewhere costs nothing.
  brd.move_flags[1] = brd.move_flags[0];
  // The call edits the flags of the ply after the one given, which is why entry 1 is first filled
  // from entry 0. Squares are 16 * rank + file, so 0x07 to 0x06 is h1 to g1; the result 1 reports
  // that a right was lost.
  EXPECT_EQ(adjust_castling_flags(0, 0x07, 0x06, WHITE_OO | WHITE_OOO), 1);
  EXPECT_EQ(brd.move_flags[1].castling_flags, WHITE_OOO | BLACK_OO | BLACK_OOO);
  EXPECT_EQ(adjust_castling_flags(0, 0x02, 0x03, WHITE_OO), 0);
  // A rook move once the rights are gone counts as reversible.
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"));
  brd.move_flags[0].reverse_cnt = 7;
  const move_t quiet = generated("a1b1");
  ASSERT_EQ(make_move(quiet, 0), 1);
  // The count goes from 7 to 8; starting from 7 makes a plain step distinguishable from a reset.
  EXPECT_EQ(brd.move_flags[1].reverse_cnt, 8);
  undo_move(quiet, 0);
}

TEST(MakeUndo, NullMovePassesTheTurn) {
  init_engine();
  ASSERT_TRUE(set_position("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"));
  make_null_move(0);
  // The right to capture on e3 lasts for one move only, so passing must clear it, although the
  // pawn on d4 could have used it.
  EXPECT_EQ(brd.move_flags[1].e_p_square, 0);
  EXPECT_EQ(brd.move_flags[1].reverse_cnt, 1);
  brd.turn = WHITE;
  brd.current_ply = 1;
  EXPECT_EQ(board_ok(), "");
}

TEST(VerifyMove, CompletesTypedMoves) {
  init_engine();
  ASSERT_TRUE(set_position("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"));
  // 0x61 is b7 and 0x71 is b8. verify_move fills in the missing fields of the move it is given,
  // choosing a queen when no piece is named; the promotion piece sits above the low eight bits of
  // cap_pro.
  move_t m{make_from_to(0x61, 0x71), 0, 0, 0};  // b7b8 without a piece
  ASSERT_EQ(verify_move(m, 0, brd.turn), 1);
  EXPECT_EQ(m.special, SPECIAL_PROMOTION);
  EXPECT_EQ(m.cap_pro, QUEEN << 8);
  move_t knight{make_from_to(0x61, 0x71), SPECIAL_PROMOTION, KNIGHT << 8, 0};
  ASSERT_EQ(verify_move(knight, 0, brd.turn), 1);
  EXPECT_EQ(knight.cap_pro, KNIGHT << 8);
  // e1 to e3 is no king move at all, whereas into_check below is a proper king step, refused
  // because the rook on d2 covers e2.
  move_t wrong{make_from_to(0x04, 0x24), 0, 0, 0};
  EXPECT_EQ(verify_move(wrong, 0, brd.turn), 0);
  move_t into_check{make_from_to(0x04, 0x14), 0, 0, 0};
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/3r4/4K3 w - - 0 1"));
  EXPECT_EQ(verify_move(into_check, 0, brd.turn), 0);
  // The scratch list is cleared again.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(brd.move_array[static_cast<std::size_t>(i)].from_to, 0);
}

// Reads exactly four characters and ignores a promotion letter. For "e2e4" the squares are 4 + 16
// * 1 = 0x14 and 4 + 16 * 3 = 0x34. The other fields stay 0 and are completed when the move is
// played.
move_t coordinate(const char* t) {
  return move_t{make_from_to((t[0] - 'a') + 16 * (t[1] - '1'), (t[2] - 'a') + 16 * (t[3] - '1')), 0, 0, 0};
}

TEST(RootMoves, PlayTakeBackAndRepetitionLists) {
  init_engine();
  ASSERT_TRUE(setup_board(nullptr));
  const position_hash_t start = brd.move_flags[0].hash;
  for (const char* t : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
    move_t m = coordinate(t);
    ASSERT_EQ(make_root_move(the_game, m), 1) << t;
    ASSERT_EQ(board_ok(), "") << t;
  }
  EXPECT_EQ(brd.move_flags[0].hash, start);
  EXPECT_EQ(the_game->current_move, 4U);
  EXPECT_EQ(brd.repetition_head_w, 3U);  // start, after 2 and after 4 plies
  // An entry stores the count after its own move, so the fourth entry holds 4.
  EXPECT_EQ(the_game->history[3].reversible, 4);
  move_t illegal = coordinate("e2e5");
  EXPECT_EQ(make_root_move(the_game, illegal), 0);
  EXPECT_EQ(the_game->current_move, 4U);

  // A capture empties the lists; taking it back rebuilds them from the record.
  for (const char* t : {"e2e4", "d7d5", "e4d5"}) {
    move_t m = coordinate(t);
    ASSERT_EQ(make_root_move(the_game, m), 1) << t;
  }
  // After the capture Black is to move, so the only position that can still recur belongs to
  // Black's list.
  EXPECT_EQ(brd.repetition_head_w, 0U);
  EXPECT_EQ(brd.repetition_head_b, 1U);
  EXPECT_EQ(brd.repetition_list_b[0], brd.move_flags[0].hash);
  ASSERT_EQ(unmake_root_move(the_game), 1);
  EXPECT_EQ(board_ok(), "");
  EXPECT_EQ(brd.turn, WHITE);
  // The position after d7d5 stands alone in the rebuilt list, because that pawn move was itself
  // irreversible.
  EXPECT_EQ(brd.repetition_head_w, 1U);
  EXPECT_EQ(brd.repetition_list_w[0], brd.move_flags[0].hash);
  EXPECT_EQ(brd.repetition_head_b, 0U);

  while (the_game->current_move > 0) ASSERT_EQ(unmake_root_move(the_game), 1);
  EXPECT_EQ(brd.move_flags[0].hash, start);
  EXPECT_EQ(board_ok(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(unmake_root_move(the_game), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't go back further!\n");
}

std::string log_text() {
  std::ifstream in(LOG_FILE_NAME);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RootMoves, GameRecordGrowsInStepsOfEighty) {
  init_engine();
  ASSERT_TRUE(setup_board(nullptr));
  // The log may already hold this message from earlier, so the search below starts where the file
  // ends now.
  const std::size_t log_before = log_text().size();
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int i = 0; i < 79; ++i) {
    move_t m = coordinate(cycle[i % 4]);
    ASSERT_EQ(make_root_move(the_game, m), 1);
  }
  EXPECT_EQ(the_game->size, 80U);
  move_t m = coordinate(cycle[79 % 4]);
  ASSERT_EQ(make_root_move(the_game, m), 1);
  // The record grows as soon as the 80th move fills it, not when the 81st arrives, so a free entry
  // is ready for the next move.
  EXPECT_EQ(the_game->size, 160U);
  EXPECT_EQ(the_game->history.size(), 160U);
  EXPECT_NE(log_text().find("extending the_game\n", log_before), std::string::npos);
  // The lists never run past their end, however long the reversible run.
  for (int i = 80; i < 400; ++i) {
    move_t n = coordinate(cycle[i % 4]);
    ASSERT_EQ(make_root_move(the_game, n), 1);
  }
  EXPECT_LE(brd.repetition_head_w, static_cast<std::size_t>(REPETITION_LIST_SIZE));
  EXPECT_EQ(brd.repetition_list_w[brd.repetition_head_w - 1], brd.move_flags[0].hash);
  // The stored count keeps only eight bits, so 400 reversible plies read as 400 - 256 = 144.
  EXPECT_EQ(the_game->history[399].reversible, 400 & 0xFF);
  // Each filling adds 80 entries; the 400th move fills the record once more and takes it from 400
  // to 480.
  EXPECT_EQ(the_game->size, 480U);
}

TEST(RootMoves, RecordThatCouldNotGrowIsGrownBeforeTheNextMove) {
  init_engine();
  ASSERT_TRUE(setup_board(nullptr));
  // As after a failed growth: every entry is in use.
  the_game->current_move = the_game->size;
  move_t m = coordinate("e2e4");
  ASSERT_EQ(make_root_move(the_game, m), 1);
  EXPECT_EQ(the_game->size, 160U);
  // The record first grows from 80 to 160, then the move lands in entry 80 and the counter
  // advances to 81.
  EXPECT_EQ(the_game->current_move, 81U);
  EXPECT_EQ(the_game->history[80].m.from_to, m.from_to);
  EXPECT_EQ(the_game->history[80].m.special, SPECIAL_DOUBLE_PUSH);
}

}  // namespace
