#include "search/iterate.h"

#include <cstdio>

#include "board/data.h"
#include "board/execute.h"
#include "board/thread_state.h"
#include "eval/tables.h"
#include "log/logger.h"
#include "search/history.h"
#include "search/mstimer.h"
#include "search/multipv.h"
#include "search/report.h"
#include "search/search.h"
#include "search/strong.h"
#include "search/thread_state.h"
#include "search/threads.h"

iterate_stats_tag iterate_stats{};

namespace {

// The search the running iterations use, fixed when they begin.
int running_kind = SEARCH_CLASSIC;

// Scores beyond this count as a forced mate for the iteration outcome.
constexpr int MATE_REASON_BOUND = 29750;

void post(int depth, int what, int score) {
  search_report.thinking_line(depth, what, score, static_cast<float>(elapsed_seconds()));
}

// A mate for the side to move in search_goal.mate_moves moves or fewer.
bool mate_goal_reached(int score) {
  return search_goal.mate_moves > 0 && score > MATE_BOUND && (MATE_SCORE - score + 1) / 2 <= search_goal.mate_moves;
}

int reason_for(int score) {
  if (score > MATE_REASON_BOUND) return MATE_SCORE;
  if (score < -MATE_REASON_BOUND) return -MATE_SCORE;
  return 0;
}

}  // namespace

void correct_castling_reply(move_t& m) {
  const int to = move_to(m);
  if (to != 0x02 && to != 0x06 && to != 0x72 && to != 0x76) {
    err_msg("0-0 correction failed");
    return;
  }
  const int back_rank = brd.turn == WHITE ? 0x00 : 0x70;
  m.from_to = make_from_to(back_rank + 4, back_rank + file_of(to));
}

int running_search_kind() { return running_kind; }

int aspiration_search(int depth, int guess, local_search_state_tag& state, move_t& saved_move) {
  if (running_kind == SEARCH_STRONG) return strong_aspiration(depth, guess, state, saved_move);
  state = local_search_state_tag::REGULAR_SEARCH;
  int score = search(guess - ASPIRATION_WINDOW, guess + ASPIRATION_WINDOW, depth, 0);
  if (srch->abort_search != 0) return score;

  if (score <= guess - ASPIRATION_WINDOW) {
    post(depth, POST_FAIL_LOW, score);
    saved_move = brd.principal_variation[0][0];
    state = local_search_state_tag::FAIL_LOW_SEARCH;
    score = search(-ROOT_INFINITY, guess - ASPIRATION_WINDOW, depth, 0);
  } else if (score >= guess + ASPIRATION_WINDOW) {
    post(depth, POST_FAIL_HIGH, score);
    state = local_search_state_tag::FAIL_HIGH_SEARCH;
    score = search(guess + ASPIRATION_WINDOW, ROOT_INFINITY, depth, 0);
  }
  return score;
}

int iterate(int depth, global_search_state_tag g_state) {
  iterate_stats.max_depth_reached = 0;
  srch->global_search_state = g_state;
  srch->abort_search = 0;
  iterations_completed = 0;
  depths_completed = 0;
  running_kind = search_kind;
  strong_clock = running_kind == SEARCH_STRONG;
  allocate_time(0);
  phase();
  multipv_begin(g_state);
  if (running_kind == SEARCH_STRONG) strong_begin();

  // Also when every root move is excluded: there is nothing to search then.
  if (depth < 1 || multipv_nothing_to_search()) {
    iterate_stats.max_depth_reached = 1;
    iterate_stats.reason = 0;
    log_msg("iterate: reached max search depth, reason == %d.\n", iterate_stats.reason);
    return 0;
  }
  // Other threads help from here to every return.
  helper_search helpers(depth);

  int last_score = 0;
  int score = 0;
  int i = 1;
  auto state = local_search_state_tag::REGULAR_SEARCH;
  move_t saved_move{};
  for (; i <= depth; ++i) {
    // Without table moves, the last line is the best guess for early cutoffs.
    if ((brd.gameopt.options & OPT_KILLERS) != 0 && (brd.gameopt.options & OPT_TRANSREF) == 0) pv_2_killer();
    // The root line left by the previous search is of another position: a
    // bound line of the first iteration would print it and an early abort play
    // it. (The killers above may still take it: they only order moves.)
    if (i == 1) brd.principal_variation[0][0] = move_t{};
    set_main_depth(i);

    score = aspiration_search(i, last_score, state, saved_move);
    if (srch->abort_search != 0) break;

    last_score = score;
    ++iterations_completed;
    if (multipv_holds_posts()) {
      last_score = multipv_further_lines(i, last_score);
      if (srch->abort_search != 0) break;
    }
    ++depths_completed;
    post(i, POST_ITERATION, last_score);
    search_report.iteration(i, brd.principal_variation[0][0], elapsed_seconds());
    if (mate_goal_reached(last_score)) {
      log_msg("iterate: found the mate asked for at depth %d.\n", i);
      break;
    }
    if (running_kind == SEARCH_STRONG &&
        strong_stop_after_iteration(i, brd.principal_variation[0][0].from_to, last_score,
                                    srch->global_search_state == SEARCHING))
      break;
  }

  // A helper may have finished a deeper iteration than the main thread: the
  // best completed result is then its line. Several lines are the main
  // thread's alone.
  if (helpers.stop() && multipv_lines <= 1) {
    int helper_score = 0;
    const int helper_depth = take_helper_line(iterations_completed, helper_score);
    if (helper_depth > 0) {
      post(helper_depth, POST_ITERATION, helper_score);
      iterate_stats.max_depth_reached = helper_depth >= depth ? 1 : 0;
      iterate_stats.reason = reason_for(helper_score);
      return helper_score;
    }
  }

  if (srch->abort_search == 0) {
    iterate_stats.max_depth_reached = 1;
    iterate_stats.reason = reason_for(last_score);
    log_msg("iterate: reached max search depth, reason == %d.\n", iterate_stats.reason);
    return last_score;
  }

  // Several lines: the move played is the first of the lines last shown, not
  // a move the cut-short depth had found (nor its pass 1's fail-low state).
  const pv_line_tag* shown_lines = nullptr;
  if (multipv_holds_posts() && multipv_reported_lines(shown_lines) > 0) {
    brd.principal_variation[0] = shown_lines[0].moves;
    last_score = shown_lines[0].score;
    state = local_search_state_tag::REGULAR_SEARCH;
  }
  // Aborted: keep what the interrupted search is good for.
  switch (state) {
    case local_search_state_tag::FAIL_HIGH_SEARCH:
      if (score > last_score) last_score = score;
      break;
    case local_search_state_tag::FAIL_LOW_SEARCH:
      // The cut-short re-search proves nothing; fall back on the move it set out to refute.
      search_report.saved_move_used();
      brd.principal_variation[0][0] = saved_move;
      brd.principal_variation[0][1] = move_t{};
      break;
    case local_search_state_tag::REGULAR_SEARCH: break;
  }
  if (saved_command != 0) log_msg("Found saved command at end of iterate: (%d)\n", saved_command);
  search_report.final_line(i, last_score, static_cast<float>(elapsed_seconds()));
  return last_score;
}
