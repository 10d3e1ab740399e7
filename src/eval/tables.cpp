#include "eval/tables.h"

int max_pos_score = 100;

int get_material_score(std::uint32_t*, std::uint32_t*) { return 0; }
