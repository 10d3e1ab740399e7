/*
 * Records position signatures in one list per side to move and looks for repeats in them. Game
 * positions lie below each head; repetition_check writes search nodes from the head upwards
 * without moving it, so the next line searched overwrites them.
 */
#include "board/repeat.h"

#include <algorithm>

#include "board/data.h"
#include "board/helpers.h"
#include "board/thread_state.h"

bool repetition_lists_cut = false;

namespace {

inline std::array<position_hash_t, REPETITION_LIST_SIZE>& list_of(unsigned side) {
  return side == WHITE ? brd.repetition_list_w : brd.repetition_list_b;
}

inline std::size_t& head_of(unsigned side) { return side == WHITE ? brd.repetition_head_w : brd.repetition_head_b; }

}  // namespace

void reset_rep_heads() {
  brd.repetition_head_w = 0;
  brd.repetition_head_b = 0;
  repetition_lists_cut = false;
}

void add_rep_entry(unsigned side, const position_hash_t& h) {
  auto& list = list_of(side);
  std::size_t& head = head_of(side);
  if (head == list.size()) {
    // Only after the fifty-move rule has long been announced: forget the oldest
    // position rather than write past the list.
    std::copy(list.begin() + 1, list.end(), list.begin());
    --head;
    repetition_lists_cut = true;
  }
  list[head++] = h;
}

void drop_rep_entry(unsigned side) {
  std::size_t& head = head_of(side);
  if (head != 0) --head;
}

int repetition_check(unsigned ply, const position_hash_t& hash_value) {
  const int rc = brd.move_flags[ply].reverse_cnt;
  if (ply == 0) return 0;
  if (rc > 99) return 2;
  // With reverse_cnt 8, n is 3 and k runs from 2 to 4, which is 4, 6 and 8 plies back. Two plies
  // back cannot match, as each side has just moved once.
  const int n = rc / 2 - 1;
  auto& list = list_of(brd.turn);
  // Plies 1 and 2 both get offset 0, but in different lists, since the side to move differs.
  const auto slot = static_cast<std::ptrdiff_t>(head_of(brd.turn)) + static_cast<std::ptrdiff_t>((ply - 1) / 2);
  // A node beyond the end of the list can be neither recorded nor compared.
  if (slot >= static_cast<std::ptrdiff_t>(list.size())) return 0;
  list[static_cast<std::size_t>(slot)] = hash_value;
  for (int k = 2; k <= n + 1 && slot - k >= 0; ++k)
    if (list[static_cast<std::size_t>(slot - k)] == hash_value) return 1;
  return 0;
}

int draw_by_repetition(const position_hash_t& hash_value) {
  if (brd.move_flags[0].reverse_cnt > 99 && !mated_at(0, 0)) return 50;
  const auto& list = list_of(brd.turn);
  const auto count = std::count(list.data(), list.data() + head_of(brd.turn), hash_value);
  return count == 3 ? 1 : 0;
}
