// Start-up, the game loop, pondering between moves and the reset of the
// program-wide state. The engine's activity state is the search's (search/state.h).
#pragma once

#include "board/board.h"
#include "search/state.h"
#include "search/transref.h"

// The real entry point, called from the program's main().
// 0 after a test or benchmark run, -1 when no hash table could be allocated.
int engine_main(int argc, char** argv);
[[noreturn]] void play();
// Results of ponder().
constexpr int PONDER_NOTHING = 0;         // nothing to ponder, or ended without a reply
constexpr int PONDER_NEW_OR_ILLEGAL = 1;  // "new" arrived, or the reply was illegal
constexpr int PONDER_OTHER_MOVE = 2;      // another legal move waits in user_move
constexpr int PONDER_HIT = 3;             // the search went on as our own; result in the PV
constexpr int PONDER_GO = 4;              // "go" arrived

// Thinks on the opponent's time about the expected reply; returns 0..4 (above).
int ponder();
// Plays the opponent's (legal) move at the root and announces a draw.
void opponent_move(move_t& m);
// 1: move played, the game goes on; 0: game over or no move could be played.
int computer_move(int force);
void sig_int(int dummy_arg);
[[noreturn]] void quit();

// Puts the program-wide state back as a fresh start of the program leaves it
// before its first command, so that a test, a fuzz input or a benchmark run
// starts from the same state whatever ran before it in the process:
// - options at their defaults, gameopt.transref_size = tt_bits; book settings
//   at their defaults, no book open, book statistics and build settings cleared;
// - the hash keys (drawn again: the same keys, they follow from a fixed seed);
// - a transposition table of 2^tt_bits entries (0: none, as with
//   "--transref 0") and a pawn table of 2^ph_bits entries (0: the default
//   size), both empty; a table of the size asked for is cleared, not
//   allocated again; no allocation limit;
// - search state: killers, principal variations, iteration results, root
//   restriction, selective depth, null-move and phase state, check cache,
//   exchange array, move-list overflow;
// - the clock record, its check interval and what it learned of the interface;
// - the search's report: the front end's printers and poll, no suites' record;
// - the engine's activity: IDLING, no saved command, no user or ponder move,
//   no stop; the input flags (waiting line, refusal reason, end of input,
//   ponder reply text), the line buffer and the UCI position;
// - test-suite statistics and counters;
// - the log closed (its next message opens it in the working directory);
// - the start position, White to move, the engine on Black, a new game record.
// Left alone, as belonging to the process: the standard streams, the protocol
// chosen (uci_mode, uci_out) and the random seed of the book's choice.
// 0; -1 when a table could not be allocated (reported there) or the game not set up.
int reset_engine_state(int tt_bits = TT_DEFAULT_BITS, int ph_bits = 0);
