// The console's board editor: a dialogue that builds a position piece by piece
// and hands it over as FEN text, and the writer of that text.
#pragma once

#include <cstdint>

// board128: 0 or piece code | colour (0 / 0x20) per 0x88 square. fen_buf must hold
// FEN_BUF_SIZE characters. Prints "tmp: ..." and returns 1.
int board128_2_fen(const std::uint8_t* board128, char* fen_buf, unsigned t, int castling_flags, int ep_sq,
                   int no_irreversible, int move_no);
// Console editor; 1 with a FEN text in fen_buf (FEN_BUF_SIZE), 0 on bad input.
int edit_board(char* fen_buf);
