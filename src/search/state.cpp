#include "search/state.h"

constinit thread_local global_search_state_tag global_search_state = IDLING;
int saved_command = 0;
move_t user_move{};
move_t ponder_move{};
constinit thread_local std::atomic<int> abort_search{0};
