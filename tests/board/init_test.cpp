// Position text: reading, writing, editing, and text that must be turned down.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "board/execute.h"
#include "board/hash.h"
#include "board/helpers.h"
#include "board/init.h"
#include "board/repeat.h"
#include "board/thread_state.h"
#include "board_fixture.h"
#include "log/logger.h"
#include "search/mstimer.h"
#include "search/thread_state.h"

namespace {

using namespace board_test;

// Reads the log from its start and returns the text from byte offset "from" on. Callers take
// log_size() before the step under test and pass it here afterwards, so lines already in the log
// cannot satisfy a search. The size check matters because substr throws when the offset lies past
// the end; a file that cannot be opened reads as empty text.
std::string log_tail(std::size_t from) {
  std::ifstream in(LOG_FILE_NAME);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return from < all.size() ? all.substr(from) : std::string();
}
// Measured through log_tail itself, so the offset counts the same characters that a later log_tail
// call skips.
std::size_t log_size() { return log_tail(0).size(); }

// A null text stands for the normal start position. The four Max values are 0, 16, 32 and 48 plus
// 8, the number of men in each group at the start.
TEST(SetUp, StartPosition) {
  init_engine();
  ASSERT_EQ(setup_board(nullptr), 1);
  EXPECT_EQ(brd.MaxWhitePiece, 8);
  EXPECT_EQ(brd.MaxWhitePawn, 24);
  EXPECT_EQ(brd.MaxBlackPiece, 40);
  EXPECT_EQ(brd.MaxBlackPawn, 56);
  // Four castling rights, one bit each: 15 is all of them set.
  EXPECT_EQ(brd.move_flags[0].castling_flags, 15);
  EXPECT_EQ(brd.move_flags[0].e_p_square, 0);
  EXPECT_EQ(brd.move_flags[0].reverse_cnt, 0);
  EXPECT_EQ(brd.turn, WHITE);
  EXPECT_EQ(computer_color, BLACK);
  // Squares are 16 * rank + file, both counted from 0: e1 is 0x04 and e8 is 7 * 16 + 4 = 0x74.
  EXPECT_EQ(brd.move_flags[0].white_king_square, 0x04);
  EXPECT_EQ(brd.move_flags[0].black_king_square, 0x74);
  // The terms occupy separate bits: 8 * 0x640000 is 0x3200000 and the others add up to 0x1222, so
  // nothing carries from one term into another.
  EXPECT_EQ(brd.move_flags[0].w_material, 8 * 0x640000U + 0x1000 + 2 * 0x100 + 2 * 0x10 + 2);
  EXPECT_STREQ(brd.gamestat.testpos_sol, "e4");
  EXPECT_STREQ(brd.gamestat.testpos_id, "start");
  EXPECT_STREQ(brd.gamestat.testpos_avoid, "none");
  // The position just set up is itself the first repetition entry, held on White's side because
  // White is to move.
  EXPECT_EQ(brd.repetition_head_w, 1U);
  EXPECT_EQ(board_ok(), "");
}

// The e.p. field is kept apart from the rest so that the test can set up the same position twice,
// once with "-" and once with the field, and compare the two.
struct ep_case_t {
  const char* position;  // board, side and castling fields
  const char* field;     // the e.p. field
  // 0 means no e.p. square. That value is free to use because 0x00 is a1, which can never be
  // passed over by a double step.
  int square;            // what the set-up keeps of it
  // Only a square on the wrong rank for the side to move is reported; a square on the right rank
  // that fails because of the men around it is dropped silently.
  const char* report;    // standard error
  std::uint64_t leaves1, leaves3;
};

// An e.p. square counts only where the enemy pawn just moved two squares past
// it: on rank 6 with White to move, on rank 3 with Black, the pawn in front of
// it and the square it passed and the one it came from empty. Any other is
// dropped as if the field were "-": no capture, and no e.p. key in the hash.
// Leaf counts as a referee engine gives them.
TEST(SetUp, EnPassantField) {
  init_engine();
  const ep_case_t cases[] = {
      {"4k3/8/8/3Pp3/8/8/8/4K3 w -", "e6", 0x54, "", 7, 276},
      {"4k3/8/8/8/3pP3/8/8/4K3 b -", "e3", 0x24, "", 7, 276},
      {"4k3/8/8/4Pp2/8/8/8/4K3 w -", "f6", 0x55, "", 7, 276},
      // The rank of the other side's double steps.
      {"4k3/8/8/8/8/8/3PpP2/4K3 w -", "e3", 0, "correcting invalid ep_sq: 0x24\n\n", 5, 150},
      {"4k3/3pPp2/8/8/8/8/8/4K3 b -", "e6", 0, "correcting invalid ep_sq: 0x54\n\n", 5, 150},
      {"4k3/8/8/8/8/8/8/4K3 w -", "e4", 0, "correcting invalid ep_sq: 0x34\n\n", 5, 170},
      // The square the pawn came from is taken.
      {"4k3/4p3/8/3Pp3/8/8/8/4K3 w -", "e6", 0, "", 6, 280},
      {"4k3/8/8/8/3pP3/8/4P3/4K3 b -", "e3", 0, "", 6, 280},
      // No pawn of the other side in front of it.
      {"4k3/8/8/3P4/8/8/8/4K3 w -", "e6", 0, "", 6, 218},
      {"4k3/8/8/8/3p4/8/8/4K3 b -", "e3", 0, "", 6, 218},
      {"4k3/8/8/3PP3/8/8/8/4K3 w -", "e6", 0, "", 7, 267},
      {"4k3/8/8/8/3pp3/8/8/4K3 b -", "e3", 0, "", 7, 267},
      {"4k3/8/8/3Pn3/8/8/8/4K3 w -", "e6", 0, "", 6, 524},
      // The square passed over is taken.
      {"4k3/8/4n3/3Pp3/8/8/8/4K3 w -", "e6", 0, "", 7, 649},
      {"4k3/8/8/8/3pP3/4N3/8/4K3 b -", "e3", 0, "", 7, 649},
      {"4k3/8/8/8/8/8/8/4K3 w -", "-", 0, "", 5, 170},
  };
  for (const auto& c : cases) {
    const std::string fen = std::string(c.position) + " " + c.field + " 0 1";
    // The same position without an e.p. square supplies the reference hash.
    ASSERT_TRUE(set_position(std::string(c.position) + " - 0 1")) << c.position;
    position_hash_t expected = brd.move_flags[0].hash;
    // For a kept square the reference must gain exactly the e.p. key. For a dropped one it stays
    // as it is, so a key left in the hash by mistake would show.
    if (c.square != 0) update_hash_epsq(expected, c.square);
    // Capturing starts after the reference set-up, so the text compared comes from the second one
    // alone.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(set_position(fen)) << fen;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << fen;
    EXPECT_EQ(brd.move_flags[0].e_p_square, c.square) << fen;
    EXPECT_EQ(brd.move_flags[0].hash, expected) << fen;
    // One ply shows whether the capture is generated. In the first row the king has 5 moves and
    // the d5 pawn a push and the e.p. capture, 7 in all; with another black pawn on e7 the capture
    // goes and 6 remain.
    EXPECT_EQ(perft(1, 0), c.leaves1) << fen;
    EXPECT_EQ(perft(3, 0), c.leaves3) << fen;
    // Run after the walks, so it also shows that making and undoing moves left the board
    // consistent.
    EXPECT_EQ(board_ok(), "") << fen;
  }
}

TEST(SetUp, OperandsAndMoveCounters) {
  init_engine();
  ASSERT_TRUE(set_position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -"));
  const position_hash_t four = brd.move_flags[0].hash;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(set_position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 5 40"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The counters are not part of the position's identity: the text with "5 40" must hash like the
  // one that ends after the e.p. field.
  EXPECT_EQ(brd.move_flags[0].hash, four);
  EXPECT_EQ(brd.move_flags[0].reverse_cnt, 5);

  // An operand runs up to its semicolon and is stored as written: two best moves stay in one
  // string, and the id keeps its quotes.
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/8/4K3 w - - bm Nf3 Nc3; am Qxb7; id \"pos 7\";"));
  EXPECT_STREQ(brd.gamestat.testpos_sol, "Nf3 Nc3");
  EXPECT_STREQ(brd.gamestat.testpos_avoid, "Qxb7");
  EXPECT_STREQ(brd.gamestat.testpos_id, "\"pos 7\"");
  // Unknown opcodes are skipped; an overlong id is cut to its field.
  ASSERT_TRUE(set_position("4k3/8/8/8/8/8/8/4K3 w - - c0 \"comment\"; id abcdefghijklmnopqrstuvwxyz0123456789;"));
  // The id has 36 characters, of which 31 are kept, followed by the terminating zero.
  EXPECT_STREQ(brd.gamestat.testpos_id, "abcdefghijklmnopqrstuvwxyz01234");
  // The "bm" of the position before must not linger: a text without one puts the solution back to
  // "none".
  EXPECT_STREQ(brd.gamestat.testpos_sol, "none");
}

// The half-move clock of a FEN is the count of reversible plies the game
// starts with; what stands in its place in an EPD line is no clock.
TEST(SetUp, HalfMoveClock) {
  // A clock counts only if its field is a plain number: "12x" and the "hmvc" opcode both give 0.
  // The full-move number may be missing, and opcodes may follow the two counters. The value
  // 123456789012 would not fit in 32 bits and comes out as 1000, while 150 passes unchanged.
  const struct {
    const char* text;
    int clock;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", 0},
      {"4k3/8/8/8/8/8/8/4K2R w K - 1 1", 1},
      {"4k3/8/8/8/8/8/8/4K2R w K - 99 120", 99},
      {"4k3/8/8/8/8/8/8/4K2R b K - 37", 37},
      {"4k3/8/8/8/8/8/8/4K2R w K - 150 200", 150},
      {"4k3/8/8/8/8/8/8/4K2R w K - 123456789012 1", 1000},
      {"4k3/8/8/8/8/8/8/4K2R w K -", 0},
      {"4k3/8/8/8/8/8/8/4K2R w K - bm Rh8; id \"clock\";", 0},
      {"4k3/8/8/8/8/8/8/4K2R w K - hmvc 12; fmvn 30;", 0},
      {"4k3/8/8/8/8/8/8/4K2R w K - 12x 30", 0},
      {"4k3/8/8/8/8/8/8/4K2R w K - 7 30 bm Rh8;", 7},
  };
  init_engine();
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(set_position(c.text)) << c.text;
    // Leaving out the counters, or having opcodes in their place, is normal input and brings no
    // warning.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.text;
    EXPECT_EQ(brd.move_flags[0].reverse_cnt, c.clock) << c.text;
    // The set-up position is all the game knows of: the only repetition entry.
    EXPECT_EQ(brd.repetition_head_w + brd.repetition_head_b, 1U) << c.text;
    std::string why;
    // A clock above 0 speaks of plies for which the game has no moves on record; the game check
    // must accept that.
    EXPECT_EQ(check_game(&why), 1) << c.text << ": " << why;
  }
}

// With the board field alone, the warning on standard error gives the number of fields read, 1,
// and the assumptions go to the log. Black's king and rook stand on e8 and h8, so the zero
// castling flags come from the missing field and not from a missing rook.
TEST(SetUp, MissingFieldsAreAssumed) {
  init_engine();
  const std::size_t before = log_size();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(set_position("4k2r/8/8/8/8/8/8/4K3"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: sscanf has wrong number of arguments (1)\n");
  const std::string log = log_tail(before);
  EXPECT_NE(log.find("Assuming no ep_sq.\n"), std::string::npos);
  EXPECT_NE(log.find("Assuming no castling rights.\n"), std::string::npos);
  EXPECT_NE(log.find("Assuming white to move.\n"), std::string::npos);
  EXPECT_EQ(brd.turn, WHITE);
  EXPECT_EQ(brd.move_flags[0].castling_flags, 0);
}

TEST(SetUp, CastlingRightsWithoutKingOrRookAreDropped) {
  init_engine();
  // White's rook on b1 loses the long right and Black's on g8 the short one, leaving one right per
  // side.
  ASSERT_TRUE(set_position("r3k1r1/8/8/8/8/8/8/1R2K2R w KQkq - 0 1"));
  EXPECT_EQ(brd.move_flags[0].castling_flags, WHITE_OO | BLACK_OOO);
  // The white king on f1 costs White both rights, although its rooks stand on a1 and h1.
  ASSERT_TRUE(set_position("r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1"));
  EXPECT_EQ(brd.move_flags[0].castling_flags, BLACK_OO | BLACK_OOO);
  testing::internal::CaptureStderr();
  // The unknown letter is reported and skipped, and reading goes on: "q" after it still counts.
  // Black's short right stays off although king and rook are in place, since no "k" was given.
  ASSERT_TRUE(set_position("r3k2r/8/8/8/8/8/8/R3K2R w KQxq - 0 1"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "castling flag - unexpected char:(x)\n");
  EXPECT_EQ(brd.move_flags[0].castling_flags, WHITE_OO | WHITE_OOO | BLACK_OOO);
}

// An unexpected character in the board field is announced on standard output, while the other
// rejections report on standard error. Both streams are compared in full, so an extra message
// fails the case too.
struct reject_case_t {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* text;
  const char* out;  // standard output
  const char* err;  // standard error
};

constexpr const char* not_eight_by_eight = "position rejected: the board is not eight ranks of eight squares\n";
constexpr const char* pawn_on_end_rank = "position rejected: a pawn on the first or last rank\n";

// Some rows also pin which check speaks first. The row of 26 kings is reported as a bad board
// shape, not as a wrong king count. Sixteen queens and a king are too many pieces, whereas eight
// queens, a king and eight pawns pass the separate limits and fail only on the total of 17.
const reject_case_t reject_cases[] = {
    {"bad_character", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1", "char: X unexpected\n", ""},
    {"digit_nine", "4k3/8/8/8/9/8/8/4K3 w - - 0 1", "char: 9 unexpected\n", ""},
    {"no_black_king", "8/8/8/8/8/8/8/4K3 w - - 0 1", "", "position rejected: each side needs exactly one king\n"},
    {"two_white_kings", "4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "", "position rejected: each side needs exactly one king\n"},
    {"side_not_to_move_in_check", "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "",
     "position rejected: the side not to move is in check\n"},
    {"nine_black_pawns", "4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", "", "position rejected: too many Black pawns\n"},
    {"seventeen_white_pieces", "4k3/8/8/QQQQQQQQ/QQQQQQQQ/8/8/4K3 w - - 0 1", "",
     "position rejected: too many White pieces\n"},
    {"seventeen_white_men", "4k3/8/8/8/QQQQQQQQ/PPPPPPPP/8/4K3 w - - 0 1", "",
     "position rejected: more than 16 men on one side\n"},
    {"rank_overflows", "4k3/8/8/8/8/8/8/4K3RRRR w - - 0 1", "", not_eight_by_eight},
    {"square_taken_twice", "kkkkkkkkkkkkkkkkkkkkkkkkkk/ w - - 0 1", "", not_eight_by_eight},
    // Every other board field that is not eight ranks of eight squares.
    {"rank_of_seven", "k6/6P1/8/8/8/8/8/6K1 w - -", "", not_eight_by_eight},
    {"last_rank_of_seven", "4k3/8/8/8/8/8/8/4K2 w - -", "", not_eight_by_eight},
    {"rank_of_nine", "4k4/8/8/8/8/8/8/4K3 w - -", "", not_eight_by_eight},
    {"rank_of_nine_pieces", "4k3/8/8/8/8/8/8/PPPPPPPPK w - -", "", not_eight_by_eight},
    {"three_ranks", "k7/8/K7 w - -", "", not_eight_by_eight},
    {"seven_ranks", "4k3/8/8/8/8/8/4K3 w - -", "", not_eight_by_eight},
    {"nine_ranks", "4k3/8/8/8/8/8/8/8/4K3 w - -", "", not_eight_by_eight},
    {"trailing_slash", "4k3/8/8/8/8/8/8/4K3/ w - -", "", not_eight_by_eight},
    {"empty_rank", "4k3//8/8/8/8/8/8/4K3 w - -", "", not_eight_by_eight},
    {"white_pawn_on_last_rank", "3Pk3/8/8/8/8/8/8/4K3 w - - 0 1", "", pawn_on_end_rank},
    {"white_pawn_on_first_rank", "4k3/8/8/8/8/8/8/4K2P w - - 0 1", "", pawn_on_end_rank},
    {"black_pawn_on_first_rank", "4k3/8/8/8/8/8/8/p3K3 b - - 0 1", "", pawn_on_end_rank},
    {"black_pawn_on_last_rank", "4k2p/8/8/8/8/8/8/4K3 b - - 0 1", "", pawn_on_end_rank},
    {"castling_field_too_long", "4k3/8/8/8/8/8/8/4K3 w KQkqKQ - 0 1", "",
     "position rejected: castling field too long\n"},
    {"en_passant_field_too_long", "4k3/8/8/8/8/8/8/4K3 w - e3e 0 1", "",
     "position rejected: en passant field too long\n"},
    {"empty", "   ", "", "warning: sscanf has wrong number of arguments (0)\nsetup_from_epd - empty string?    \n\n"},
};

// Names the case in failure messages instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const reject_case_t& c, std::ostream* os) { *os << c.name; }

// Runs the test once per row, so a failure names its case and the remaining rows still run.
class Rejected : public ::testing::TestWithParam<reject_case_t> {};

// Bad text is reported and changes nothing: position, game record and clock stay.
TEST_P(Rejected, PreviousStateUntouched) {
  const reject_case_t& c = GetParam();
  init_engine();
  // The state is made unlike a fresh set-up on purpose: castling rights, an e.p. square, a played
  // move (the rook from a1 to b1) and odd clock values. A rejection that had already cleared or
  // overwritten part of it would be noticed.
  ASSERT_TRUE(set_position("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1"));
  move_t m{make_from_to(0x00, 0x01), 0, 0, 0};
  ASSERT_EQ(make_root_move(the_game, m), 1);
  srch->game_time.time_per_move = 55;
  srch->game_time.left = 1234;
  const snapshot_t board = take_snapshot();
  const move_flag_t flags = brd.move_flags[0];
  const unsigned side = brd.turn;
  // Both captures begin after the preparation, so they hold only what the rejected text causes.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(set_position(c.text), false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
  EXPECT_EQ(take_snapshot(), board);
  // Compared as raw bytes, so a field added to the struct later is covered without a change here.
  EXPECT_EQ(std::memcmp(&flags, &brd.move_flags[0], sizeof flags), 0);
  EXPECT_EQ(brd.turn, side);
  // The move played before the rejection is still on the game's record.
  EXPECT_EQ(the_game->current_move, 1U);
  EXPECT_EQ(srch->game_time.left, 1234);
  EXPECT_EQ(srch->game_time.time_per_move, 55);
  EXPECT_EQ(board_ok(), "");
}

INSTANTIATE_TEST_SUITE_P(Board, Rejected, ::testing::ValuesIn(reject_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SetUp, NextPositionFromFile) {
  init_engine();
  // mkstemp overwrites the X's with the name it picks, so this must be a writable array and not a
  // pointer to a literal.
  char path[] = "/tmp/board_positions_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Two usable lines among four to pass over: a comment, a line that is too short, a board with
  // two white kings and one with three ranks.
  const std::string text =
      "# comment line that is long enough\n"
      "short\n"
      "4k3/8/8/8/8/8/8/4K3 w - - id first;\n"
      "4k3/8/8/8/8/8/8/4KK2 w - - id bad;\n"
      "k7/8/K7 w - - id three ranks;\n"
      "4k3/8/8/8/8/8/8/3QK3 b - - id second;\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // The reader takes a stdio stream, so the descriptor is closed and the file is opened again by
  // name.
  close(fd);
  std::FILE* f = std::fopen(path, "r");
  ASSERT_NE(f, nullptr);
  const std::size_t before = log_size();
  testing::internal::CaptureStderr();
  ASSERT_EQ(get_next_position_from_file(f), 1);
  EXPECT_STREQ(brd.gamestat.testpos_id, "first");
  // One call moves past both bad positions and stops at the next good one, so a caller gets 0 only
  // at the end of the file.
  ASSERT_EQ(get_next_position_from_file(f), 1);
  EXPECT_STREQ(brd.gamestat.testpos_id, "second");
  EXPECT_EQ(brd.turn, BLACK);
  EXPECT_EQ(get_next_position_from_file(f), 0);
  // A bad position gives two messages, the reason and then the skip. The comment and the short
  // line leave nothing on standard error.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "position rejected: each side needs exactly one king\nskipping a test position that cannot be set up\n"
            "position rejected: the board is not eight ranks of eight squares\n"
            "skipping a test position that cannot be set up\n");
  // The length counts the line end: "short" and its newline make 6. This note goes to the log.
  EXPECT_NE(log_tail(before).find("init:validate_epd_buf:skipped buffer with length 6."), std::string::npos);
  std::fclose(f);
  std::remove(path);
}

}  // namespace
