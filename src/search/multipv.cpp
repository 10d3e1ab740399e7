#include "search/multipv.h"

#include <cstdint>

#include "board/data.h"
#include "board/execute.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/report.h"
#include "search/search.h"
#include "search/thread_state.h"
#include "search/threads.h"

int multipv_lines = MULTIPV_MIN;

bool set_multipv_lines(int k) {
  if (k < MULTIPV_MIN || k > MULTIPV_MAX) return false;
  multipv_lines = k;
  return true;
}

namespace {

// More than any position has legal moves.
constexpr int MAX_ROOT_MOVES = 256;

// A root move by its squares and promotion piece: the underpromotions are
// moves of their own.
struct root_move_key {
  std::int32_t from_to = 0;
  int promotion = 0;
};

root_move_key key_of(const move_t& m) { return {m.from_to, move_promotion(m)}; }
bool same_key(const root_move_key& k, const move_t& m) {
  return k.from_to == m.from_to && k.promotion == move_promotion(m);
}

// A set of root moves, without allocation.
struct root_move_set {
  std::array<root_move_key, MAX_ROOT_MOVES> keys{};
  int count = 0;

  bool has(const move_t& m) const {
    for (int i = 0; i < count; ++i)
      if (same_key(keys[static_cast<std::size_t>(i)], m)) return true;
    return false;
  }
  void add(const move_t& m) {
    if (count < MAX_ROOT_MOVES && !has(m)) keys[static_cast<std::size_t>(count++)] = key_of(m);
  }
  void remove(const move_t& m) {
    for (int i = 0; i < count; ++i) {
      if (!same_key(keys[static_cast<std::size_t>(i)], m)) continue;
      keys[static_cast<std::size_t>(i)] = keys[static_cast<std::size_t>(--count)];
      return;
    }
  }
};

// The user's exclusions and the root position they were made in.
root_move_set user_excluded{};
position_hash_t user_excluded_root{};
// The first moves of the lines the running depth has shown.
root_move_set shown{};

// What the running search does.
bool exclusions_apply = false;  // analysis with user exclusions at this root
bool holding = false;           // several lines
int passes = 1;                 // lines per depth
int candidates = 0;             // root moves there are to search
bool root_has_moves = true;

// The lines of the depth before (the report), and those of the running depth.
std::array<pv_line_tag, MULTIPV_MAX> previous{};
int previous_count = 0;
std::array<pv_line_tag, MULTIPV_MAX> current{};
std::array<pv_line_tag, MULTIPV_MAX> report{};

bool user_exclusions_here() { return user_excluded.count > 0 && user_excluded_root == brd.move_flags[0].hash; }

// Calls f for each legal move at the root.
template <typename F>
void for_each_root_move(F f) {
  const int end = generate_moves(brd.turn, 0);
  for (int i = 0; i < end; ++i) {
    const move_t& m = brd.move_array[static_cast<std::size_t>(i)];
    if (make_move(m, 0) != 0) {
      undo_move(m, 0);
      f(m);
    } else {
      undo_move(m, 0);
    }
  }
  clear_move_list(0, end);
}

bool complete_at_root(move_t& m) {
  move_t probe = m;
  if (m.from_to == 0 || verify_move(probe, 0, brd.turn) == 0) return false;
  if (move_promotion(m) != 0 && move_promotion(probe) != move_promotion(m)) return false;
  m = probe;
  return true;
}

void touch_user_exclusions() {
  if (user_excluded_root != brd.move_flags[0].hash) user_excluded.count = 0;
  user_excluded_root = brd.move_flags[0].hash;
}

void copy_line(pv_line_tag& to, int depth, int score) {
  to.depth = depth;
  to.seldepth = static_cast<int>(srch->selective_depth) > depth ? static_cast<int>(srch->selective_depth) : depth;
  to.score = score;
  to.moves = brd.principal_variation[0];
}

// Best first; lines of equal score keep the order in which they were found.
void order_by_score(std::array<pv_line_tag, MULTIPV_MAX>& lines, int n) {
  for (int i = 1; i < n; ++i) {
    for (int j = i; j > 0 && lines[static_cast<std::size_t>(j)].score > lines[static_cast<std::size_t>(j - 1)].score;
         --j)
      std::swap(lines[static_cast<std::size_t>(j)], lines[static_cast<std::size_t>(j - 1)]);
  }
}

bool first_move_in(const std::array<pv_line_tag, MULTIPV_MAX>& lines, int n, const move_t& m) {
  for (int i = 0; i < n; ++i)
    if (same_key(key_of(lines[static_cast<std::size_t>(i)].moves[0]), m)) return true;
  return false;
}

}  // namespace

bool exclude_root_move(move_t& m) {
  if (!complete_at_root(m)) return false;
  touch_user_exclusions();
  user_excluded.add(m);
  return true;
}

bool include_root_move(move_t& m) {
  if (!complete_at_root(m)) return false;
  touch_user_exclusions();
  user_excluded.remove(m);
  return true;
}

void exclude_all_root_moves() {
  touch_user_exclusions();
  for_each_root_move([](const move_t& m) { user_excluded.add(m); });
}

void include_all_root_moves() { user_excluded.count = 0; }

void exclusions_follow_position() {
  if (user_excluded_root != brd.move_flags[0].hash) user_excluded.count = 0;
}

// The lines shown so far change between the main thread's passes: a helper
// keeps to the user's exclusions alone.
bool multipv_root_restricted() { return exclusions_apply || (!srch->search_helper && shown.count > 0); }

bool multipv_root_excluded(const move_t& m) {
  return (exclusions_apply && user_excluded.has(m)) || (!srch->search_helper && shown.has(m));
}

void multipv_begin(global_search_state_tag state) {
  shown.count = 0;
  previous_count = 0;
  exclusions_apply = state == ANALYZING && user_exclusions_here();
  holding = false;
  passes = 1;
  root_has_moves = true;
  if (multipv_lines <= 1 && !exclusions_apply) return;
  candidates = 0;
  int legal = 0;
  for_each_root_move([&](const move_t& m) {
    ++legal;
    if (!root_move_excluded(m) && !(exclusions_apply && user_excluded.has(m))) ++candidates;
  });
  root_has_moves = legal > 0;
  // Mate and stalemate are found and told by the single search.
  if (!root_has_moves) {
    exclusions_apply = false;
    return;
  }
  passes = candidates < multipv_lines ? candidates : multipv_lines;
  holding = multipv_lines > 1 && candidates > 0;
}

bool multipv_nothing_to_search() { return root_has_moves && candidates == 0 && exclusions_apply; }

bool multipv_holds_posts() { return holding; }

void multipv_forget() {
  shown.count = 0;
  previous_count = 0;
  holding = false;
}

int multipv_further_lines(int depth, int best_score) {
  copy_line(current[0], depth, best_score);
  int done = 1;
  shown.count = 0;
  shown.add(current[0].moves[0]);
  for (int j = 1; j < passes; ++j) {
    // A pass that finds nothing above its window must not show the line before.
    brd.principal_variation[0][0] = move_t{};
    const int guess = j < previous_count ? previous[static_cast<std::size_t>(j)].score
                                         : current[static_cast<std::size_t>(j - 1)].score;
    auto state = local_search_state_tag::REGULAR_SEARCH;
    move_t saved_move{};
    const int score = aspiration_search(depth, guess, state, saved_move);
    if (srch->abort_search != 0 || brd.principal_variation[0][0].from_to == 0) break;
    copy_line(current[static_cast<std::size_t>(j)], depth, score);
    shown.add(brd.principal_variation[0][0]);
    ++done;
  }
  shown.count = 0;
  order_by_score(current, done);

  // Cut short: the slots not done at this depth keep their lines of the depth
  // before, as far as their moves are not shown above.
  int n = 0;
  for (int i = 0; i < done; ++i) report[static_cast<std::size_t>(n++)] = current[static_cast<std::size_t>(i)];
  if (done < passes) {
    for (int i = 0; i < previous_count && n < passes; ++i) {
      const pv_line_tag& old = previous[static_cast<std::size_t>(i)];
      if (!first_move_in(current, done, old.moves[0])) report[static_cast<std::size_t>(n++)] = old;
    }
  }
  search_report.depth_lines(report.data(), n, static_cast<float>(elapsed_seconds()));
  for (int i = 0; i < n; ++i) previous[static_cast<std::size_t>(i)] = report[static_cast<std::size_t>(i)];
  previous_count = n;
  brd.principal_variation[0] = report[0].moves;
  return report[0].score;
}

int multipv_reported_lines(const pv_line_tag*& lines) {
  lines = previous.data();
  return holding ? previous_count : 0;
}
