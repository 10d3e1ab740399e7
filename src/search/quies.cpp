#include "search/quies.h"

#include "board/attacks.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "eval/thread_state.h"
#include "search/search.h"
#include "search/thread_state.h"

bool beyond_search_limits(int index) {
  return brd.current_ply >= LAST_SEARCH_PLY || index + MAX_NODE_MOVES > MOVE_ARRAY_SIZE;
}

int quies(int alpha, int beta, int index) {
  ++brd.gamestat.quies_nps;
  if (brd.current_ply > srch->selective_depth) srch->selective_depth = brd.current_ply;

  // 1. Stand pat.
  int value = evaluate(alpha, beta);

  // Out of rows or move stack: the static value is all we can afford here.
  if (beyond_search_limits(index)) {
    cut_pv();
    return value <= alpha ? alpha : (value >= beta ? beta : value);
  }

  int best;
  int fix_val;  // base of the pruning test
  if (value > alpha) {
    if (value >= beta) return beta;
    cut_pv();
    best = value;
    fix_val = value;
  } else {
    best = alpha;
    // A lazy evaluation may be up to max_pos_score short of the real static value.
    fix_val = value + evs->max_pos_score < alpha ? value + evs->max_pos_score : value;
  }

  // 2. Captures in generation order; only those that win material and can reach alpha.
  const int new_index = generate_captures(brd.turn, index);
  if (new_index == index) return best;

  for (int i = index; i < new_index; ++i) {
    const move_t& m = brd.move_array[static_cast<std::size_t>(i)];
    // The exchange value never exceeds the captured piece: skip the exchange
    // evaluation when even that cannot reach alpha.
    if (fix_val + see_piece_value[static_cast<std::size_t>(move_captured(m))] <= alpha) continue;
    const int see_score = see(brd.turn, m);
    if (see_score <= 0 || fix_val + see_score <= alpha) continue;

    if (make_move(m, brd.current_ply) == 0) {
      undo_move(m, brd.current_ply);
      continue;
    }
    ++brd.current_ply;
    brd.turn = opponent(brd.turn);
    value = -quies(-beta, -best, new_index);
    --brd.current_ply;
    brd.turn = opponent(brd.turn);
    undo_move(m, brd.current_ply);

    if (value > best) {
      if (value >= beta) {
        clear_move_list(index, new_index);
        return beta;
      }
      update_pv(&m);
      best = value;
    }
  }

  clear_move_list(index, new_index);
  return best;
}
