#include "search/strong.h"

#include <strings.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/helpers.h"
#include "board/movegen.h"
#include "board/repeat.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "search/history.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/multipv.h"
#include "search/order.h"
#include "search/quies.h"
#include "search/report.h"
#include "search/search.h"
#include "search/state.h"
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

constexpr int INF = 32000;

// Ordering keys; pick() passes over keys at or below -20000.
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
          static_cast<int>(0.75 + std::log(static_cast<double>(d)) * std::log(static_cast<double>(m)) / 2.25);
  return r;
}();

int reduction(int depth, int move_number) {
  const int d = depth < MAX_DEPTH_TABLE ? depth : MAX_DEPTH_TABLE - 1;
  const int m = move_number < MAX_MOVES_TABLE ? move_number : MAX_MOVES_TABLE - 1;
  return reductions[static_cast<std::size_t>(d)][static_cast<std::size_t>(m)];
}

// Per ply: the move that led to it (0 after a null move) and its static value.
constexpr std::size_t STACK = MAX_PV + 2;
constinit thread_local std::array<std::int32_t, STACK> move_to_ply{};
constinit thread_local std::array<int, STACK> static_value{};
// The quiet moves a node tried before its cutoff: they get the history malus.
constexpr int MAX_QUIETS = 64;
constinit thread_local std::array<std::array<std::int32_t, MAX_QUIETS>, STACK> quiets_tried{};

// Per ply: the table move left out while testing whether it is singular.
constinit thread_local std::array<std::int32_t, STACK> excluded_move{};
// Correction of the static value by pawn structure: how far, on average, the
// searches of positions with these pawns ended from their static value, in
// 1/256 of a centipawn, for each side to move. Pruning decisions take the
// corrected value; the evaluation itself is untouched.
constexpr std::size_t CORRECTION_SIZE = 16384;
constexpr int CORRECTION_GRAIN = 256;
constexpr int CORRECTION_LIMIT = 200 * CORRECTION_GRAIN;
constinit thread_local std::array<std::array<std::int32_t, CORRECTION_SIZE>, 2> correction{};

std::int32_t& correction_entry() {
  return correction[turn == WHITE ? 0 : 1][move_flags[current_ply].phash.part_one & (CORRECTION_SIZE - 1)];
}

// Moves the entry towards diff (the search's result less the static value),
// the more the deeper the search was.
void update_correction(std::int32_t& e, int depth, int diff) {
  const int weight = std::min(depth + 1, 16);
  const int v = (e * (256 - weight) + std::clamp(diff, -400, 400) * CORRECTION_GRAIN * weight) / 256;
  e = std::clamp(v, -CORRECTION_LIMIT, CORRECTION_LIMIT);
}

// No null move right after one, nor inside the verification of one.
constinit thread_local bool null_forbidden = false;

// Time manager state of the running search.
constinit thread_local std::int32_t last_best = 0;
constinit thread_local int stable_iterations = 0;
constinit thread_local int previous_score = 0;

bool in_check_now() { return king_in_check_at(current_ply) != 0; }

// The side to move has a piece besides king and pawns: a null move is then
// very unlikely to stand in for a zugzwang.
bool has_pieces() {
  const move_flag_t& f = move_flags[current_ply];
  const std::uint32_t mat = turn == WHITE ? f.w_material : f.b_material;
  return (mat & 0xFFFFU) != 0;
}

int king_square_of(unsigned side) {
  const move_flag_t& f = move_flags[current_ply];
  return side == WHITE ? f.white_king_square : f.black_king_square;
}

bool on_line_to_king(int piece, int step) {
  const bool straight = step == 1 || step == -1 || step == 16 || step == -16;
  return piece == QUEEN || piece == (straight ? ROOK : BISHOP);
}

bool is_quiet(const move_t& m) { return m.cap_pro == 0; }

float elapsed_seconds() { return static_cast<float>(time_diff(game_time.timestamp, get_time())); }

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
  const std::int32_t k0 = current_ply < MAX_PV ? Killer[current_ply][0].from_to : 0;
  const std::int32_t k1 = current_ply < MAX_PV ? Killer[current_ply][1].from_to : 0;
  const std::int32_t counter = counter_move(prev);
  for (int i = index; i < end; ++i) {
    move_t& m = move_array[static_cast<std::size_t>(i)];
    if (hash_move != 0 && m.from_to == hash_move) {
      m.key = KEY_HASH;
      hash_move = 0;
    } else if (!is_quiet(m)) {
      const int s = see(turn, m);
      // Among good captures the larger victim first.
      const int victim = see_piece_value[static_cast<std::size_t>(move_captured(m))] / 10;
      m.key = s >= 0 ? KEY_GOOD_CAPTURE + s / 4 + victim : KEY_BAD_CAPTURE + s / 4;
      if (m.key <= KEY_BAD_CAPTURE - 4000) m.key = KEY_BAD_CAPTURE - 4000;
    } else if (m.from_to == k0 || m.from_to == k1) {
      m.key = m.from_to == k0 ? KEY_KILLER_1 : KEY_KILLER_2;
    } else if (m.from_to == counter) {
      m.key = KEY_COUNTER;
    } else {
      m.key = history_score(turn, m.from_to);
    }
  }
}

// Captures keyed at or below this are left out.
constexpr std::int32_t KEY_LEFT_OUT = -30000;

// Makes the next legal capture of [i, end) in key order and returns it, or
// nullptr when the rest are left out or there are none.
const move_t* make_next_capture(int& i, int end) {
  for (; i < end; ++i) {
    pick(i, end);
    const move_t& m = move_array[static_cast<std::size_t>(i)];
    if (m.key <= KEY_LEFT_OUT) return nullptr;
    if (make_move(m, current_ply) != 0) return &m;
    undo_move(m, current_ply);
  }
  return nullptr;
}

int quiescence(int alpha, int beta, int index) {
  ++gamestat.quies_nps;
  if (current_ply > selective_depth) selective_depth = current_ply;

  const int stand = evaluate(alpha, beta);
  if (beyond_search_limits(index)) {
    cut_pv();
    return stand;
  }
  if (stand >= beta) return stand;
  // A lazy value below the window may be up to max_pos_score short.
  const int base = stand < alpha ? stand + max_pos_score : stand;
  int best = stand;
  if (stand > alpha) {
    cut_pv();
    alpha = stand;
  }

  const int new_index = generate_captures(turn, index);
  for (int i = index; i < new_index; ++i) {
    move_t& m = move_array[static_cast<std::size_t>(i)];
    // Losing captures are left out; a capture that even winning its victim
    // outright cannot bring up to alpha is too.
    if (base + see_piece_value[static_cast<std::size_t>(move_captured(m))] + 200 <= alpha && move_promotion(m) == 0) {
      m.key = KEY_LEFT_OUT;
      continue;
    }
    const int s = see(turn, m);
    m.key = s < 0 ? KEY_LEFT_OUT : s * 16 + see_piece_value[static_cast<std::size_t>(move_captured(m))] / 10;
  }
  for (int i = index; const move_t* made = make_next_capture(i, new_index); ++i) {
    const move_t& m = *made;
    ++current_ply;
    turn = opponent(turn);
    const int value = -quiescence(-beta, -alpha, new_index);
    --current_ply;
    turn = opponent(turn);
    undo_move(m, current_ply);
    if (abort_search != 0) break;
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
  if (abort_search != 0) return 0;
  ++gamestat.search_nps;
  if (current_ply > selective_depth) selective_depth = current_ply;

  if (gamestat.evals > game_time.next_time_check) {
    poll_clock_and_input();
    if (abort_search != 0) return 0;
  }

  const bool root = current_ply == 0;
  const bool pv_node = beta - alpha > 1;
  const unsigned ply = current_ply;

  if (beyond_search_limits(index)) {
    cut_pv();
    return evaluate(-INF, INF);
  }

  const position_hash_t& signature = move_flags[ply].hash;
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
  const bool use_table = (gameopt.options & OPT_TRANSREF) != 0 && !restricted_root;

  std::int32_t tt_move = 0;
  int tt_score = 0;
  int tt_depth = -1;
  int tt_flag = 0;
  const bool tt_hit = tt_retrieve(signature, tt_move, tt_score, tt_depth, tt_flag) == 1;
  const std::int32_t excluded = excluded_move[ply];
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
  if (root && tt_move == 0) tt_move = principal_variation[0][0].from_to;

  const bool in_check = in_check_now();
  int eval = 0;
  int raw_eval = 0;
  std::int32_t* correction_of_node = nullptr;
  bool improving = false;
  if (!in_check) {
    raw_eval = evaluate(-INF, INF);
    correction_of_node = &correction_entry();
    eval = raw_eval + *correction_of_node / CORRECTION_GRAIN;
    improving = ply >= 2 && eval > static_value[ply - 2];
  } else {
    eval = -INF;
  }
  static_value[ply] = in_check ? (ply >= 2 ? static_value[ply - 2] : 0) : eval;
  // A stored bound on the side of the static value is the better guess for pruning.
  if (!in_check && tt_hit && tt_score < MATE_BOUND && tt_score > -MATE_BOUND &&
      (tt_flag == TT_EXACT || (tt_flag == TT_LOWER && tt_score > eval) || (tt_flag == TT_UPPER && tt_score < eval)))
    eval = tt_score;

  if (!pv_node && !in_check && !root && excluded == 0) {
    // Razoring: far below alpha near the leaves, only a capture could help.
    if (depth <= 3 && eval + 250 * depth <= alpha && alpha < MATE_BOUND) {
      const int value = quiescence(alpha, alpha + 1, index);
      if (abort_search != 0) return 0;
      if (value <= alpha) return value;
    }
    // Reverse futility: far enough above beta near the leaves, a move will hold it.
    if (depth <= 6 && eval - 80 * (depth - (improving ? 1 : 0)) >= beta && beta > -MATE_BOUND && eval < MATE_BOUND)
      return eval;

    // Null move.
    if (!null_forbidden && depth >= 3 && eval >= beta && (gameopt.options & OPT_NULLMOVE) != 0 && has_pieces() &&
        move_to_ply[ply] != 0) {
      int r = 3 + depth / 4 + ((eval - beta) / 200 < 3 ? (eval - beta) / 200 : 3);
      if (r > depth - 1) r = depth - 1;
      make_null_move(ply);
      tt_prefetch(move_flags[ply + 1].hash);
      ++current_ply;
      turn = opponent(turn);
      move_to_ply[current_ply] = 0;
      const int value = -child(-beta, -beta + 1, depth - 1 - r, index, false, !cut_node);
      --current_ply;
      turn = opponent(turn);
      if (abort_search != 0) return 0;
      if (value >= beta) {
        const int result = value > MATE_BOUND ? beta : value;
        if (depth < 12) return result;
        // Deep down a zugzwang would cost too much: the same depth without null moves confirms.
        null_forbidden = true;
        const int verified = node(beta - 1, beta, depth - r, index, false);
        null_forbidden = false;
        if (abort_search != 0) return 0;
        if (verified >= beta) return result;
      }
    }

    // ProbCut: a good capture whose shallow search clears beta by a margin
    // would very likely hold beta at full depth too.
    if (depth >= 5 && beta > -MATE_BOUND && beta < MATE_BOUND &&
        !(tt_hit && tt_depth >= depth - 3 && tt_score < beta + 200 && tt_flag != TT_LOWER)) {
      const int probcut_beta = beta + 200;
      const int end = generate_captures(turn, index);
      for (int i = index; i < end; ++i) {
        move_t& m = move_array[static_cast<std::size_t>(i)];
        const int s = see(turn, m);
        m.key = s < probcut_beta - eval ? KEY_LEFT_OUT : s;
      }
      for (int i = index; const move_t* made = make_next_capture(i, end); ++i) {
        const move_t& m = *made;
        turn = opponent(turn);
        ++current_ply;
        const bool gives_check = in_check_now();
        move_to_ply[current_ply] = m.from_to;
        // A check is not settled by captures: it goes to the shallow search directly.
        int value = gives_check ? probcut_beta : -quiescence(-probcut_beta, -probcut_beta + 1, end);
        if (value >= probcut_beta && abort_search == 0)
          value = -child(-probcut_beta, -probcut_beta + 1, depth - 4, end, gives_check, !cut_node);
        --current_ply;
        turn = opponent(turn);
        undo_move(m, current_ply);
        if (abort_search != 0) break;
        if (value >= probcut_beta) {
          const std::int32_t cut_move = m.from_to;
          clear_move_list(index, end);
          if (use_table) store(signature, cut_move, value, depth - 3, TT_LOWER);
          return value;
        }
      }
      clear_move_list(index, end);
      if (abort_search != 0) return 0;
    }
  }

  // Without a table move the node is likely new: a shallower search is cheaper and rarely worse.
  if (tt_move == 0 && depth >= 4 && !root && (pv_node || cut_node)) --depth;

  // Singular: when every other move falls well short of the table's value,
  // the table move alone holds the node and is searched deeper. When even
  // the others reach beta, several moves cut and the node is left at once.
  bool singular = false;
  if (!root && excluded == 0 && depth >= 8 && tt_move != 0 && tt_depth >= depth - 3 &&
      (tt_flag == TT_LOWER || tt_flag == TT_EXACT) && tt_score < MATE_BOUND && tt_score > -MATE_BOUND) {
    const int singular_beta = tt_score - 2 * depth;
    excluded_move[ply] = tt_move;
    const int value = node(singular_beta - 1, singular_beta, (depth - 1) / 2, index, cut_node);
    excluded_move[ply] = 0;
    if (abort_search != 0) return 0;
    if (value < singular_beta)
      singular = true;
    else if (singular_beta >= beta)
      return singular_beta;
  }

  const int new_index = generate_moves(turn, index);
  gamestat.moves_generated_in_search += static_cast<std::uint64_t>(new_index - index);
  const std::int32_t prev = move_to_ply[ply];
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
  const int lmp_limit = (3 + depth * depth) / (improving ? 1 : 2);

  for (int i = index; i < new_index; ++i) {
    ++gamestat.moves_looked_at_in_search;
    pick(i, new_index);
    const move_t& m = move_array[static_cast<std::size_t>(i)];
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
      if (quiet && depth <= 8 && quiet_count >= lmp_limit && !quiet_move_gives_check(m)) continue;
      if (quiet) prune = depth <= 6 && eval + 100 + 100 * depth <= alpha;
      if (!prune && depth <= 6) {
        if (quiet)
          prune = see(turn, m) < -60 * depth;
        else if (m.key < KEY_GOOD_CAPTURE)
          prune = see(turn, m) < -100 * depth;
      }
    }

    if (make_move(m, current_ply) == 0) {
      undo_move(m, current_ply);
      continue;
    }
    ++legal;
    if (root && global_search_state == ANALYZING) search_report.status(legal, i, depth);
    turn = opponent(turn);
    ++current_ply;
    // A move about to be pruned needs only the plain attack test, not the
    // child's pins as well.
    const bool gives_check = prune ? attacks(opponent(turn), king_square_of(turn)) != 0 : in_check_now();

    if (prune && !gives_check) {
      --current_ply;
      turn = opponent(turn);
      undo_move(m, current_ply);
      if (quiet) ++quiet_count;
      continue;
    }
    if (quiet) {
      if (tried_count < MAX_QUIETS) quiets_tried[ply][static_cast<std::size_t>(tried_count++)] = m.from_to;
      ++quiet_count;
    }

    tt_prefetch(move_flags[current_ply].hash);
    move_to_ply[current_ply] = m.from_to;
    const int extension = in_check || (singular && m.from_to == tt_move) ? 1 : 0;
    const int new_depth = depth - 1 + extension;
    int value = 0;
    if (searched == 0) {
      value = -child(-beta, -alpha, new_depth, new_index, gives_check && !horizon, !pv_node && !cut_node);
    } else {
      int r = 0;
      if (depth >= 3 && searched >= (pv_node ? 3 : 2) && !in_check && !gives_check &&
          (quiet || m.key < KEY_GOOD_CAPTURE)) {
        r = reduction(depth, searched + 1);
        if (pv_node) --r;
        if (!improving) ++r;
        if (cut_node) ++r;
        if (special_quiet) --r;
        if (quiet) r -= history_score(opponent(turn), m.from_to) / 4096;
        if (r < 0) r = 0;
        if (r > new_depth - 1) r = new_depth - 1 > 0 ? new_depth - 1 : 0;
      }
      value = -child(-alpha - 1, -alpha, new_depth - r, new_index, gives_check && !horizon, true);
      if (value > alpha && r > 0 && abort_search == 0)
        value = -child(-alpha - 1, -alpha, new_depth, new_index, gives_check && !horizon, !cut_node);
      if (value > alpha && pv_node && abort_search == 0)
        value = -child(-beta, -alpha, new_depth, new_index, gives_check && !horizon, false);
    }
    ++searched;
    --current_ply;
    turn = opponent(turn);
    undo_move(m, current_ply);
    if (abort_search != 0) {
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
        if ((gameopt.options & OPT_KILLERS) != 0) update_killers(m.from_to);
        const int bonus = depth * depth + depth;
        update_history(turn, m.from_to, bonus);
        // The cutting move itself is the last one recorded.
        for (int q = 0; q + 1 < tried_count; ++q)
          update_history(turn, quiets_tried[ply][static_cast<std::size_t>(q)], -bonus);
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
      !(best >= beta && best <= static_value[ply]) && !(best <= original_alpha && best >= static_value[ply]))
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

bool quiet_move_gives_check(const move_t& m) {
  const int from = move_from(m);
  const int to = move_to(m);
  const int k = king_square_of(opponent(turn));
  const auto at = [](int sq) { return BOARD[static_cast<std::size_t>(sq)]; };
  const int piece = entry_piece(*at(from));
  const int d = k - to;
  if (piece == KNIGHT) {
    if (d == 14 || d == -14 || d == 18 || d == -18 || d == 31 || d == -31 || d == 33 || d == -33) return true;
  } else if (piece == PAWN) {
    if (turn == WHITE ? (d == 15 || d == 17) : (d == -15 || d == -17)) return true;
  } else if (piece != KING) {
    const int step = vector[static_cast<std::size_t>(to - k + 128)];
    if (step != 0 && on_line_to_king(piece, step)) {
      int sq = to + step;
      while (sq != k && (at(sq) == nullptr || sq == from)) sq += step;
      if (sq == k) return true;
    }
  }
  // Uncovered: from the king out through the square left, past it to a slider of ours.
  const int step = vector[static_cast<std::size_t>(k - from + 128)];
  if (step == 0) return false;
  int sq = k + step;
  while (sq != from && sq != to && at(sq) == nullptr) sq += step;
  if (sq != from) return false;  // blocked, or the man stays on the line
  for (sq += step; on_board(sq) && sq != to && at(sq) == nullptr; sq += step) {
  }
  if (!on_board(sq) || sq == to) return false;
  const plistentry_t* e = at(sq);
  return entry_colour(e) == turn && on_line_to_king(entry_piece(*e), step);
}

int strong_search(int alpha, int beta, int n, int index) {
  if (current_ply == 0) move_to_ply[0] = 0;
  null_forbidden = false;
  return node(alpha, beta, n, index, false);
}

void reset_strong_search() {
  search_kind = SEARCH_CLASSIC;
  strong_forget();
}

void strong_forget() {
  clear_history();
  clear_counter_moves();
  for (auto& side : correction) side.fill(0);
  move_to_ply.fill(0);
  static_value.fill(0);
  for (auto& ply : quiets_tried) ply.fill(0);
  excluded_move.fill(0);
  null_forbidden = false;
  last_best = 0;
  stable_iterations = 0;
  previous_score = 0;
}

void strong_begin() {
  age_history();
  clear_counter_moves();
  move_to_ply.fill(0);
  static_value.fill(0);
  excluded_move.fill(0);
  for (auto& side : correction)
    for (std::int32_t& e : side) e /= 2;
  last_best = 0;
  stable_iterations = 0;
  previous_score = 0;
}

bool strong_stop_after_iteration(int depth, std::int32_t best_from_to, int score) {
  if (best_from_to == last_best)
    ++stable_iterations;
  else
    stable_iterations = 0;
  last_best = best_from_to;
  const int drop = previous_score - score;
  previous_score = score;
  // Only the engine's own move under a game clock: other limits are the user's.
  if (global_search_state != SEARCHING || game_time.kind != limit_kind_tag::GAME_CLOCK || depth < 4) return false;
  // The soft limit: a share of the clock's target, less when the best move
  // stays, more when it changes or the score falls. The hard limit is the
  // clock test inside the search.
  double share = 1.0;
  if (stable_iterations >= 3)
    share = 0.45;
  else if (stable_iterations >= 1)
    share = 0.65;
  else
    share = 1.1;
  if (drop > 30) share *= 1.5;
  // After a ponder hit the time counts from the start of pondering, as the stop time does.
  const std::uint64_t now = get_time();
  if (now < game_time.timestamp) return false;
  return static_cast<double>(now - game_time.timestamp) >= share * static_cast<double>(clock_target);
}

int strong_aspiration(int depth, int guess, local_search_state_tag& state, move_t& saved_move) {
  state = local_search_state_tag::REGULAR_SEARCH;
  if (depth < 4 || guess > MATE_BOUND || guess < -MATE_BOUND)
    return strong_search(-ROOT_INFINITY, ROOT_INFINITY, depth, 0);
  int delta = 20;
  int alpha = guess - delta;
  int beta = guess + delta;
  bool failed_low = false;
  for (;;) {
    const int score = strong_search(alpha, beta, depth, 0);
    if (abort_search != 0) return score;
    if (score <= alpha && alpha > -ROOT_INFINITY) {
      search_report.thinking_line(depth, POST_FAIL_LOW, score, elapsed_seconds());
      if (!failed_low) saved_move = principal_variation[0][0];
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
    delta += delta / 2 + 5;
  }
}
