// The parallel search: helper threads search the same root beside the main
// thread and share nothing they write but the transposition table, so that
// the main thread finds its lines already half searched ("lazy" SMP).
//
// Whose state is whose while a search runs:
//
// - Shared and written: the transposition table (ttable). Its words are read
//   and written one at a time with relaxed atomics; an entry torn by two
//   stores fails its check word and is a miss.
// - Shared and read only: everything set before the search begins and left
//   alone until every helper has stopped: the signature keys, the evaluation
//   tables, game_phase and user_nulloption (phase()), tt_sizemask, the kind
//   of search running, the root restriction and the analysis exclusions.
// - Per thread: the thread's search_thread record (search/record.h): its
//   board state brd (board/thread_state.h), evaluation state (eval/thread_state.h: the pawn
//   table among it) and search state (search/thread_state.h: stop flag, activity,
//   clock record, killers, history, the strong search's stacks). A helper
//   starts each search from the main thread's root in one copy (adopt_board
//   and the root's lazy margin); a new game ends the helpers, and with them
//   their records.
// - Main thread only: input, the clock and its limits, posting, the game
//   record, the MultiPV passes and their exclusions, strength levels, the
//   test suites, the book and the log's own dialogue.
//
// With one thread nothing of this runs: no helper exists, and the search is
// the single-threaded one move for move and node for node.
#pragma once

#include <cstdint>

constexpr int MAX_SEARCH_THREADS = 256;

// The most threads the Threads option takes: 256, or fewer processors.
int max_search_threads();
int search_threads();
// Sets the number of threads (helpers + 1) the next searches use; false when
// n is out of range. Only between searches.
bool set_search_threads(int n);
// Helper threads in being, searching or parked.
int helper_threads();

// Starts the helpers on the root the main thread is about to search, to at
// most depth plies, once each has copied the main thread's root state; does
// nothing with one thread or under a node limit (calibrated, repeatable
// searches). Returns whether helpers run.
bool helpers_start(int depth);
// Stops the helpers at once and waits until every one has left its search.
void helpers_stop();
// A new game: the helper threads end, so that the next search with several
// threads starts new ones that have learnt nothing yet, as a fresh process
// does. Only between searches.
void helpers_forget();

// Evaluations counted by the main thread and the helpers of the running or
// last search: the node figure reported.
std::int64_t search_nodes();

// Whether a helper has finished the deepest iteration asked for: the main
// thread may stop then.
bool helpers_reached_depth();
// After helpers_stop: when a helper finished an iteration deeper than
// than_depth, the line of the deepest becomes principal_variation[0] and its
// depth is returned with its score; else 0.
int take_helper_line(int than_depth, int& score);

// The main thread tells the helpers which depth it searches.
void set_main_depth(int depth);

// In a helper: move_array[index, end) in an order of the helper's own.
void helper_shuffle(int index, int end);
// A helper's poll: publishes its evaluation count.
void helper_poll();

// Owns helpers_start/helpers_stop for a scope.
class helper_search {
 public:
  explicit helper_search(int depth) : ran_(helpers_start(depth)) {}
  ~helper_search() { stop(); }
  // Whether helpers ran; they are stopped when this returns.
  bool stop() {
    if (ran_ && !stopped_) helpers_stop();
    stopped_ = true;
    return ran_;
  }
  helper_search(const helper_search&) = delete;
  helper_search& operator=(const helper_search&) = delete;

 private:
  const bool ran_;
  bool stopped_ = false;
};
