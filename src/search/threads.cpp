#include "search/threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "board/data.h"
#include "board/repeat.h"
#include "board/thread_state.h"
#include "eval/tables.h"
#include "eval/thread_state.h"
#include "search/history.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/record.h"
#include "search/search.h"
#include "search/state.h"
#include "search/strong.h"
#include "search/thread_state.h"
#include "search/transref.h"

namespace {

// The depth the main thread is searching.
std::atomic<int> main_depth{0};

// What waking the helpers cost the running search by the wall clock.
std::chrono::steady_clock::time_point start_began{};
std::chrono::steady_clock::duration start_cost{};

// A helper publishes its count this many evaluations apart.
constexpr std::int64_t PUBLISH_INTERVAL = 4096;

// A helper copies its root from the main thread's record; the main thread
// waits meanwhile, so that its state holds still.
struct job_tag {
  std::uint64_t number = 0;
  int depth = 0;
};

struct helper_tag {
  int index = 0;
  std::thread thread;
  std::atomic<int>* stop = nullptr;  // the helper's abort_search
  std::atomic<std::int64_t> evals{0};
  bool quit = false;
  // The last iteration it finished: its depth, score and line.
  std::atomic<int> completed{0};
  std::mutex result_mutex;
  int score = 0;
  std::array<move_t, MAX_PV> line{};
  // All the helper's thread owns while it searches.
  std::unique_ptr<search_thread> record = std::make_unique<search_thread>();
};

std::mutex pool_mutex;
std::condition_variable wake;     // helpers: a job or quit
std::condition_variable settled;  // main thread: copies done, searches left
std::vector<std::unique_ptr<helper_tag>> helpers;
job_tag job;
int copying = 0;    // helpers yet to copy the root of the job
int searching = 0;  // helpers still searching the job
int wanted_threads = 1;
bool exit_hook_set = false;
// Whether the helpers' counts belong to the running or last search.
bool helpers_counted = false;
// In a helper: where it publishes its count and its results.
constinit thread_local helper_tag* own_slot = nullptr;

void publish_result(int depth, int score) {
  helper_tag& h = *own_slot;
  {
    const std::lock_guard lock(h.result_mutex);
    h.score = score;
    h.line = brd.principal_variation[0];
  }
  h.completed.store(depth, std::memory_order_release);
}

// The root of the main thread's record, with the search state of a helper
// that starts on it.
void adopt_root(const search_thread& from) {
  adopt_board(*from.board);
  evs->max_pos_score = from.eval.max_pos_score;

  // Pawn entries depend on the pawns alone: a table of the main thread's
  // size, kept from search to search.
  const std::uint32_t pawn_mask = from.eval.ph_sizemask;
  if (pawn_mask != evs->ph_sizemask) {
    if (pawn_mask == 0 || init_pawn_table(static_cast<int>(std::bit_width(pawn_mask))) != 0) {
      evs->ptable.reset();
      evs->ph_sizemask = 0;
    } else {
      ph_clear();
    }
  }

  srch->selective_depth = 0;
  srch->last_ply_null = 0;
  srch->global_search_state = SEARCHING;
  srch->game_time.next_time_check = PUBLISH_INTERVAL;
  reset_killers();
  srch->abort_search = 0;
}

// The helper's iterative deepening: no posting, no clock; what it leaves in
// the table is its contribution, and its last finished line is there for the
// main thread to take.
// The helpers spread over the three depths beyond the main thread's: what
// they store there is what the main thread's next iterations ask for, and
// the first thread to finish the deepest iteration asked for ends the search.
int next_depth(int last, int helper, int depth) {
  if (last >= depth) return depth + 1;
  const int ahead = main_depth.load(std::memory_order_relaxed) + 1 + helper % 3;
  return std::min(std::max(last + 1, ahead), depth);
}

void helper_iterate(int depth, int helper) {
  if (running_search_kind() == SEARCH_STRONG) strong_begin();
  int last_score = 0;
  auto state = local_search_state_tag::REGULAR_SEARCH;
  move_t saved_move{};
  brd.principal_variation[0][0] = move_t{};
  for (int i = next_depth(0, helper, depth); i <= depth; i = next_depth(i, helper, depth)) {
    if ((brd.gameopt.options & OPT_KILLERS) != 0 && (brd.gameopt.options & OPT_TRANSREF) == 0) pv_2_killer();
    const int score = aspiration_search(i, last_score, state, saved_move);
    if (srch->abort_search != 0) break;
    last_score = score;
    publish_result(i, score);
  }
}

void helper_main(helper_tag* self, std::uint64_t done) {
  bind_thread(*self->record);
  srch->search_helper = true;
  std::unique_lock lock(pool_mutex);
  self->stop = &srch->abort_search;
  own_slot = self;
  for (;;) {
    wake.wait(lock, [&] { return self->quit || job.number != done; });
    if (self->quit) return;
    done = job.number;
    const int depth = job.depth;
    adopt_root(main_thread);
    self->evals.store(0, std::memory_order_relaxed);
    self->completed.store(0, std::memory_order_relaxed);
    --copying;
    settled.notify_all();
    lock.unlock();

    helper_iterate(depth, self->index);
    self->evals.store(brd.gamestat.evals, std::memory_order_relaxed);

    lock.lock();
    --searching;
    settled.notify_all();
  }
}

// Only while the helpers are parked.
void stop_helpers_from(std::size_t first) {
  {
    std::lock_guard lock(pool_mutex);
    for (std::size_t k = first; k < helpers.size(); ++k) helpers[k]->quit = true;
  }
  wake.notify_all();
  for (std::size_t k = first; k < helpers.size(); ++k) helpers[k]->thread.join();
  std::lock_guard lock(pool_mutex);
  helpers.resize(first);
}

// exit() may come in the middle of a search (UCI quit): the helpers must be
// gone before the tables they search are freed.
void end_helpers_at_exit() {
  if (srch->search_helper) return;
  {
    std::lock_guard lock(pool_mutex);
    for (auto& h : helpers)
      if (h->stop != nullptr) h->stop->store(1, std::memory_order_relaxed);
  }
  {
    std::unique_lock lock(pool_mutex);
    settled.wait(lock, [] { return searching == 0; });
  }
  stop_helpers_from(0);
}

void fit_pool() {
  const auto wanted = static_cast<std::size_t>(wanted_threads - 1);
  if (helpers.size() > wanted) stop_helpers_from(wanted);
  if (helpers.size() == wanted) return;
  if (!exit_hook_set) {
    std::atexit(end_helpers_at_exit);
    exit_hook_set = true;
  }
  while (helpers.size() < wanted) {
    auto h = std::make_unique<helper_tag>();
    h->index = static_cast<int>(helpers.size()) + 1;
    helper_tag* raw = h.get();
    {
      std::lock_guard lock(pool_mutex);
      helpers.push_back(std::move(h));
    }
    // It waits for the next job, not one before it was made.
    raw->thread = std::thread(helper_main, raw, job.number);
  }
}

}  // namespace

void helpers_forget() {
  if (srch->search_helper) return;
  {
    std::unique_lock lock(pool_mutex);
    settled.wait(lock, [] { return searching == 0; });
  }
  stop_helpers_from(0);
}

int max_search_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  if (n == 0) return 1;
  return static_cast<int>(std::min<unsigned>(n, MAX_SEARCH_THREADS));
}

int search_threads() { return wanted_threads; }

int helper_threads() { return static_cast<int>(helpers.size()); }

bool set_search_threads(int n) {
  if (n < 1 || n > max_search_threads()) return false;
  wanted_threads = n;
  return true;
}

bool helpers_start(int depth) {
  helpers_counted = false;
  if (srch->search_helper) return false;
  // Threads 1 again: the helpers go.
  if (wanted_threads <= 1) fit_pool();
  // Node limits are calibrated and repeatable: one thread. A budget of a few
  // milliseconds: the main thread alone, the helpers parked.
  if (wanted_threads <= 1 || search_goal.nodes > 0 || !helpers_fit_budget()) return false;
  fit_pool();
  helpers_counted = true;
  start_began = std::chrono::steady_clock::now();

  // The helpers copy their root from the calling thread's board.
  main_thread.board = &brd;
  std::unique_lock lock(pool_mutex);
  job.depth = depth;
  main_depth.store(1, std::memory_order_relaxed);
  ++job.number;
  copying = static_cast<int>(helpers.size());
  searching = copying;
  wake.notify_all();
  settled.wait(lock, [] { return copying == 0; });
  start_cost = std::chrono::steady_clock::now() - start_began;
  return true;
}

void helpers_stop() {
  const auto began = std::chrono::steady_clock::now();
  std::unique_lock lock(pool_mutex);
  for (auto& h : helpers) h->stop->store(1, std::memory_order_relaxed);
  settled.wait(lock, [] { return searching == 0; });
  const auto cost = start_cost + (std::chrono::steady_clock::now() - began);
  helper_cost_measured(std::chrono::duration_cast<std::chrono::microseconds>(cost));
}

std::int64_t search_nodes() {
  std::int64_t n = brd.gamestat.evals;
  if (!helpers_counted) return n;
  for (const auto& h : helpers) n += h->evals.load(std::memory_order_relaxed);
  return n;
}

bool helpers_reached_depth() {
  if (!helpers_counted) return false;
  for (const auto& h : helpers)
    if (h->completed.load(std::memory_order_relaxed) >= job.depth) return true;
  return false;
}

int take_helper_line(int than_depth, int& score) {
  if (!helpers_counted) return 0;
  helper_tag* best = nullptr;
  int depth = than_depth;
  for (const auto& h : helpers) {
    const int d = h->completed.load(std::memory_order_acquire);
    if (d > depth) {
      depth = d;
      best = h.get();
    }
  }
  if (best == nullptr) return 0;
  const std::lock_guard lock(best->result_mutex);
  score = best->score;
  brd.principal_variation[0] = best->line;
  return depth;
}

void set_main_depth(int depth) { main_depth.store(depth, std::memory_order_relaxed); }

void helper_poll() {
  if (own_slot != nullptr) own_slot->evals.store(brd.gamestat.evals, std::memory_order_relaxed);
  srch->game_time.next_time_check += PUBLISH_INTERVAL;
}

void helper_shuffle(int index, int end) {
  // xorshift64, its seed the helper's number: repeatable per helper.
  std::uint64_t& x = srch->shuffle_state;
  if (x == 0) x = 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(own_slot != nullptr ? own_slot->index : 1);
  for (int i = end - 1; i > index; --i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const int j = index + static_cast<int>(x % static_cast<std::uint64_t>(i - index + 1));
    std::swap(brd.move_array[static_cast<std::size_t>(i)], brd.move_array[static_cast<std::size_t>(j)]);
  }
}
