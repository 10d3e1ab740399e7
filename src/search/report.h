// The search's one door to the outside: every line it prints while thinking,
// the records it hands out per iteration, and the poll that reads input while
// it thinks. The search calls these hooks and knows nothing of who fills them:
// the front end installs its own at start-up (and at every reset of the
// engine's state); the suites add their per-iteration record for their runs.
// A hook left as it is does nothing, so a search alone prints nothing and
// reads no input.
#pragma once

#include "board/board.h"
#include "search/state.h"

struct pv_line_tag;

// The `what` of a thinking line, and its marker in the xboard and console lines.
constexpr int POST_BEST_MOVE = 0;  // "&": a new best move at the root
constexpr int POST_ITERATION = 1;  // ".": an iteration finished
constexpr int POST_FAIL_HIGH = 2;  // "+"
constexpr int POST_FAIL_LOW = 3;   // "-"
constexpr int POST_ABORTED = 4;    // "i": an iteration cut short

// Times are seconds since thinking began. The hooks are installed while no
// search runs. Helper threads call thinking_line and tt_move_missing too (the
// front end drops their lines); the rest only the main thread calls.
struct search_report_tag {
  // A thinking line (what: POST_BEST_MOVE .. POST_FAIL_LOW) for the line in principal_variation[0].
  void (*thinking_line)(int depth, int what, int score, float seconds) = [](int, int, int, float) {};
  // The lines of one depth of a several-line search, best first.
  void (*depth_lines)(const pv_line_tag* lines, int n, float seconds) = [](const pv_line_tag*, int, float) {};
  // The final line of a search its stop cut short (POST_ABORTED).
  void (*final_line)(int depth, int score, float seconds) = [](int, int, float) {};
  // What the status line shows: the root move being searched (legal moves
  // found so far, its index in move_array) and the depth.
  void (*status)(int move_no, int index, int depth) = [](int, int, int) {};
  // Notes of the clock and the search.
  void (*time_allocated)(long centiseconds) = [](long) {};
  void (*time_after_ponder)(long centiseconds) = [](long) {};
  void (*saved_move_used)() = [] {};
  void (*tt_move_missing)(int ply, int maxindex, int from, int to) = [](int, int, int, int) {};
  // An iteration finished all its lines: depth, the first move of its line.
  void (*iteration)(int depth, const move_t& first, double seconds) = [](int, const move_t&, double) {};
  // Whether input waits (or has ended), without the bookkeeping of a poll.
  bool (*input_waiting)() = [] { return false; };
  // Reads and handles the input that waits, as the state calls for; it may
  // stop the search (abort_search), save a command or a move, or turn
  // pondering into the engine's own search.
  void (*poll)(global_search_state_tag state) = [](global_search_state_tag) {};
};

// The hooks the search calls; a default-made record is the silent one.
extern search_report_tag search_report;
