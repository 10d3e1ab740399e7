// Shared set-up for the evaluation tests: default options, keys and tables once
// per process, and a position from FEN text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/data.h"
#include "board/hash.h"
#include "board/init.h"
#include "eval/tables.h"
#include "search/transref.h"

namespace eval_test {

inline void prepare_engine() {
  static bool keys_drawn = false;
  if (!keys_drawn) {
    init_hash();
    keys_drawn = true;
  }
  reset_gameoptions();
  if (ttable == nullptr) {
    ASSERT_EQ(init_transref_table(14), 0);
  }
  if (ptable == nullptr) {
    ASSERT_EQ(init_pawn_table(0), 0);
  }
  reset_phase_for_test();
  game_phase = MIDDLEGAME;
}

// Sets the position up the way the engine does; the text is cut up in place, so copy it.
inline void set_position(const std::string& fen) {
  std::string buf = fen;
  ASSERT_EQ(setup_board(buf.data()), 1) << fen;
}

}  // namespace eval_test
