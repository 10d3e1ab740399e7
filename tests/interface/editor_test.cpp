// The console's board editor and the FEN text it writes.
#include "interface/editor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "../board/board_fixture.h"
#include "board/init.h"

namespace {

using namespace board_test;

TEST(FenWriter, EmptyBoardAndPieces) {
  std::uint8_t image[128] = {};
  char fen[FEN_BUF_SIZE];
  testing::internal::CaptureStdout();
  board128_2_fen(image, fen, WHITE, 0, 0, 0, 0);
  EXPECT_STREQ(fen, "8/8/8/8/8/8/8/8 w - - 0 0 ");
  // Squares are indexed by 16 * rank + file, both from 0, so 0x04 is e1, 0x74 e8 and 0x33 d4, and
  // 0x24 below is the en passant square e3. Bit 0x20 makes a piece black, which the FEN writes in
  // lower case.
  image[0x04] = KING;
  image[0x74] = KING | 0x20;
  image[0x77] = ROOK | 0x20;
  image[0x33] = PAWN;
  image[0x10] = 7;  // no piece has this code
  board128_2_fen(image, fen, BLACK, BLACK_OO, 0x24, 0, 0);
  EXPECT_STREQ(fen, "4k2r/8/8/8/3P4/8/?7/4K3 b k e3 0 0 ");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "tmp: 8/8/8/8/8/8/8/8 w - - 0 0 \ntmp: 4k2r/8/8/8/3P4/8/?7/4K3 b k e3 0 0 \n");
}

// Runs edit_board with input as standard input; returns its result and the FEN.
int edit_with(const std::string& input, std::string& fen, std::string& out) {
  char path[] = "/tmp/board_edit_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // The write left the offset at the end of the file, and the descriptor duplicated onto 0 shares
  // that offset.
  lseek(fd, 0, SEEK_SET);
  std::fflush(stdin);
  const int saved = dup(0);
  dup2(fd, 0);
  close(fd);
  // An end of input met by an earlier call could otherwise stay flagged on stdin.
  clearerr(stdin);
  // The marker shows whether edit_board wrote a position.
  char buf[FEN_BUF_SIZE] = "untouched";
  testing::internal::CaptureStdout();
  const int r = edit_board(buf);
  out = testing::internal::GetCapturedStdout();
  dup2(saved, 0);
  close(saved);
  clearerr(stdin);
  std::remove(path);
  fen = buf;
  return r;
}

TEST(EditMode, BuildsAPositionAndGivesUpOnBadInput) {
  init_engine();
  ASSERT_TRUE(setup_board(nullptr));
  std::string fen, out;
  // "black" changes the colour of the pieces that follow, not the side to move, which stays w. The
  // K right comes with the king on e1 and the rook on h1.
  EXPECT_EQ(edit_with("Ke1\nRh1\nblack\nKe8\n.\n", fen, out), 1);
  EXPECT_EQ(fen, "4k3/8/8/8/8/8/8/4K2R w K - 0 0 ");
  EXPECT_EQ(out, "edit mode: Nc3 , c (change side), . (end editing) are valid cmds\ntmp: " + fen + "\n");
  EXPECT_EQ(edit_with("Ke1\n1\nc\nqd8\nXe2\n", fen, out), 0);
  EXPECT_EQ(fen, "untouched");
  // The two messages stand next to each other, so c and qd8 between them were taken without a
  // word.
  EXPECT_NE(out.find("ignoring: 1\nunrecognized: X, returning.\n"), std::string::npos);
  EXPECT_EQ(edit_with("Kz9\n", fen, out), 0);
  EXPECT_NE(out.find("unexpected: inbuf[1]: z inbuf[2]: 9\n"), std::string::npos);
  // End of input ends the editor without a position.
  EXPECT_EQ(edit_with("Ke1\n", fen, out), 0);
  EXPECT_EQ(fen, "untouched");
}

}  // namespace
