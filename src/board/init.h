// Position set-up from FEN/EPD text (with the test-position file reader) and
// the check of a game against a replay of its moves. The console's board
// editor is the front end's (interface/editor).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "board/board.h"

// Fields of the EPD line last read.
struct epd_buf_tag {
  char fen_buf[128];
  char turn;
  char castling[5];
  char ep_square[3];
  char bm[64];
  char am[64];
  char id[32];
};

extern epd_buf_tag epd_buf;

constexpr const char* START_POSITION_EPD = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; id start;";
// Size of the buffers that the FEN writers and the board editor write into.
constexpr int FEN_BUF_SIZE = 128;
constexpr int EPD_LINE_MAX = 510;

// Sets up the position of text (null: the start position); the text is cut up in
// place. 1 on success; 0 when the text is no usable position, with the reason
// reported and the previous position, game record and clock untouched.
int setup_board(char* text);
// 1 on success, 0 when buf is null, holds no token or no usable board.
int setup_from_epd(char* buf);
// Places the pieces of szFen on an empty board; 1, or 0 on a character, a board
// that is not eight ranks of eight squares or a piece count that does not fit.
// An e.p. square that no double step can have left is dropped.
int setup_from_fen_string(const char* szFen, char t, const char* castling, const char* ep_sq);
// Sets up the next usable line of testfile; 0 at end of file. Unusable lines are
// reported and skipped.
int get_next_position_from_file(std::FILE* testfile);
// After fgets into buf (size bytes): when the line did not fit, reads the rest
// of it up to its newline, so that the tail is not read as a line of its own.
// True then.
bool drop_rest_of_long_line(const char* buf, std::size_t size, std::FILE* in);
// The position text the game now played was set up from.
const char* game_start_text();
// 1 when the board, piece lists, counters, root record, both signatures and both
// repetition lists agree with a fresh set-up of the game's start text followed by
// its recorded moves; otherwise 0 with the first disagreement in why (when given).
// Leaves the position and the game as they were.
int check_game(std::string* why = nullptr);
