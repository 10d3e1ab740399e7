#include "search/search.h"

#include <algorithm>
#include <cstdio>

#include "board/attacks.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/helpers.h"
#include "board/movegen.h"
#include "board/repeat.h"
#include "board/thread_state.h"
#include "eval/evaluate.h"
#include "log/logger.h"
#include "search/history.h"
#include "search/mstimer.h"
#include "search/multipv.h"
#include "search/order.h"
#include "search/quies.h"
#include "search/report.h"
#include "search/state.h"
#include "search/thread_state.h"
#include "search/threads.h"
#include "search/transref.h"

int iterations_completed = 0;
int depths_completed = 0;
root_move_set root_moves{};

namespace {

// The first this many legal moves of a node are selected by key; the rest are
// taken as they lie, since a cutoff is rarely found that late.
constexpr int PICKED_MOVES = 6;

// Through the per-ply check cache: the test fills it, and make_move then finds
// the node's check status and pins there instead of testing again.
bool side_in_check() { return king_in_check_at(brd.current_ply) != 0; }

int idle_poll_countdown = 0;

// True at all but every IDLE_POLL_NODES-th node that polls while pondering or analysing.
bool skip_idle_poll() {
  if (--idle_poll_countdown > 0) return true;
  idle_poll_countdown = IDLE_POLL_NODES;
  return false;
}

// This ply's line becomes the table's move alone. The table keeps only the
// squares: a pawn move to the last rank is shown as the queen's promotion,
// the piece that move is first generated with and is played as, so that the
// printed line is a legal move.
void table_line(std::int32_t from_to) {
  update_pv_hash(from_to);
  if (brd.current_ply >= MAX_PV || from_to == 0) return;
  move_t& m = brd.principal_variation[brd.current_ply][0];
  const plistentry_t* e = brd.BOARD[static_cast<std::size_t>(move_from(m))];
  const int to_rank = rank_of(move_to(m));
  if (e != nullptr && entry_piece(*e) == PAWN && (to_rank == 0 || to_rank == 7)) m.cap_pro = QUEEN << 8;
}

}  // namespace

// The clock counts only while the engine thinks about its own move.
void poll_clock_and_input() {
  if (srch->search_helper) {
    helper_poll();
    return;
  }
  switch (srch->global_search_state) {
    case SEARCHING: {
      using polls = input_poll_kind;
      if (srch->game_time.input_polls == polls::UNDECIDED)
        srch->game_time.input_polls = search_report.input_waiting() ? polls::AT_CLOCK_TESTS : polls::BY_TIME;
      const bool clock_test = clock_test_due();
      if (clock_test) {
        // Until the first iteration is complete there may be no move to play.
        if (iterations_completed > 0 && time_is_up()) {
          srch->abort_search = 1;
        } else {
          srch->abort_search = 0;
          srch->game_time.next_clock_test += time_check_interval;
        }
      }
      // A node limit holds also before the first line: the move then comes
      // from the table or is the first legal one.
      if (node_limit_reached() && (!search_goal.nodes_after_first_depth || depths_completed > 0))
        srch->abort_search = 1;
      schedule_next_poll();
      const bool by_time = srch->game_time.input_polls == polls::BY_TIME && input_poll_due();
      if (clock_test || by_time) search_report.poll(SEARCHING);
      break;
    }
    case PONDERING:
      // From the first clock test on, as ever.
      if (!clock_test_due()) {
        srch->game_time.next_time_check = srch->game_time.next_clock_test;
        fit_check_to_node_limit();
        break;
      }
      // A limited strength holds on the opponent's time too.
      if (search_goal.nodes_after_first_depth && depths_completed > 0 && node_limit_reached()) {
        srch->abort_search = 1;
        break;
      }
      if (skip_idle_poll()) break;
      search_report.poll(PONDERING);
      if (srch->global_search_state == SEARCHING) {
        // Ponder hit: until the first iteration is complete there may be no move to play.
        if (ponder_hit_budget() && iterations_completed > 0) srch->abort_search = 1;
      }
      break;
    case ANALYZING:
      if (!clock_test_due()) {
        srch->game_time.next_time_check = srch->game_time.next_clock_test;
        fit_check_to_node_limit();
        break;
      }
      if (skip_idle_poll()) break;
      search_report.poll(ANALYZING);
      break;
    default: log_quit("search: unknown state.\n");
  }
  // A helper has finished the deepest iteration asked for: its line is played
  // (several lines are the main thread's own).
  if (multipv_lines <= 1 && helpers_reached_depth()) srch->abort_search = 1;
}

bool root_restriction_set() { return root_moves.count != 0; }

void restrict_root_moves(const move_t* moves, int n, bool exact) {
  root_moves.count = std::clamp(n, 0, MAX_ROOT_MOVES);
  for (int i = 0; i < root_moves.count; ++i) root_moves.moves[static_cast<std::size_t>(i)] = moves[i];
  root_moves.exact = exact;
}

void clear_root_restriction() { root_moves.count = 0; }

bool root_move_excluded(const move_t& m) {
  if (root_moves.count == 0) return false;
  for (int i = 0; i < root_moves.count; ++i) {
    const move_t& allowed = root_moves.moves[static_cast<std::size_t>(i)];
    if (allowed.from_to != m.from_to) continue;
    // Not exact, or a move that names no piece: any promotion on its squares.
    const int piece = root_moves.exact ? move_promotion(allowed) : 0;
    if (piece == 0 || piece == move_promotion(m)) return false;
  }
  return true;
}

int search(int alpha, int beta, int n, int index) {
  if (srch->abort_search != 0) return 0;
  ++brd.gamestat.search_nps;
  if (brd.current_ply > srch->selective_depth) srch->selective_depth = brd.current_ply;

  // 1. Clock and input.
  if (brd.gamestat.evals > srch->game_time.next_time_check) {
    poll_clock_and_input();
    if (srch->abort_search != 0) return 0;
  }

  // 2. Out of principal-variation rows or move stack: take the static value.
  if (beyond_search_limits(index)) {
    cut_pv();
    const int value = evaluate(alpha, beta);
    return value <= alpha ? alpha : (value >= beta ? beta : value);
  }

  const position_hash_t& signature = brd.move_flags[brd.current_ply].hash;

  // 3. Repetition and fifty-move draws; a mate on the hundredth ply stands.
  const int draw = repetition_check(brd.current_ply, signature);
  if (draw == 1 || (draw == 2 && !mated_at(brd.current_ply, index))) {
    if (alpha < 0 && 0 < beta) cut_pv();
    return 0;
  }

  // 4. Transposition table.
  std::int32_t tt_from_to = 0;
  int tt_score = 0;
  int height = -1;
  int flag = 0;
  // A restricted root must not take the table's verdict on all its moves, nor
  // leave its own verdict there.
  const bool restricted_root = brd.current_ply == 0 && (root_moves.count != 0 || multipv_root_restricted());
  const bool use_table = (brd.gameopt.options & OPT_TRANSREF) != 0 && !restricted_root;
  if (tt_retrieve(signature, tt_from_to, tt_score, height, flag) == 1 && height >= n && !restricted_root) {
    // At the root a bound cutoff must not leave the line of an earlier
    // position in place: the engine plays the root's line.
    if (flag == TT_LOWER && tt_score >= beta) {
      if (brd.current_ply == 0) {
        if (tt_from_to != 0)
          table_line(tt_from_to);
        else
          cut_pv();
      }
      return beta;
    }
    if (flag == TT_UPPER && tt_score <= alpha) {
      if (brd.current_ply == 0) cut_pv();
      return alpha;
    }
    if (flag == TT_EXACT) {
      if (tt_score >= beta) {
        if (brd.current_ply == 0) table_line(tt_from_to);
        return beta;
      }
      table_line(tt_from_to);
      return tt_score;
    }
  }

  // 5. Check extension.
  const bool in_check = side_in_check();
  const int d = n == 0 ? 0 : (in_check ? n : n - 1);

  // 6. Null move: if passing still holds beta, a real move will too.
  if (srch->last_ply_null != 0) {
    srch->last_ply_null = 0;
  } else if (!in_check && d > 2 && (brd.gameopt.options & OPT_NULLMOVE) != 0 && brd.current_ply > 0) {
    srch->last_ply_null = 1;
    make_null_move(brd.current_ply);
    tt_prefetch(brd.move_flags[brd.current_ply + 1].hash);
    ++brd.current_ply;
    brd.turn = opponent(brd.turn);
    const int value = -search(-beta, -alpha, d - 2, index);
    --brd.current_ply;
    brd.turn = opponent(brd.turn);
    if (value >= beta) return beta;
  }

  // 7. Generate and order.
  const int new_index = generate_moves(brd.turn, index);
  brd.gamestat.moves_generated_in_search += static_cast<std::uint64_t>(new_index - index);
  order_moves(index, new_index, tt_from_to, static_cast<std::uint32_t>(flag & (TT_EXACT | TT_LOWER)), d);
  // Helpers take the root moves past the best-keyed ones each in an order of
  // its own, so that they spread over the root instead of all searching what
  // the main thread searches.
  if (srch->search_helper && brd.current_ply == 0) helper_shuffle(index, new_index);

  // 8. The moves.
  int best = alpha;
  int best_move_index = index;
  int legal_found = 0;
  for (int i = index; i < new_index; ++i) {
    ++brd.gamestat.moves_looked_at_in_search;
    if (legal_found < PICKED_MOVES) pick(i, new_index);
    const move_t& m = brd.move_array[static_cast<std::size_t>(i)];
    if (restricted_root && (root_move_excluded(m) || multipv_root_excluded(m))) continue;
    // Past the picked moves the next move is known: its child's table slot is
    // asked for now, so that it arrives while this move's subtree is searched.
    if (d > 0 && legal_found >= PICKED_MOVES && i + 1 < new_index)
      tt_prefetch_key(guess_child_key(brd.move_array[static_cast<std::size_t>(i + 1)], brd.current_ply));
    if (make_move(m, brd.current_ply) == 0) {
      undo_move(m, brd.current_ply);
      continue;
    }
    ++legal_found;
    if (d > 0) tt_prefetch(brd.move_flags[brd.current_ply + 1].hash);
    if (brd.current_ply == 0 && srch->global_search_state == ANALYZING) search_report.status(legal_found, i, n);

    brd.turn = opponent(brd.turn);
    ++brd.current_ply;
    const int value = d > 0 ? -search(-beta, -best, d, new_index) : -quies(-beta, -best, new_index);
    --brd.current_ply;
    brd.turn = opponent(brd.turn);
    undo_move(m, brd.current_ply);

    if (value <= best) continue;
    if (value >= beta) {
      if (brd.current_ply == 0 && srch->abort_search == 0) {
        clear_pv();
        update_pv(&m);
      }
      if (d > 0 && (brd.gameopt.options & OPT_KILLERS) != 0) update_killers(m.from_to);
      if (use_table && srch->abort_search == 0) tt_store(signature, m.from_to, beta, n, TT_LOWER);
      clear_move_list(index, new_index);
      return beta;
    }
    best = value;
    best_move_index = i;
    if (srch->abort_search == 0) {
      update_pv(&m);
      if (brd.current_ply == 0) search_report.thinking_line(n, POST_BEST_MOVE, value, elapsed_seconds());
    }
  }

  // 9. Store and return; no legal move is mate or stalemate.
  if (legal_found > 0) {
    if (use_table && srch->abort_search == 0) {
      if (best == alpha)
        tt_store(signature, 0, alpha, n, TT_UPPER);
      else
        tt_store(signature, brd.move_array[static_cast<std::size_t>(best_move_index)].from_to, best, n, TT_EXACT);
    }
    clear_move_list(index, new_index);
    return best;
  }
  if (new_index > index) clear_move_list(index, new_index);
  cut_pv();
  return in_check ? static_cast<int>(brd.current_ply) - MATE_SCORE : 0;
}
