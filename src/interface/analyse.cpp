#include "interface/analyse.h"

#include <cstdio>

#include "board/data.h"
#include "board/execute.h"
#include "board/helpers.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "interface/chessio.h"
#include "interface/commands.h"
#include "interface/input.h"
#include "interface/main.h"
#include "log/logger.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/multipv.h"
#include "search/thread_state.h"

namespace {

// Progress of the running analysis search, shown by the status line.
struct analysis_stats_tag {
  int move_no;
  int current_move_index;
  int total_move_index;
  int current_depth;
};

analysis_stats_tag analysis_stats{};

// The root move being searched. Its entry in move_array is cleared when the
// root's list is done, and "." may come after the search has ended.
move_t current_root_move{};

void prepare_analysis_stats() {
  // The book's listing of this position for "bk"; its move is never played here.
  book();
  const int legal = static_cast<int>(perft(1, 0));
  analysis_stats = {0, 0, legal, 0};
  current_root_move = move_t{};
  if (legal == 0) log_msg("init_analysis found no legal moves in current position.\n");
}

void play_user_move() {
  // A castling word is read for the side to move at whichever node polled.
  if (user_move.special == SPECIAL_CASTLING) correct_castling_reply(user_move);
  if (make_root_move(the_game, user_move) != 0) return;
  fprint_illegal_move(stderr, user_move, "");
  log_msg("analyse: user move failed\n");
}

}  // namespace

namespace {
bool in_analysis = false;
}  // namespace

bool analysis_mode() { return in_analysis; }

int analyse() {
  srch->global_search_state = ANALYZING;
  log_msg("Analysis mode.\n");
  // Each analysis starts with every root move.
  include_all_root_moves();
  in_analysis = true;
  while (do_analyse() != 0) {
  }
  in_analysis = false;
  include_all_root_moves();
  return 0;
}

int analyse_exit() {
  srch->global_search_state = IDLING;
  srch->abort_search = 1;
  log_msg("Leaving analysis mode.\n");
  return 0;
}

int do_analyse() {
  saved_command = 0;
  user_move.from_to = 0;
  reset_gamestats();
  timestamp();
  prepare_analysis_stats();

  thinking_input_ended = false;
  iterate(brd.gameopt.maxdepth, ANALYZING);

  if (srch->global_search_state == ANALYZING) {
    if (iterate_stats.max_depth_reached != 0) {
      log_msg("analysis idle.\n");
      fread_input(stdin, user_move);
    } else if (thinking_input_ended && saved_command == 0 && user_move.from_to == 0) {
      // Stopped by the end of the input: searching again would only stop
      // again; the blocking reader ends the program as at its end.
      fread_input(stdin, user_move);
    }
  }
  thinking_input_ended = false;
  if (srch->global_search_state == IDLING) return 0;

  if (saved_command != 0) {
    const int command = saved_command;
    srch->global_search_state = IDLING;
    if (do_command(command, nullptr) != 1) log_msg("do_analyse: saved command %d failed.\n", command);
    srch->global_search_state = ANALYZING;
    saved_command = 0;
  }
  if (user_move.from_to != 0) play_user_move();
  // Exclusions belong to the position they were made in.
  exclusions_follow_position();
  return 1;
}

void update_analysis_stats(int move_no, int cur_index, int depth) {
  analysis_stats.move_no = move_no;
  analysis_stats.current_move_index = cur_index;
  analysis_stats.current_depth = depth;
  if (cur_index >= 0 && cur_index < MOVE_ARRAY_SIZE)
    current_root_move = brd.move_array[static_cast<std::size_t>(cur_index)];
}

void post_analysis_update() {
  char from[3];
  char to[3];
  const move_t& m = current_root_move;
  std::printf("stat01: %lu %lu %d %d %d %s%s%c\n", static_cast<unsigned long>(elapsed_ms()) / 10,
              static_cast<unsigned long>(brd.gamestat.moves_looked_at_in_search), analysis_stats.current_depth,
              analysis_stats.total_move_index - analysis_stats.move_no, analysis_stats.total_move_index,
              square_name(move_from(m), from), square_name(move_to(m), to),
              piece_name(static_cast<std::uint64_t>(move_promotion(m))));
  std::fflush(stdout);
}
