#include "search/strong.h"

#include <strings.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/checks.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/helpers.h"
#include "board/material.h"
#include "board/movegen.h"
#include "board/repeat.h"
#include "board/thread_state.h"
#include "eval/evaluate.h"
#include "eval/network.h"
#include "eval/tables.h"
#include "eval/thread_state.h"
#include "search/history.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/multipv.h"
#include "search/order.h"
#include "search/quies.h"
#include "search/report.h"
#include "search/search.h"
#include "search/state.h"
#include "search/strong_params.h"
#include "search/thread_state.h"
#include "search/transref.h"

int search_kind = SEARCH_CLASSIC;

const char* search_kind_name(int kind) { return kind == SEARCH_STRONG ? "strong" : "classic"; }

int search_kind_of(const char* name) {
  // GUIs and users write a combo's value with any case.
  if (::strcasecmp(name, "classic") == 0) return SEARCH_CLASSIC;
  if (::strcasecmp(name, "strong") == 0) return SEARCH_STRONG;
  return -1;
}

namespace {

using namespace strong_params;

constexpr int INF = 32000;

// Ordering keys; pick() passes over keys at or below PICK_FLOOR.
constexpr std::int32_t KEY_HASH = 30000;
constexpr std::int32_t KEY_GOOD_CAPTURE = 20000;
constexpr std::int32_t KEY_KILLER_1 = 10000;
constexpr std::int32_t KEY_KILLER_2 = 9900;
constexpr std::int32_t KEY_COUNTER = 9800;
constexpr std::int32_t KEY_BAD_CAPTURE = -12000;

constexpr int MAX_DEPTH_TABLE = 64;
constexpr int MAX_MOVES_TABLE = 64;

// Late move reductions grow with the log of depth and of the move's number.
const std::array<std::array<int, MAX_MOVES_TABLE>, MAX_DEPTH_TABLE> reductions = [] {
  std::array<std::array<int, MAX_MOVES_TABLE>, MAX_DEPTH_TABLE> r{};
  for (int d = 1; d < MAX_DEPTH_TABLE; ++d)
    for (int m = 1; m < MAX_MOVES_TABLE; ++m)
      r[static_cast<std::size_t>(d)][static_cast<std::size_t>(m)] =
          static_cast<int>(LMR_BASE +
                           std::log(static_cast<double>(d)) * std::log(static_cast<double>(m)) / LMR_DIVISOR);
  return r;
}();

int reduction(int depth, int move_number) {
  const int d = depth < MAX_DEPTH_TABLE ? depth : MAX_DEPTH_TABLE - 1;
  const int m = move_number < MAX_MOVES_TABLE ? move_number : MAX_MOVES_TABLE - 1;
  return reductions[static_cast<std::size_t>(d)][static_cast<std::size_t>(m)];
}

// Correction of the static value by pawn structure: how far, on average, the
// searches of positions with these pawns ended from their static value, in
// 1/256 of a centipawn, for each side to move. Pruning decisions take the
// corrected value; the evaluation itself is untouched.
// The table is search_state::correction.
constexpr int CORRECTION_GRAIN = 256;
constexpr int CORRECTION_LIMIT = CORRECTION_LIMIT_CP * CORRECTION_GRAIN;

std::int32_t& correction_entry() {
  return srch
      ->correction[brd.turn == WHITE ? 0 : 1][brd.move_flags[brd.current_ply].phash.part_one & (CORRECTION_SIZE - 1)];
}

// Moves the entry towards diff (the search's result less the static value),
// the more the deeper the search was.
void update_correction(std::int32_t& e, int depth, int diff) {
  const int weight = std::min(depth + 1, CORRECTION_MAX_WEIGHT);
  const int clamped = std::clamp(diff, -CORRECTION_MAX_DIFF, CORRECTION_MAX_DIFF);
  const int v = (e * (256 - weight) + clamped * CORRECTION_GRAIN * weight) / 256;
  e = std::clamp(v, -CORRECTION_LIMIT, CORRECTION_LIMIT);
}

// The static value: the network's unless the user chose the classic evaluation.
int static_value(int alpha, int beta) {
  return strong_eval == strong_eval_kind::network ? network_evaluate() : evaluate(alpha, beta);
}

bool in_check_now() { return king_in_check_at(brd.current_ply) != 0; }

int king_square_of(unsigned side) {
  const move_flag_t& f = brd.move_flags[brd.current_ply];
  return side == WHITE ? f.white_king_square : f.black_king_square;
}

bool is_quiet(const move_t& m) { return m.cap_pro == 0; }

// A bound of a mate score holds only at the ply it was found; the table keeps
// the distance only of exact scores. A bound stored nearer 0 still holds.
void store(const position_hash_t& sig, std::int32_t from_to, int score, int depth, int flag) {
  if (flag == TT_LOWER && score < -MATE_BOUND) return;
  if (flag == TT_UPPER && score > MATE_BOUND) return;
  if (flag == TT_LOWER && score > MATE_BOUND) score = MATE_BOUND;
  if (flag == TT_UPPER && score < -MATE_BOUND) score = -MATE_BOUND;
  tt_store(sig, from_to, score, depth, flag);
}

void score_moves(int index, int end, std::int32_t hash_move, std::int32_t prev) {
  const std::int32_t k0 = brd.current_ply < MAX_PV ? srch->Killer[brd.current_ply][0].from_to : 0;
  const std::int32_t k1 = brd.current_ply < MAX_PV ? srch->Killer[brd.current_ply][1].from_to : 0;
  const std::int32_t counter = counter_move(prev);
  for (int i = index; i < end; ++i) {
    move_t& m = brd.move_array[static_cast<std::size_t>(i)];
    if (hash_move != 0 && m.from_to == hash_move) {
      m.key = KEY_HASH;
      hash_move = 0;
    } else if (!is_quiet(m)) {
      const int s = see(brd.turn, m);
      // Among good captures the larger victim first.
      const int victim = see_piece_value[static_cast<std::size_t>(move_captured(m))] / 10;
      m.key = s >= 0 ? KEY_GOOD_CAPTURE + s / 4 + victim : KEY_BAD_CAPTURE + s / 4;
      if (m.key <= KEY_BAD_CAPTURE - 4000) m.key = KEY_BAD_CAPTURE - 4000;
    } else if (m.from_to == k0 || m.from_to == k1) {
      m.key = m.from_to == k0 ? KEY_KILLER_1 : KEY_KILLER_2;
    } else if (m.from_to == counter) {
      m.key = KEY_COUNTER;
    } else {
      m.key = history_score(brd.turn, m.from_to);
    }
  }
}

// Captures keyed at or below this are left out: pick() never brings them forward.
constexpr std::int32_t KEY_LEFT_OUT = PICK_FLOOR - 10000;
static_assert(KEY_LEFT_OUT <= PICK_FLOOR);
// The worst bad capture is still tried.
static_assert(KEY_BAD_CAPTURE - 4000 > PICK_FLOOR);

// Makes the next legal capture of [i, end) in key order and returns it, or
// nullptr when the rest are left out or there are none.
const move_t* make_next_capture(int& i, int end) {
  for (; i < end; ++i) {
    pick(i, end);
    const move_t& m = brd.move_array[static_cast<std::size_t>(i)];
    if (m.key <= KEY_LEFT_OUT) return nullptr;
    if (make_move(m, brd.current_ply) != 0) return &m;
    undo_move(m, brd.current_ply);
  }
  return nullptr;
}

int quiescence(int alpha, int beta, int index) {
  ++brd.gamestat.quies_nps;
  if (brd.current_ply > srch->selective_depth) srch->selective_depth = brd.current_ply;

  const int stand = static_value(alpha, beta);
  if (beyond_search_limits(index)) {
    cut_pv();
    return stand;
  }
  if (stand >= beta) return stand;
  // A lazy value below the window may be up to max_pos_score short; the
  // network's is never lazy.
  const int base = stand < alpha && strong_eval == strong_eval_kind::classic ? stand + evs->max_pos_score : stand;
  int best = stand;
  if (stand > alpha) {
    cut_pv();
    alpha = stand;
  }

  const int new_index = generate_captures(brd.turn, index);
  for (int i = index; i < new_index; ++i) {
    move_t& m = brd.move_array[static_cast<std::size_t>(i)];
    // Losing captures are left out; a capture that even winning its victim
    // outright cannot bring up to alpha is too.
    if (base + see_piece_value[static_cast<std::size_t>(move_captured(m))] + QS_DELTA_MARGIN <= alpha &&
        move_promotion(m) == 0) {
      m.key = KEY_LEFT_OUT;
      continue;
    }
    const int s = see(brd.turn, m);
    m.key = s < 0 ? KEY_LEFT_OUT : s * 16 + see_piece_value[static_cast<std::size_t>(move_captured(m))] / 10;
  }
  for (int i = index; const move_t* made = make_next_capture(i, new_index); ++i) {
    const move_t& m = *made;
    ++brd.current_ply;
    brd.turn = opponent(brd.turn);
    network_note_move(brd.current_ply, m, opponent(brd.turn));
    const int value = -quiescence(-beta, -alpha, new_index);
    --brd.current_ply;
    brd.turn = opponent(brd.turn);
    undo_move(m, brd.current_ply);
    if (srch->abort_search != 0) break;
    if (value > best) {
      best = value;
      if (value > alpha) {
        if (value >= beta) break;
        update_pv(&m);
        alpha = value;
      }
    }
  }
  clear_move_list(index, new_index);
  return best;
}

int node(int alpha, int beta, int depth, int index, bool cut_node);

// The child after the move just made at current_ply - 1 (turn already the child's).
int child(int alpha, int beta, int depth, int index, bool child_in_check, bool cut_node) {
  if (depth <= 0 && !child_in_check) return quiescence(alpha, beta, index);
  return node(alpha, beta, depth < 0 ? 0 : depth, index, cut_node);
}

int node(int alpha, int beta, int depth, int index, bool cut_node) {
  if (srch->abort_search != 0) return 0;
  ++brd.gamestat.search_nps;
  if (brd.current_ply > srch->selective_depth) srch->selective_depth = brd.current_ply;

  if (brd.gamestat.evals > srch->game_time.next_time_check) {
    poll_clock_and_input();
    if (srch->abort_search != 0) return 0;
  }

  const bool root = brd.current_ply == 0;
  const bool pv_node = beta - alpha > 1;
  const unsigned ply = brd.current_ply;

  if (beyond_search_limits(index)) {
    cut_pv();
    return static_value(-INF, INF);
  }

  const position_hash_t& signature = brd.move_flags[ply].hash;
  // The window the parent asked for: a value inside it is exact for the parent,
  // which then takes this ply's line, even where the mate distance narrowed beta.
  const int window_beta = beta;
  if (!root) {
    // No line from an earlier visit of this ply may stand for this node's.
    cut_pv();
    // A mate on the hundredth reversible ply beats the fifty-move draw.
    const int draw = repetition_check(ply, signature);
    if (draw == 1 || (draw == 2 && !mated_at(ply, index))) {
      cut_pv();
      return 0;
    }
    // Mate distance: no line from here beats a mate already found nearer the root.
    const int mated = static_cast<int>(ply) - MATE_SCORE;
    if (alpha < mated) alpha = mated;
    if (beta > -mated - 1) beta = -mated - 1;
    if (alpha >= beta) {
      cut_pv();
      return alpha;
    }
  }

  const bool restricted_root = root && (root_restriction_set() || multipv_root_restricted());
  const bool use_table = (brd.gameopt.options & OPT_TRANSREF) != 0 && !restricted_root;

  std::int32_t tt_move = 0;
  int tt_score = 0;
  int tt_depth = -1;
  int tt_flag = 0;
  const bool tt_hit = tt_retrieve(signature, tt_move, tt_score, tt_depth, tt_flag) == 1;
  const std::int32_t excluded = srch->excluded_move[ply];
  if (tt_hit && !pv_node && !root && tt_depth >= depth && excluded == 0) {
    const bool mate_bound = tt_flag != TT_EXACT && (tt_score > MATE_BOUND || tt_score < -MATE_BOUND);
    if (!mate_bound) {
      if (tt_flag == TT_EXACT || (tt_flag == TT_LOWER && tt_score >= beta) ||
          (tt_flag == TT_UPPER && tt_score <= alpha)) {
        cut_pv();
        return tt_score;
      }
    }
  }
  if (tt_flag == TT_UPPER) tt_move = 0;  // the classic search keeps no move there
  if (root && tt_move == 0) tt_move = brd.principal_variation[0][0].from_to;

  const bool in_check = in_check_now();
  int eval = 0;
  int raw_eval = 0;
  std::int32_t* correction_of_node = nullptr;
  bool improving = false;
  if (!in_check) {
    raw_eval = static_value(-INF, INF);
    correction_of_node = &correction_entry();
    eval = raw_eval + *correction_of_node / CORRECTION_GRAIN;
    improving = ply >= 2 && eval > srch->static_value[ply - 2];
  } else {
    eval = -INF;
  }
  srch->static_value[ply] = in_check ? (ply >= 2 ? srch->static_value[ply - 2] : 0) : eval;
  // A stored bound on the side of the static value is the better guess for pruning.
  if (!in_check && tt_hit && tt_score < MATE_BOUND && tt_score > -MATE_BOUND &&
      (tt_flag == TT_EXACT || (tt_flag == TT_LOWER && tt_score > eval) || (tt_flag == TT_UPPER && tt_score < eval)))
    eval = tt_score;

  if (!pv_node && !in_check && !root && excluded == 0) {
    // Razoring: far below alpha near the leaves, only a capture could help.
    if (depth <= RAZOR_MAX_DEPTH && eval + RAZOR_MARGIN * depth <= alpha && alpha < MATE_BOUND) {
      const int value = quiescence(alpha, alpha + 1, index);
      if (srch->abort_search != 0) return 0;
      if (value <= alpha) return value;
    }
    // Reverse futility: far enough above beta near the leaves, a move will hold it.
    if (depth <= RFP_MAX_DEPTH && eval - RFP_MARGIN * (depth - (improving ? 1 : 0)) >= beta && beta > -MATE_BOUND &&
        eval < MATE_BOUND)
      return eval;

    // Null move.
    if (!srch->null_forbidden && depth >= NMP_MIN_DEPTH && eval >= beta && (brd.gameopt.options & OPT_NULLMOVE) != 0 &&
        has_pieces(ply, brd.turn) && srch->move_to_ply[ply] != 0) {
      const int by_eval = (eval - beta) / NMP_EVAL_DIVISOR;
      int r = NMP_BASE_REDUCTION + depth / NMP_DEPTH_DIVISOR +
              (by_eval < NMP_EVAL_MAX_REDUCTION ? by_eval : NMP_EVAL_MAX_REDUCTION);
      if (r > depth - 1) r = depth - 1;
      make_null_move(ply);
      tt_prefetch(brd.move_flags[ply + 1].hash);
      ++brd.current_ply;
      brd.turn = opponent(brd.turn);
      srch->move_to_ply[brd.current_ply] = 0;
      network_note_null(brd.current_ply);
      const int value = -child(-beta, -beta + 1, depth - 1 - r, index, false, !cut_node);
      --brd.current_ply;
      brd.turn = opponent(brd.turn);
      if (srch->abort_search != 0) return 0;
      if (value >= beta) {
        const int result = value > MATE_BOUND ? beta : value;
        if (depth < NMP_VERIFY_DEPTH) return result;
        // Deep down a zugzwang would cost too much: the same depth without null moves confirms.
        srch->null_forbidden = true;
        const int verified = node(beta - 1, beta, depth - r, index, false);
        srch->null_forbidden = false;
        if (srch->abort_search != 0) return 0;
        if (verified >= beta) return result;
      }
    }

    // ProbCut: a good capture whose shallow search clears beta by a margin
    // would very likely hold beta at full depth too.
    if (depth >= PROBCUT_MIN_DEPTH && beta > -MATE_BOUND && beta < MATE_BOUND &&
        !(tt_hit && tt_depth >= depth - PROBCUT_REDUCTION && tt_score < beta + PROBCUT_MARGIN && tt_flag != TT_LOWER)) {
      const int probcut_beta = beta + PROBCUT_MARGIN;
      const int end = generate_captures(brd.turn, index);
      for (int i = index; i < end; ++i) {
        move_t& m = brd.move_array[static_cast<std::size_t>(i)];
        const int s = see(brd.turn, m);
        m.key = s < probcut_beta - eval ? KEY_LEFT_OUT : s;
      }
      for (int i = index; const move_t* made = make_next_capture(i, end); ++i) {
        const move_t& m = *made;
        brd.turn = opponent(brd.turn);
        ++brd.current_ply;
        const bool gives_check = in_check_now();
        srch->move_to_ply[brd.current_ply] = m.from_to;
        network_note_move(brd.current_ply, m, opponent(brd.turn));
        // A check is not settled by captures: it goes to the shallow search directly.
        int value = gives_check ? probcut_beta : -quiescence(-probcut_beta, -probcut_beta + 1, end);
        if (value >= probcut_beta && srch->abort_search == 0)
          value = -child(-probcut_beta, -probcut_beta + 1, depth - 1 - PROBCUT_REDUCTION, end, gives_check, !cut_node);
        --brd.current_ply;
        brd.turn = opponent(brd.turn);
        undo_move(m, brd.current_ply);
        if (srch->abort_search != 0) break;
        if (value >= probcut_beta) {
          const std::int32_t cut_move = m.from_to;
          clear_move_list(index, end);
          if (use_table) store(signature, cut_move, value, depth - PROBCUT_REDUCTION, TT_LOWER);
          return value;
        }
      }
      clear_move_list(index, end);
      if (srch->abort_search != 0) return 0;
    }
  }

  // Without a table move the node is likely new: a shallower search is cheaper and rarely worse.
  if (tt_move == 0 && depth >= IIR_MIN_DEPTH && !root && (pv_node || cut_node)) --depth;

  // Singular: when every other move falls well short of the table's value,
  // the table move alone holds the node and is searched deeper. When even
  // the others reach beta, several moves cut and the node is left at once.
  bool singular = false;
  if (!root && excluded == 0 && depth >= SINGULAR_MIN_DEPTH && tt_move != 0 &&
      tt_depth >= depth - SINGULAR_TT_DEPTH_SLACK && (tt_flag == TT_LOWER || tt_flag == TT_EXACT) &&
      tt_score < MATE_BOUND && tt_score > -MATE_BOUND) {
    const int singular_beta = tt_score - SINGULAR_MARGIN * depth;
    srch->excluded_move[ply] = tt_move;
    const int value = node(singular_beta - 1, singular_beta, (depth - 1) / 2, index, cut_node);
    srch->excluded_move[ply] = 0;
    if (srch->abort_search != 0) return 0;
    if (value < singular_beta)
      singular = true;
    else if (singular_beta >= beta)
      return singular_beta;
  }

  const int new_index = generate_moves(brd.turn, index);
  brd.gamestat.moves_generated_in_search += static_cast<std::uint64_t>(new_index - index);
  const std::int32_t prev = srch->move_to_ply[ply];
  score_moves(index, new_index, tt_move, prev);

  const int original_alpha = alpha;
  int best = -INF;
  std::int32_t best_move = 0;
  bool best_quiet = true;
  int legal = 0;
  int searched = 0;
  int quiet_count = 0;
  int tried_count = 0;
  // At the horizon (a check extended it) the children are quiescence nodes.
  const bool horizon = depth <= 0;
  const int lmp_limit = (LMP_BASE + depth * depth) / (improving ? 1 : 2);

  for (int i = index; i < new_index; ++i) {
    ++brd.gamestat.moves_looked_at_in_search;
    pick(i, new_index);
    const move_t& m = brd.move_array[static_cast<std::size_t>(i)];
    if (restricted_root && (root_move_excluded(m) || multipv_root_excluded(m))) continue;
    if (m.from_to == excluded) continue;
    const bool quiet = is_quiet(m);
    const bool special_quiet = m.key == KEY_KILLER_1 || m.key == KEY_KILLER_2 || m.key == KEY_COUNTER;

    // Pruning near the leaves, once a move holds off a mate. Late move and
    // futility pruning need no exchange value; a good capture's is known to
    // be at least 0 from its ordering key.
    const bool may_prune = !root && !in_check && best > -MATE_BOUND && m.key != KEY_HASH;
    bool prune = false;
    if (may_prune) {
      // Past the count, quiet moves that give no check are not even made.
      if (quiet && depth <= LMP_MAX_DEPTH && quiet_count >= lmp_limit && !quiet_move_gives_check(m)) continue;
      if (quiet) prune = depth <= FUTILITY_MAX_DEPTH && eval + FUTILITY_BASE + FUTILITY_MARGIN * depth <= alpha;
      if (!prune && depth <= SEE_PRUNE_MAX_DEPTH) {
        if (quiet)
          prune = see(brd.turn, m) < -SEE_QUIET_MARGIN * depth;
        else if (m.key < KEY_GOOD_CAPTURE)
          prune = see(brd.turn, m) < -SEE_CAPTURE_MARGIN * depth;
      }
    }

    if (make_move(m, brd.current_ply) == 0) {
      undo_move(m, brd.current_ply);
      continue;
    }
    ++legal;
    if (root && srch->global_search_state == ANALYZING) search_report.status(legal, i, depth);
    brd.turn = opponent(brd.turn);
    ++brd.current_ply;
    // A move about to be pruned needs only the plain attack test, not the
    // child's pins as well.
    const bool gives_check = prune ? attacks(opponent(brd.turn), king_square_of(brd.turn)) != 0 : in_check_now();

    if (prune && !gives_check) {
      --brd.current_ply;
      brd.turn = opponent(brd.turn);
      undo_move(m, brd.current_ply);
      if (quiet) ++quiet_count;
      continue;
    }
    if (quiet) {
      if (tried_count < MAX_QUIETS) srch->quiets_tried[ply][static_cast<std::size_t>(tried_count++)] = m.from_to;
      ++quiet_count;
    }

    tt_prefetch(brd.move_flags[brd.current_ply].hash);
    srch->move_to_ply[brd.current_ply] = m.from_to;
    network_note_move(brd.current_ply, m, opponent(brd.turn));
    const int extension = in_check || (singular && m.from_to == tt_move) ? 1 : 0;
    const int new_depth = depth - 1 + extension;
    int value = 0;
    if (searched == 0) {
      value = -child(-beta, -alpha, new_depth, new_index, gives_check && !horizon, !pv_node && !cut_node);
    } else {
      int r = 0;
      if (depth >= LMR_MIN_DEPTH && searched >= (pv_node ? LMR_MIN_SEARCHED_PV : LMR_MIN_SEARCHED) && !in_check &&
          !gives_check && (quiet || m.key < KEY_GOOD_CAPTURE)) {
        r = reduction(depth, searched + 1);
        if (pv_node) --r;
        if (!improving) ++r;
        if (cut_node) ++r;
        if (special_quiet) --r;
        if (quiet) r -= history_score(opponent(brd.turn), m.from_to) / LMR_HISTORY_DIVISOR;
        if (r < 0) r = 0;
        if (r > new_depth - 1) r = new_depth - 1 > 0 ? new_depth - 1 : 0;
      }
      value = -child(-alpha - 1, -alpha, new_depth - r, new_index, gives_check && !horizon, true);
      if (value > alpha && r > 0 && srch->abort_search == 0)
        value = -child(-alpha - 1, -alpha, new_depth, new_index, gives_check && !horizon, !cut_node);
      if (value > alpha && pv_node && srch->abort_search == 0)
        value = -child(-beta, -alpha, new_depth, new_index, gives_check && !horizon, false);
    }
    ++searched;
    --brd.current_ply;
    brd.turn = opponent(brd.turn);
    undo_move(m, brd.current_ply);
    if (srch->abort_search != 0) {
      clear_move_list(index, new_index);
      return 0;
    }

    if (value <= best) continue;
    best = value;
    if (value <= alpha) continue;
    best_move = m.from_to;
    best_quiet = quiet;
    if (value >= beta) {
      if (root) {
        clear_pv();
        update_pv(&m);
      } else if (value < window_beta) {
        // The quickest mate there is from here: the best value, not a bound.
        update_pv(&m);
      }
      if (quiet) {
        if ((brd.gameopt.options & OPT_KILLERS) != 0) update_killers(m.from_to);
        const int bonus = depth * depth + depth;
        update_history(brd.turn, m.from_to, bonus);
        // The cutting move itself is the last one recorded.
        for (int q = 0; q + 1 < tried_count; ++q)
          update_history(brd.turn, srch->quiets_tried[ply][static_cast<std::size_t>(q)], -bonus);
        update_counter_move(prev, m.from_to);
      }
      break;
    }
    alpha = value;
    update_pv(&m);
    if (root) search_report.thinking_line(depth, POST_BEST_MOVE, value, elapsed_seconds());
  }
  clear_move_list(index, new_index);

  // Only the excluded move was legal: it is singular.
  if (legal == 0 && excluded != 0) return alpha;
  if (legal == 0) {
    cut_pv();
    return in_check ? static_cast<int>(ply) - MATE_SCORE : 0;
  }
  // Everything pruned or left out: nothing better than alpha is known.
  if (searched == 0) return alpha;

  // The correction learns from results that the bound says are true:
  // a cut above the static value, a fail low below it, or an exact value.
  if (correction_of_node != nullptr && excluded == 0 && best < MATE_BOUND && best > -MATE_BOUND && best_quiet &&
      !(best >= beta && best <= srch->static_value[ply]) &&
      !(best <= original_alpha && best >= srch->static_value[ply]))
    update_correction(*correction_of_node, depth, best - raw_eval);

  if (use_table && excluded == 0) {
    if (best >= beta)
      store(signature, best_move, best, depth, TT_LOWER);
    else if (best > original_alpha)
      store(signature, best_move, best, depth, TT_EXACT);
    else
      store(signature, 0, best, depth, TT_UPPER);
  }
  return best;
}

}  // namespace

int strong_search(int alpha, int beta, int n, int index) {
  if (brd.current_ply == 0) srch->move_to_ply[0] = 0;
  srch->null_forbidden = false;
  return node(alpha, beta, n, index, false);
}

void reset_strong_search() {
  search_kind = SEARCH_CLASSIC;
  strong_forget();
}

void strong_forget() {
  clear_history();
  clear_counter_moves();
  for (auto& side : srch->correction) side.fill(0);
  srch->move_to_ply.fill(0);
  srch->static_value.fill(0);
  for (auto& ply : srch->quiets_tried) ply.fill(0);
  srch->excluded_move.fill(0);
  srch->null_forbidden = false;
  strong_time_reset();
}

void strong_begin() {
  age_history();
  clear_counter_moves();
  srch->move_to_ply.fill(0);
  srch->static_value.fill(0);
  srch->excluded_move.fill(0);
  for (auto& side : srch->correction)
    for (std::int32_t& e : side) e /= 2;
  strong_time_reset();
}

int strong_aspiration(int depth, int guess, local_search_state_tag& state, move_t& saved_move) {
  state = local_search_state_tag::REGULAR_SEARCH;
  if (depth < ASPIRATION_MIN_DEPTH || guess > MATE_BOUND || guess < -MATE_BOUND)
    return strong_search(-ROOT_INFINITY, ROOT_INFINITY, depth, 0);
  int delta = ASPIRATION_DELTA;
  int alpha = guess - delta;
  int beta = guess + delta;
  bool failed_low = false;
  for (;;) {
    const int score = strong_search(alpha, beta, depth, 0);
    if (srch->abort_search != 0) return score;
    if (score <= alpha && alpha > -ROOT_INFINITY) {
      search_report.thinking_line(depth, POST_FAIL_LOW, score, elapsed_seconds());
      if (!failed_low) saved_move = brd.principal_variation[0][0];
      failed_low = true;
      state = local_search_state_tag::FAIL_LOW_SEARCH;
      beta = (alpha + beta) / 2;
      alpha = score - delta > -ROOT_INFINITY ? score - delta : -ROOT_INFINITY;
    } else if (score >= beta && beta < ROOT_INFINITY) {
      search_report.thinking_line(depth, POST_FAIL_HIGH, score, elapsed_seconds());
      state = local_search_state_tag::FAIL_HIGH_SEARCH;
      beta = score + delta < ROOT_INFINITY ? score + delta : ROOT_INFINITY;
    } else {
      return score;
    }
    delta += delta / 2 + ASPIRATION_GROWTH;
  }
}
