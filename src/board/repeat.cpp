#include "board/repeat.h"

#include "board/data.h"

std::array<position_hash_t, REPETITION_LIST_SIZE> repetition_list_w{};
std::array<position_hash_t, REPETITION_LIST_SIZE> repetition_list_b{};
position_hash_t* repetition_head_w = repetition_list_w.data();
position_hash_t* repetition_head_b = repetition_list_b.data();

void reset_rep_heads() {
  repetition_head_w = repetition_list_w.data();
  repetition_head_b = repetition_list_b.data();
}
void add_rep_entry(unsigned, const position_hash_t&) {}
void drop_rep_entry(unsigned) {}
int repetition_check(unsigned, const position_hash_t&) { return 0; }
int draw_by_repetition(const position_hash_t&) { return 0; }
