#include "board/material.h"

#include <cstdint>

#include "board/data.h"
#include "board/thread_state.h"

bool has_pieces(unsigned ply, unsigned side) {
  const move_flag_t& f = brd.move_flags[ply];
  const std::uint32_t mat = side == WHITE ? f.w_material : f.b_material;
  // The low 16 bits count the pieces, the high ones the pawns.
  return (mat & 0xFFFFU) != 0;
}
