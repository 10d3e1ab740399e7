// The training-position record: a position packed and unpacked again is the
// same position, and the header and the score's range hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/init.h"
#include "interface/main.h"
#include "learn/position_record.h"

namespace {

// setup_board gets a writable copy of the text, closed by hand with a zero byte because a vector
// adds none. Only a return of exactly 1 counts as success.
bool set_position(const std::string& fen) {
  std::vector<char> buf(fen.begin(), fen.end());
  buf.push_back('\0');
  return setup_board(buf.data()) == 1;
}

// The full-move number: the last field of a FEN text.
unsigned fullmove_of(const std::string& fen) { return static_cast<unsigned>(std::stoul(fen.substr(fen.rfind(' ')))); }

TEST(PositionRecord, PackedPositionReadsBackAsTheSameFen) {
  ASSERT_EQ(reset_engine_state(), 0);
  // Between them the cases cover an en passant square for either side, partial castling rights
  // (Kq), and counters up to 99 and 300; 300 does not fit in eight bits.
  const char* const cases[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 17 40",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "8/8/8/8/8/8/8/K6k b - - 99 300",
      "4k3/1P6/8/8/8/8/6p1/4K3 w - - 3 61",
  };
  for (const char* fen : cases) {
    SCOPED_TRACE(fen);
    ASSERT_TRUE(set_position(fen));
    position_fields f = fields_of_board();
    // These three fields are set by hand, so the round trip does not depend on what
    // fields_of_board puts in them.
    f.fullmove = fullmove_of(fen);
    f.score = -123;
    f.result = 2;
    position_record r{};
    ASSERT_TRUE(pack_position(f, r));
    const position_fields back = unpack_position(r);
    EXPECT_EQ(fields_to_fen(back), fen);
    EXPECT_EQ(back.score, -123);
    EXPECT_EQ(back.result, 2U);
  }
}

TEST(PositionRecord, ScoresAndClocksOutsideTheFieldsAreClamped) {
  struct score_case {
    int given, read;
  };
  // Out-of-range scores must stop at the 16-bit limits, not wrap: 40000 cut to 16 bits would read
  // back as -25536. The -1 case shows that the sign survives.
  const score_case cases[] = {{0, 0}, {32767, 32767}, {-32768, -32768}, {40000, 32767}, {-40000, -32768}, {-1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    position_fields f;
    f.score = c.given;
    // The clock reads back as 255; keeping only the low eight bits of 300 would give 44.
    f.halfmove = 300;
    position_record r{};
    ASSERT_TRUE(pack_position(f, r));
    EXPECT_EQ(unpack_position(r).score, c.read);
    EXPECT_EQ(unpack_position(r).halfmove, 255U);
  }
}

TEST(PositionRecord, MoreThanThirtyTwoMenDoNotPack) {
  position_fields f;
  // One man more than the limit of 32, on squares 0 to 32.
  for (int s = 0; s < 33; ++s) f.man[static_cast<std::size_t>(s)] = 6;
  position_record r{};
  EXPECT_FALSE(pack_position(f, r));
}

TEST(PositionRecord, HeaderNamesTheVersionAndRecordSize) {
  auto h = position_file_header();
  EXPECT_TRUE(position_header_ok(h.data()));
  // Flipping a bit changes the byte whatever the current version is.
  h[8] ^= 1;  // another version
  EXPECT_FALSE(position_header_ok(h.data()));
}

}  // namespace
