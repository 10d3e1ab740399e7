#include "interface/main.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "interface/chessio.h"
#include "log/logger.h"

global_search_state_tag global_search_state = IDLING;
int saved_command = 0;
move_t user_move{};
move_t ponder_move{};
int abort_search = 0;

int engine_main(int, char**) {
  print_version(1);
  return 0;
}

void play() { quit(); }

void opponent_move(move_t&) {}

int computer_move(int) { return 0; }

void sig_int(int) { std::signal(SIGINT, sig_int); }

void quit() {
  log_msg("Exiting.\n");
  std::fflush(nullptr);
  log_close();
  std::exit(0);
}
