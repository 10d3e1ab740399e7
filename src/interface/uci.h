// UCI mode: the protocol most of today's chess GUIs speak, beside the xboard
// one. Chosen by "uci" as the first line or by "--uci"; from then on the engine
// reads UCI commands only, for the rest of the run. The search, evaluation,
// clock and book are the ones the xboard games use.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "board/board.h"

struct pv_line_tag;

// A UCI line carries a whole game ("position startpos moves ..."), far more than
// the 127 characters of an xboard line; a longer one is refused whole.
constexpr int UCI_LINE_SIZE = 8192;
// Moves one "position" may list: more than a line of UCI_LINE_SIZE can hold.
constexpr int UCI_MAX_MOVES = UCI_LINE_SIZE / 5;
// The room for a FEN text; a longer one is no position.
constexpr int UCI_FEN_SIZE = 128;
// Distinct move words a "go searchmoves" keeps: more than any position has legal moves.
constexpr int UCI_MAX_SEARCHMOVES = 256;
// The Hash option in megabytes: the transposition table sizes of 2^15 to 2^30
// entries (20 GB) that the table allocation accepts; a size between two powers
// of two gets the smaller.
constexpr int UCI_HASH_MIN_MB = 1;
constexpr int UCI_HASH_MAX_MB = 32768;
// What the engine answers to "id author".
constexpr const char* UCI_AUTHOR = "the Brimvaldine developers";

// Set once the engine has switched to UCI mode; never cleared.
extern bool uci_mode;
// Where the protocol lines go: standard output's descriptor, taken over. In UCI
// mode standard output itself goes nowhere, so that no console text (banner,
// board, prompts, xboard thinking lines) can reach the GUI.
extern std::FILE* uci_out;

// The limits of one "go"; -1 (or 0 for the counts) when not given.
struct uci_go_tag {
  std::int64_t wtime = -1;  // ms
  std::int64_t btime = -1;
  std::int64_t winc = -1;
  std::int64_t binc = -1;
  std::int64_t movetime = -1;
  int movestogo = 0;
  int depth = 0;
  bool infinite = false;
  bool ponder = false;
  // Named depth, infinite, nodes, mate or searchmoves: analysis, which the book
  // never answers.
  bool analysis = false;
  std::int64_t nodes = 0;  // 0: no node limit
  int mate = 0;            // moves; 0: no mate asked for
  // The move words after "searchmoves", each once, not yet checked against the
  // position.
  bool searchmoves_given = false;
  int searchmoves_count = 0;
  std::array<move_t, UCI_MAX_SEARCHMOVES> searchmoves{};
};

// The position the GUI set up last: its base and the moves played from it.
struct uci_position_tag {
  bool startpos = true;
  std::array<char, UCI_FEN_SIZE> fen{};  // the base when not startpos, fields one blank apart
  int count = 0;
  std::array<move_t, UCI_MAX_MOVES> moves{};
};
extern uci_position_tag uci_position;

// True when line is the word "uci" alone (blanks and line end aside).
bool uci_requested(const char* line);
// Takes standard output over for the protocol and sets uci_mode; once only.
void uci_take_output();
// The UCI command loop; never returns (the program ends through "quit" or at
// the end of its input). identify: answer a "uci" already read.
[[noreturn]] void uci_loop(bool identify);
// Carries out one line while no search runs.
void uci_command(const char* line);
// One line of input while a search runs (polled by the search): 1 when the
// search may go on, 0 when it stops.
int uci_thinking_input();
// The search's report (fpost's arguments) as an "info" line.
void uci_post(int depth, int what, int score);
// The lines of one depth of a several-line search, numbered multipv 1..n.
void uci_post_lines(const pv_line_tag* lines, int n);

// The parts of the commands, for the command loop and the tests. Each reports
// what it refuses as an "info string" line and then changes nothing.
// "position" with its arguments: 1 set up, 0 refused. After a refusal "go"
// searches nothing and answers "bestmove 0000" until a position is set up
// ("position" or "ucinewgame").
int uci_set_position(const char* args);
bool uci_position_refused();
// "setoption" with its arguments: 1 done, 0 refused.
int uci_set_option(const char* args);
// Reads the arguments of "go"; a bad word or value is reported and passed over.
void uci_read_go(const char* args, uci_go_tag& go);
// Whether this "go" may be answered from the book: a timed search for a move.
bool uci_go_asks_book(const uci_go_tag& go);
// The legal moves of go's searchmoves into moves (UCI_MAX_SEARCHMOVES), each
// completed; the GUI is told of the words left out. 0: search every move.
int uci_root_moves(const uci_go_tag& go, move_t* moves);
// The clock record for a search with these limits, side to move turn.
void uci_set_clock(const uci_go_tag& go);
// Mate distance in moves, as UCI counts it, of a mate score: negative when the
// side to move is mated.
int uci_mate_moves(int score);
// Table size (key bits) for a Hash option of megabytes, and the megabytes that
// a table of key_bits is announced as (which lead back to the same size).
int uci_hash_key_bits(int megabytes);
int uci_hash_megabytes(int key_bits);
// The move in UCI notation ("e2e4", "e7e8q") into buf of 6; "0000" for none.
char* uci_move_text(const move_t& m, char* buf);
