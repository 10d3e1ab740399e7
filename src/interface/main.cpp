#include "interface/main.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "board/attacks.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/hash.h"
#include "board/helpers.h"
#include "board/init.h"
#include "board/movegen.h"
#include "board/repeat.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "book/build.h"
#include "eval/network.h"
#include "eval/tables.h"
#include "eval/thread_state.h"
#include "interface/board_notes.h"
#include "interface/chessio.h"
#include "interface/commands.h"
#include "interface/engine_move.h"
#include "interface/input.h"
#include "interface/readopt.h"
#include "interface/search_output.h"
#include "interface/uci.h"
#include "learn/datagen.h"
#include "log/logger.h"
#include "search/history.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/multipv.h"
#include "search/record.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/strong.h"
#include "search/thread_state.h"
#include "search/transref.h"
#include "suites/bench_command.h"
#include "suites/test.h"

namespace {

// Before main and before any test: every set-up, in every program built on
// the engine, clears what the search keeps and prints what the board notes.
[[maybe_unused]] const bool board_hooks_installed = (install_front_end_board_hooks(), true);

// What a deferred command may change; when it did, the line the engine would
// ponder on no longer belongs to the game.
struct game_snapshot {
  const the_game_tag* game;
  unsigned current_move;
  position_hash_t hash;
  unsigned side_to_move;
  unsigned engine_side;
  int force;
};

game_snapshot snapshot() {
  return {the_game.get(), the_game ? the_game->current_move : 0U, brd.move_flags[0].hash, brd.turn,
          computer_color, brd.gameopt.options & OPT_FORCE};
}

bool same_game(const game_snapshot& a, const game_snapshot& b) {
  return a.game == b.game && a.current_move == b.current_move && a.hash == b.hash && a.side_to_move == b.side_to_move &&
         a.engine_side == b.engine_side && a.force == b.force;
}

// A command that arrived during the engine's own search was kept for now: carry
// it out once, after the move has been played. True when pondering may follow.
bool carry_out_saved_command() {
  if (saved_command == 0) return true;
  const int command = saved_command;
  saved_command = 0;
  const game_snapshot before = snapshot();
  srch->global_search_state = IDLING;
  if (do_command(command, nullptr) != 1) log_msg("play: saved command %d failed.\n", command);
  return same_game(before, snapshot());
}

// The engine's turn: moves, then ponders while allowed, until input is needed.
void engines_turn() {
  for (;;) {
    if (computer_color != brd.turn) {
      log_msg("computer_color = %d, but turn = %d?\n", static_cast<int>(computer_color), static_cast<int>(brd.turn));
      return;
    }
    computer_move(0);
    if (!carry_out_saved_command()) return;
    bool moved_again = false;
    // A limited strength does not think on the opponent's time: that would be
    // strength it did not ask for, and the machine's time.
    while ((brd.gameopt.options & OPT_PONDER) != 0 && !strength_limited && !moved_again) {
      switch (ponder()) {
        case PONDER_HIT:
          computer_move(1);
          if (!carry_out_saved_command()) return;
          break;
        case PONDER_GO: moved_again = true; break;
        case PONDER_OTHER_MOVE:
          opponent_move(user_move);
          moved_again = true;
          break;
        default: return;
      }
    }
    if (!moved_again) return;
  }
}

}  // namespace

int engine_main(int argc, char** argv) {
  // "datagen" as the first argument: the self-play generator, no protocol.
  if (argc > 1 && std::strcmp(argv[1], "datagen") == 0) return datagen_main(argc - 1, argv + 1);
  // "bench" as the first argument: the fixed search that testing frameworks run.
  if (argc > 1 && std::strcmp(argv[1], "bench") == 0) return bench_command_main(argc - 1, argv + 1);
  // "--uci": standard output belongs to the protocol from the start.
  const bool uci_start = uci_option_given(argc, argv);
  if (uci_start) uci_take_output();
  install_search_output();
  print_version(1);
  log_open();
  if (std::signal(SIGINT, sig_int) == SIG_ERR) log_msg("Can't establish sigint handler\n");
  if (std::setvbuf(stdout, nullptr, _IONBF, 0) != 0) log_msg("Could not set stdout buffering mode.\n");
  // Unbuffered input too: a line the reader has not taken stays visible to the
  // count of waiting bytes that the search polls.
  std::setvbuf(stdin, nullptr, _IONBF, 0);

  reset_gameoptions();
  if (read_options(argc, argv) == -1) {
    err_msg("\nI couldn't fully understand the options.\nType \"quit\" and try \"%s --help\".\n",
            argc > 0 ? argv[0] : "brimvaldine");
  }
  set_new_game_depth(brd.gameopt.maxdepth);
  init_hash();
  if (brd.gameopt.transref_size != 0) {
    if (init_transref_table(brd.gameopt.transref_size) == -1) return -1;
  } else {
    log_msg("main: Skipping initialization of main hash table.\n");
  }
  if (init_pawn_table(0) == -1) return -1;
  print_version(2);

  if (brd.gameopt.test != 0) {
    ignore_end_of_input = true;
    do_test();
    return 0;
  }
  if (setup_board(nullptr) == 0) err_quit("setup board");
  if (init_the_game(the_game) == 0) err_quit("init_the_game");
  if (!book_file && (brd.gameopt.options & OPT_BOOK) != 0) {
    if (const int opened = book_open(DEFAULT_BOOK_NAME, book_file); opened == BOOK_OPENED) {
      log_msg("Using default opening book %s.\n", DEFAULT_BOOK_NAME);
    } else {
      // A file that is no book has been reported as such.
      if (opened == BOOK_NOT_OPENED) err_msg("No default book file: %s", DEFAULT_BOOK_NAME);
      brd.gameopt.options &= ~OPT_BOOK;
    }
  }
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  if (uci_start) uci_loop(false);
  play();
}

void play() {
  for (;;) {
    const int input = fread_input(stdin, user_move);
    if (input == CMD_EXIT) err_quit("main: play() unexpected input.\n");
    if (input != CMD_GO) {
      if (user_move.from_to == 0) continue;
      opponent_move(user_move);
      if ((brd.gameopt.options & OPT_FORCE) != 0) continue;
    }
    engines_turn();
  }
}

void opponent_move(move_t& m) {
  if (make_root_move(the_game, m) == 0) err_quit("cannot make user move\n");
  if (game_draw(brd.move_flags[0].hash) != 0) {
    std::printf("Draw (0.5-0.5)\n");
    std::fflush(stdout);
  }
}

int computer_move(int force) {
  engine_move_request request;
  request.think = force == 0;
  request.depth = brd.gameopt.maxdepth;
  const engine_move_found found = find_engine_move(request);
  move_t move = found.move;
  bool played = move.from_to != 0 && make_root_move(the_game, move) != 0;
  if (played && !found.line_is_best) {
    // The line the engine ponders on and reports is the move alone.
    clear_pv();
    brd.principal_variation[0][0] = move;
    brd.principal_variation[0][1] = move_t{};
  }
  if (!played) {
    if (iterate_stats.max_depth_reached == 0) err_quit("couldn't exec root move");
    if (iterate_stats.reason == -MATE_SCORE) {
      const bool black_to_move = brd.turn == BLACK;
      std::printf("%s mates (%s)\n", black_to_move ? "White" : "Black", black_to_move ? "1-0" : "0-1");
    } else if (iterate_stats.reason == 0) {
      std::printf("Draw (Stalemate)\n");
    }
    return 0;
  }
  // After a book move the engine ponders on the book's most played reply.
  if (found.from_book) book_reply(brd.principal_variation[0][1]);
  fprint_board(stdout);
  fprint_computer_move(stdout, the_game->current_move, move);
  reply_sent();
  if (game_draw(brd.move_flags[0].hash) != 0) {
    std::printf("Draw (0.5-0.5)\n");
    std::fflush(stdout);
    return 0;
  }
  if (found.score == MATE_SCORE - 1) {
    std::printf("%s mates\n", brd.turn == BLACK ? "White" : "Black");
    std::fflush(stdout);
    return 0;
  }
  return 1;
}

void sig_int(int) { std::signal(SIGINT, sig_int); }

void quit() {
  log_msg("Exiting.\n");
  std::fflush(nullptr);
  log_close();
  std::exit(0);
}

int reset_engine_state(int tt_bits, int ph_bits) {
  // Opened again by the next message, in the working directory of now.
  log_reset_for_test();
  install_search_output();

  reset_gameoptions();
  set_new_game_depth(brd.gameopt.maxdepth);
  brd.gameopt.transref_size = tt_bits;
  reset_book_settings();
  book_file.reset();
  bookstat = bookstat_tag{{}, {}, -1, BOOK_FORMAT_OWN};
  sort_blocksize = DEFAULT_SORT_BLOCKSIZE;
  book_build = book_build_stats{};

  init_hash();
  // A table of the size asked for is kept: allocating it for every test or
  // fuzz input would cost more than the work they do.
  table_alloc_limit = std::numeric_limits<std::size_t>::max();
  if (tt_bits == 0) {
    ttable.reset();
    tt_sizemask = 0;
  } else if (ttable == nullptr || tt_bits < 0 || tt_bits > 30 || tt_sizemask + 1ULL != 1ULL << tt_bits) {
    if (init_transref_table(tt_bits) == -1) return -1;
  }
  const std::uint32_t ph_entries = ph_bits > 0 && ph_bits <= 30 ? 1U << ph_bits : PH_DEFAULT_ENTRIES;
  if (evs->ptable == nullptr || evs->ph_sizemask + 1ULL != ph_entries) {
    if (init_pawn_table(ph_bits) == -1) return -1;
  }
  tt_clear();
  ph_clear();

  forget_thread_memory();
  iterate_stats = iterate_stats_tag{};
  iterations_completed = 0;
  srch->selective_depth = 0;
  srch->last_ply_null = 0;
  clear_root_restriction();
  set_multipv_lines(MULTIPV_MIN);
  multipv_forget();
  search_kind = SEARCH_CLASSIC;
  // The strong search's evaluation as at start-up; a network loaded stays.
  strong_eval = strong_eval_kind::network;
  include_all_root_moves();
  reset_phase_for_test();
  game_phase = MIDDLEGAME;
  brd.move_array_overflow = false;

  // Set-up keeps a fixed time per move that a command has set, and the
  // interface's lag: a fresh clock has neither.
  reset_clock_for_test();

  srch->global_search_state = IDLING;
  saved_command = 0;
  user_move = move_t{};
  ponder_move = move_t{};
  srch->abort_search = 0;
  input_pending = 0;
  command_error_reason = 0;
  ignore_end_of_input = false;
  ponder_reply_text = false;
  thinking_input_ended = false;
  static_inbuf.fill('\0');
  uci_position = uci_position_tag{};

  reset_test_stats();
  fixed_leaf_count = 0;
  bogo_cnt = 0;

  epd_buf = epd_buf_tag{};
  if (setup_board(nullptr) == 0 || init_the_game(the_game) == 0) return -1;
  return 0;
}
