#include "search/iterate.h"

iterate_stats_tag iterate_stats{};

int iterate(int, global_search_state_tag, pos_solve_stat_tag*) { return 0; }

int ponder() { return PONDER_NOTHING; }
