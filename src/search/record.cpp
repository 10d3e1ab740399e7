#include "search/record.h"

#include "search/strong.h"

constinit search_thread main_thread;

// Every thread starts on the main thread's record; a helper binds its own
// before it touches any of it.
constinit thread_local eval_state* evs = &main_thread.eval;
constinit thread_local search_state* srch = &main_thread.search;

void bind_thread(search_thread& t) {
  t.board = &brd;
  evs = &t.eval;
  srch = &t.search;
}

void forget_thread_memory() {
  strong_forget();
  srch->Killer = {};
  brd.principal_variation = {};
  brd.check_cache = unused_check_cache();
  brd.see_array = see_array_tag{};
}
