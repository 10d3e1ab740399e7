// Position set-up from FEN/EPD text, the FEN writer and the console edit mode.
#pragma once

#include <cstdint>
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
// Size of the buffers that board128_2_fen and edit_board write into.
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
// board128: 0 or piece code | colour (0 / 0x20) per 0x88 square. fen_buf must hold
// FEN_BUF_SIZE characters. Prints "tmp: ..." and returns 1.
int board128_2_fen(const std::uint8_t* board128, char* fen_buf, unsigned t, int castling_flags, int ep_sq,
                   int no_irreversible, int move_no);
// Console editor; 1 with a FEN text in fen_buf (FEN_BUF_SIZE), 0 on bad input.
int edit_board(char* fen_buf);
// The position text the game now played was set up from.
const char* game_start_text();
// 1 when the board, piece lists, counters, root record, both signatures and both
// repetition lists agree with a fresh set-up of the game's start text followed by
// its recorded moves; otherwise 0 with the first disagreement in why (when given).
// Leaves the position and the game as they were.
int check_game(std::string* why = nullptr);
