// Every fixed text the engine prints about the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "board/notation.h"
#include "search/report.h"

struct pv_line_tag;

// Room for the longest move text: "e7e8q <HT>" and its terminator.
constexpr std::size_t MOVE_TEXT_SIZE = 12;

const char* sprint_hash_flag(int flag);

// The move text "%s%s%c " (+ "<HT>" for a move from the table).
// Both return 0 and write nothing for the empty move. strbuf holds MOVE_TEXT_SIZE.
int fprint_move(std::FILE* where, const move_t& m);
int sprint_move(char* strbuf, const move_t& m);
int fprint_computer_move(std::FILE* where, unsigned move_number, const move_t& m);
int fprint_move_array(std::FILE* where, int start, int end);
int fprint_pv(std::FILE* where);
// A line of moves (MAX_PV at most, ended by an empty move) as fprint_pv prints one.
int fprint_line(std::FILE* where, const move_t* line);
// where == nullptr means standard output; nothing in xboard mode.
void fprint_board(std::FILE* where);
// The search line (what: POST_BEST_MOVE .. POST_ABORTED, search/report.h); time in seconds.
void fpost(std::FILE* where, int full_depth, int what, int score, float time);
// The lines of one depth of a several-line search, best first, each its own
// search line (a "." line; in UCI an info line with its multipv number).
void fpost_lines(std::FILE* where, const pv_line_tag* lines, int n, float time);
int fprint_game(std::FILE* where, const the_game_tag* g);
void fprint_move_flags(std::FILE* where, const move_flag_t& mf);
int fprint_int_array(std::FILE* where, const int* a, int maxelems, int columns, int fieldwidth, int skip_what);
void fprint_plist(std::FILE* where);
void fprint_plist_entry(std::FILE* where, int offset);

// "Illegal move: " with the move text, then note (may be empty) and a newline.
void fprint_illegal_move(std::FILE* where, const move_t& m, const char* note);

// Notes from the search and the board code. They go to standard output, which
// goes nowhere in UCI mode.
void print_time_allocated(long centiseconds);
void print_time_after_ponder(long centiseconds);
void print_saved_move_used();
void print_tt_move_missing(int ply, int maxindex, int from, int to);
void print_unknown_special_move();
void print_fifty_move_rule();
void print_unexpected_fen_char(char c);
// The board editor's dialogue; fen is the position it made.
void print_edit_help();
void print_edit_ignored(char c);
void print_edit_unrecognized(char c);
void print_edit_bad_square(char file, char rank);
void print_edited_position(const char* fen);

void prompt();
void print_usage(const char* progname);
// Bits: 1 banner, 2 build line and processor information, 4 licence.
void print_version(int verbosity);
// Prints the console command list for 0; returns 0.
int command_help(int command);
