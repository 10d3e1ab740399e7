#include "interface/input.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "board/data.h"
#include "board/execute.h"
#include "board/thread_state.h"
#include "interface/chessio.h"
#include "interface/commands.h"
#include "interface/main.h"
#include "interface/moveread.h"
#include "interface/uci.h"
#include "log/logger.h"
#include "search/thread_state.h"

std::array<char, INBUF_SIZE> static_inbuf{};
int input_pending = 0;
bool ignore_end_of_input = false;
bool ponder_reply_text = false;
bool thinking_input_ended = false;

namespace {

// How often an empty input is looked at for its end: the search may ask at
// every node while it ponders, or only every few hundred thousand nodes.
constexpr auto END_CHECK_INTERVAL = std::chrono::milliseconds(20);
std::chrono::steady_clock::time_point last_end_check{};

// Whether the blocking reader has read a line yet: only the first may be "uci".
bool first_line_read = false;

// Bytes the last read took from the input. A NUL inside a line hides the rest
// of it from strlen, and the count of waiting bytes must shrink by all of them.
int last_line_bytes = 0;

}  // namespace

read_result read_line(std::FILE* in, char* buf, std::size_t size, line_format form, int& bytes) {
  const std::size_t limit = size - 1;
  std::size_t n = 0;
  bool too_long = false;
  bool ended = false;  // the newline was read
  // A carriage return past the room: no part of the line when the newline
  // follows it, one character too many when anything else does.
  bool held_return = false;
  bool at_end = false;
  bytes = 0;
  for (;;) {
    const int c = std::getc(in);
    if (c == EOF) {
      at_end = std::feof(in) != 0;
      const bool interrupted = !at_end && errno == EINTR;
      std::clearerr(in);
      if (interrupted) continue;  // a signal, not the end
      break;
    }
    ++bytes;
    if (c == '\n') {
      ended = true;
      held_return = false;
      break;
    }
    if (held_return) {
      too_long = true;
      held_return = false;
    }
    if (n < limit) {
      const bool blank = form.blank_controls && (c == '\t' || c == '\r' || c == '\0');
      buf[n++] = blank ? ' ' : static_cast<char>(c);
    } else if (form.keep_newline && c == '\r' && !too_long) {
      held_return = true;
    } else {
      too_long = true;
    }
  }
  if (held_return) too_long = true;
  if (bytes == 0) {
    buf[0] = '\0';
    return at_end ? read_result::END : read_result::ERROR;
  }
  if (!too_long && form.keep_newline && ended) {
    if (n > 0 && buf[n - 1] == '\r') --n;  // as Windows tools end their lines
    if (n < limit) buf[n++] = '\n';
  }
  buf[n] = '\0';
  return too_long ? read_result::TOO_LONG : read_result::LINE;
}

read_result read_input_line(std::FILE* in) {
  return read_line(in, static_inbuf.data(), static_inbuf.size(), XBOARD_LINE, last_line_bytes);
}

namespace {

// The error reply for a TOO_LONG line, naming its start.
void refuse_long_line() {
  err_msg("Error (line longer than %d characters): %s...", INBUF_SIZE - 1, static_inbuf.data());
}

void consume_pending() { input_pending = input_pending > last_line_bytes ? input_pending - last_line_bytes : 0; }

// One line for a handler while thinking: LINE, TOO_LONG (refused here, the
// search goes on) or END, which stops the search.
read_result read_thinking_line(std::FILE* in, const char* who, const char* eof_text) {
  for (;;) {
    const read_result r = read_input_line(in);
    if (r == read_result::LINE || r == read_result::TOO_LONG) {
      consume_pending();
      if (r == read_result::TOO_LONG) refuse_long_line();
      return r;
    }
    if (r == read_result::END) {
      log_ret("%s", eof_text);
      thinking_input_ended = true;
      srch->abort_search = 1;
      return r;
    }
    const int saved = errno;
    std::fprintf(stderr, "velko2:input:%s:fgets: %s\n", who, std::strerror(saved));
    log_ret("%s: fgets: %s. Retrying...", who, std::strerror(saved));
  }
}

// The move text and " \n": the console sees which move was taken.
void echo_move(const move_t& m) {
  if ((brd.gameopt.options & OPT_XBOARD) != 0) return;
  fprint_move(stdout, m);
  std::printf(" \n");
}

// A line that was no move while thinking: 1 carried out or refused, 0 saved for later.
int thinking_command() {
  command_error_reason = 0;
  const int command = command_match(static_inbuf.data());
  if (do_command(command, nullptr) != 0) return 1;
  saved_command = command;
  srch->abort_search = 1;
  return 0;
}

}  // namespace

// ------------------------------------------------------------ the readers

int fread_input(std::FILE* in, move_t& m) {
  m.from_to = 0;
  if (input_pending != 0) {
    log_msg(
        "input: (blocking) fread_input is about to eat input without reducing input_pending (%d chars), "
        "static_inbuf == %s\n",
        input_pending, static_inbuf.data());
    input_pending = 0;
  }
  for (;;) {
    prompt();
    const read_result r = read_input_line(in);
    if (r == read_result::END) {
      // A closed input never brings another line: end as "quit" does.
      err_msg("EOF encountered while reading input.");
      quit();
    }
    if (r == read_result::ERROR) {
      std::fprintf(stderr, "velko2:input:fread_input:fgets: %s\n", std::strerror(errno));
      continue;
    }
    if (r == read_result::TOO_LONG) {
      first_line_read = true;
      refuse_long_line();
      continue;
    }
    const char* line = static_inbuf.data();
    // UCI mode: "uci" as the first line chooses it for the rest of the run.
    if (!first_line_read) {
      first_line_read = true;
      if (uci_requested(line)) uci_loop(true);
    }
    if (parse_abbreviated(line, m) == 1) {
      echo_move(m);
      return 0;
    }
    if (parse_move(line, m) == 0) {
      const int command = read_command(line);
      const int result = do_command(command, nullptr);
      if (result == -1) {
        log_msg("input: do_command() failed for command %d.\n", command);
        continue;
      }
      if (result == 0) {
        m.from_to = 0;
        saved_command = command;
        return 0;
      }
      if (command == CMD_EXIT || command == CMD_GO) return command;
      continue;
    }
    if (verify_move(m, 0, brd.turn) == 0) {
      fprint_illegal_move(stderr, m, "");
      continue;
    }
    echo_move(m);
    return 0;
  }
}

int check_input() {
  if (input_pending != 0) return input_pending;
  int waiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
  input_pending = waiting;
  if (waiting != 0) return waiting;
  // Nothing to read but readable all the same: the input has ended. Report it,
  // so that a search on a closed input stops instead of running for ever.
  if (ignore_end_of_input) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_end_check < END_CHECK_INTERVAL) return 0;
  last_end_check = now;
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  if (poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLIN | POLLHUP)) != 0) return 1;
  return 0;
}

bool input_waiting() {
  if (input_pending != 0) return true;
  int waiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) return true;
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  return poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLIN | POLLHUP)) != 0;
}

int handle_search_input(std::FILE* in) {
  if (uci_mode) return uci_thinking_input();
  if (srch->abort_search != 0) return 0;
  const read_result r = read_thinking_line(in, "handle_search_input", "EOF encountered while reading search input?");
  if (r != read_result::LINE) return r == read_result::TOO_LONG ? 1 : 0;
  command_error_reason = 0;
  const int command = command_match(static_inbuf.data());
  if (do_command(command, nullptr) != 0) {
    log_msg("Handled command %d (%s) while searching.\n", command, static_inbuf.data());
    return 1;
  }
  saved_command = command;
  srch->abort_search = 1;
  return 0;
}

int handle_ponder_input(std::FILE* in, move_t& m, const move_t& p) {
  if (uci_mode) return uci_thinking_input();
  if (srch->abort_search != 0) return 0;
  m.from_to = 0;
  ponder_reply_text = false;
  const read_result r = read_thinking_line(in, "handle_ponder_input", "EOF encountered while reading ponder input?");
  if (r != read_result::LINE) return r == read_result::TOO_LONG ? 1 : 0;
  if (parse_move(static_inbuf.data(), m) != 0) {
    const int promo = move_promotion(m);
    if (m.from_to == p.from_to && (promo == 0 || promo == move_promotion(p))) {
      srch->global_search_state = SEARCHING;
      return 1;
    }
    srch->abort_search = 1;
    return 0;
  }
  m.from_to = 0;  // a text rejected late may have left its squares behind
  if (looks_like_algebraic(static_inbuf.data())) {
    // Only the root position can tell which move it names: stop and let the
    // ponder code read it there.
    ponder_reply_text = true;
    srch->abort_search = 1;
    return 0;
  }
  return thinking_command();
}

int take_ponder_reply_text(move_t& m) {
  ponder_reply_text = false;
  m.from_to = 0;
  if (parse_abbreviated(static_inbuf.data(), m) == 1) return 1;
  m.from_to = 0;
  // Not a move here: what the idle reader would make of it, a command.
  const int command = read_command(static_inbuf.data());
  if (do_command(command, nullptr) == -1) log_msg("input: do_command() failed for command %d.\n", command);
  return 0;
}

int handle_analysis_input(std::FILE* in, move_t& m) {
  if (srch->abort_search != 0) return 0;
  m.from_to = 0;
  const read_result r =
      read_thinking_line(in, "handle_analysis_input", "EOF encountered while reading analysis input?");
  if (r != read_result::LINE) return r == read_result::TOO_LONG ? 1 : 0;
  if (parse_move(static_inbuf.data(), m) != 0) {
    if (m.from_to == 0) {
      // a1a1: the form of a move, but none; refused as the idle reader does,
      // and stopping for it would leave nothing to carry out.
      fprint_illegal_move(stderr, m, "");
      log_msg("analyse: user move failed\n");
      return 1;
    }
    srch->abort_search = 1;
    return 0;
  }
  m.from_to = 0;  // a text rejected late may have left its squares behind
  return thinking_command();
}
