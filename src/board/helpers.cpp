#include "board/helpers.h"

#include "board/data.h"

int move_list_length(int) { return 0; }
int find_move(std::int32_t, int, int) { return -1; }
void scan_material(std::uint32_t& w, std::uint32_t& b) { w = b = 0; }
std::uint64_t perft(int, int) { return 0; }
int check_board(std::string*) { return 1; }
