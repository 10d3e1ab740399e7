// The idle command loop: each line is read as the engine's own loop reads it
// (a move in any notation, else a command) and carried out; after every line
// the game must agree with a fresh replay of itself. The whole input is the
// engine's standard input, so commands that read further lines (edit, book
// admin) take them from the same stream.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/execute.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "fuzz_common.h"
#include "interface/commands.h"
#include "interface/input.h"
#include "interface/main.h"
#include "interface/moveread.h"
#include "search/mstimer.h"
#include "search/thread_state.h"

namespace {

// Commands left out: they end the process, search or time the machine.
bool skipped(int command) {
  switch (command) {
    case CMD_QUIT:
    case CMD_BOGOMIPS:
    case CMD_BENCH:
    case CMD_ANALYZE: return true;
    default: return false;
  }
}

// A book named by path could be any file of the machine (a device, a pipe):
// only names in the scratch directory are tried.
bool book_word_ok(const char* line) {
  const char* p = line;
  while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  return std::strchr(p, '/') == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init_engine();
  fuzz::enter_scratch_dir("commands");
  if (size == 0 || size > 8192) return 0;
  fuzz::reset_game();

  std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (in == nullptr) return 0;
  std::FILE* const real_stdin = stdin;
  stdin = in;
  int lines = 0;
  while (lines++ < 200 && read_input_line(in) == read_result::LINE) {
    move_t m{};
    const char* line = static_inbuf.data();
    if (parse_abbreviated(line, m) == 1) {
      if (make_root_move(the_game, m) == 0) fuzz::invariant_broken(line, "a move read as legal was refused");
    } else if (parse_move(line, m) == 0) {
      const int command = read_command(line);
      if (skipped(command)) continue;
      if (command == CMD_BOOK && !book_word_ok(line)) continue;
      do_command(command, nullptr);
      // A deferred command waits for an idle engine, which this loop always is.
      saved_command = 0;
    } else if (verify_move(m, 0, brd.turn) != 0) {
      if (make_root_move(the_game, m) == 0) fuzz::invariant_broken(line, "a move read as legal was refused");
    }
    srch->global_search_state = IDLING;
    fuzz::assert_game(line);
  }
  stdin = real_stdin;
  std::fclose(in);
  book_file.reset();
  return 0;
}
