#include "board/attacks.h"

#include "board/data.h"

see_array_tag see_array{};

int attacks(unsigned, int) { return 0; }
int see(unsigned, const move_t&) { return 0; }
int fill_see_array(unsigned, int) { return 0; }
void reset_see_array() { see_array = see_array_tag{}; }
