// Shared set-up for the evaluation tests: a fresh engine state with a small
// table, and a position from FEN text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/data.h"
#include "board/hash.h"
#include "board/init.h"
#include "eval/tables.h"
#include "interface/main.h"
#include "search/transref.h"

namespace eval_test {

inline void prepare_engine() { ASSERT_EQ(reset_engine_state(14), 0); }

// Sets the position up the way the engine does; the text is cut up in place, so copy it.
inline void set_position(const std::string& fen) {
  std::string buf = fen;
  ASSERT_EQ(setup_board(buf.data()), 1) << fen;
}

}  // namespace eval_test
