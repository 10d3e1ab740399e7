#include "interface/analyse.h"

namespace {

// Progress of the running analysis search, shown by the status line.
struct analysis_stats_tag {
  int move_no;
  int current_move_index;
  int total_move_index;
  int current_depth;
};

analysis_stats_tag analysis_stats{};

}  // namespace

int analyse() { return 0; }

int analyse_exit() { return 0; }

int do_analyse() { return 0; }

void update_analysis_stats(int move_no, int cur_index, int depth) {
  analysis_stats.move_no = move_no;
  analysis_stats.current_move_index = cur_index;
  analysis_stats.current_depth = depth;
}

void post_analysis_update() {}
