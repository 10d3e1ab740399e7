// What the board hands to its hooks: the notes it does not print itself, and
// the one call per set-up that lets the owner of the search state clear it.
#include "board/hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_fixture.h"
#include "interface/board_notes.h"

namespace {

using namespace board_test;

std::vector<std::string> heard;

void record_note(board_note what, char detail) {
  heard.push_back(what == board_note::unexpected_fen_char ? std::string("fen char ") + detail : "special move");
}
void record_reset() { heard.emplace_back("reset"); }

// Records what the board hands over, and puts the front end's handlers back after.
class BoardHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    init_engine();
    heard.clear();
    board_hooks_t hooks;
    hooks.note = record_note;
    hooks.position_reset = record_reset;
    install_board_hooks(hooks);
  }
  void TearDown() override { install_front_end_board_hooks(); }
};

TEST_F(BoardHooks, SetUpResetsOnceAndNotesABadCharacterWithoutPrinting) {
  struct {
    const char* text;
    std::vector<std::string> heard;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", {"reset"}},
      {"4k3/8/8/8/8/8/8/4K2X w - - 0 1", {"fen char X"}},
      {"4k3/8/8/8/8/8/8/4KK2 w - - 0 1", {}},
  };
  for (const auto& c : cases) {
    heard.clear();
    testing::internal::CaptureStdout();
    set_position(c.text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.text;
    EXPECT_EQ(heard, c.heard) << c.text;
  }
}

TEST_F(BoardHooks, WithoutHandlersTheBoardIsSilent) {
  install_board_hooks(board_hooks_t{});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(set_position("4k3/8/8/8/8/8/8/4K2X w - - 0 1"));
  EXPECT_TRUE(set_position("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
