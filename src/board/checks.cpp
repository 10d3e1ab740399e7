/*
 * Tests a quiet move against the unchanged board, first for a direct check from its target square,
 * then for a slider uncovered behind the square left. Both walks must therefore picture the man as
 * already gone from one square and standing on the other.
 */
#include "board/checks.h"

#include <cstddef>

#include "board/attacks.h"
#include "board/data.h"
#include "board/thread_state.h"

namespace {

int king_square_of(unsigned side) {
  const move_flag_t& f = brd.move_flags[brd.current_ply];
  return side == WHITE ? f.white_king_square : f.black_king_square;
}

// The step must not be 0, which would pass as a diagonal; both callers rule it out first.
bool on_line_to_king(int piece, int step) {
  const bool straight = step == 1 || step == -1 || step == 16 || step == -16;
  return piece == QUEEN || piece == (straight ? ROOK : BISHOP);
}

}  // namespace

bool quiet_move_gives_check(const move_t& m) {
  const int from = move_from(m);
  const int to = move_to(m);
  const int k = king_square_of(opponent(brd.turn));
  const auto at = [](int sq) { return brd.BOARD[static_cast<std::size_t>(sq)]; };
  const int piece = entry_piece(*at(from));
  const int d = k - to;
  if (piece == KNIGHT) {
    // With both squares on the board the difference alone proves a knight's jump: f6 (0x55) to g8
    // (0x76) gives 33.
    if (d == 14 || d == -14 || d == 18 || d == -18 || d == 31 || d == -31 || d == 33 || d == -33) return true;
  } else if (piece == PAWN) {
    if (brd.turn == WHITE ? (d == 15 || d == 17) : (d == -15 || d == -17)) return true;
  } else if (piece != KING) {
    const int step = vector[static_cast<std::size_t>(to - k + 128)];
    if (step != 0 && on_line_to_king(piece, step)) {
      int sq = to + step;
      while (sq != k && (at(sq) == nullptr || sq == from)) sq += step;
      if (sq == k) return true;
    }
  }
  // Uncovered: from the king out through the square left, past it to a slider of ours.
  const int step = vector[static_cast<std::size_t>(k - from + 128)];
  if (step == 0) return false;
  int sq = k + step;
  while (sq != from && sq != to && at(sq) == nullptr) sq += step;
  if (sq != from) return false;  // blocked, or the man stays on the line
  // Reaching the target square here means the man moved further out on the same line and still
  // shields the king.
  for (sq += step; on_board(sq) && sq != to && at(sq) == nullptr; sq += step) {
  }
  if (!on_board(sq) || sq == to) return false;
  const plistentry_t* e = at(sq);
  return entry_colour(e) == brd.turn && on_line_to_king(entry_piece(*e), step);
}
