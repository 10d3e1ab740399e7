/*
 * Hands the search a table of function pointers, so that what it reports reaches fpost and its
 * relatives without the search calling them itself. Control comes back the same way: the search
 * calls poll with its state, and the line that waits goes to the handler for searching, pondering
 * or analysing.
 */
#include "interface/search_output.h"

#include <cstdio>

#include "interface/analyse.h"
#include "interface/chessio.h"
#include "interface/input.h"
#include "search/report.h"
#include "search/state.h"

namespace {

void thinking_line(int depth, int what, int score, float seconds) { fpost(stdout, depth, what, score, seconds); }

void depth_lines(const pv_line_tag* lines, int n, float seconds) { fpost_lines(stdout, lines, n, seconds); }

void final_line(int depth, int score, float seconds) { fpost(stdout, depth, POST_ABORTED, score, seconds); }

// One line of input while thinking, to the handler of the state.
void poll(global_search_state_tag state) {
  // No handler touches stdin unless check_input reports input.
  if (check_input() == 0) return;
  switch (state) {
    case SEARCHING: handle_search_input(stdin); break;
    case PONDERING: handle_ponder_input(stdin, user_move, ponder_move); break;
    case ANALYZING: handle_analysis_input(stdin, user_move); break;
    case IDLING: break;
  }
}

}  // namespace

void install_search_output() {
  // A hook not assigned below keeps its default, and none set earlier survives the copy.
  search_report_tag r{};
  r.thinking_line = thinking_line;
  r.depth_lines = depth_lines;
  r.final_line = final_line;
  r.status = update_analysis_stats;
  r.time_allocated = print_time_allocated;
  r.time_after_ponder = print_time_after_ponder;
  r.saved_move_used = print_saved_move_used;
  r.tt_move_missing = print_tt_move_missing;
  r.input_waiting = input_waiting;
  r.poll = poll;
  search_report = r;
}
