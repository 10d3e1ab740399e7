// The move readers: algebraic, pawn and coordinate move texts as the console
// and xboard send them.
#pragma once

#include "board/board.h"

// Algebraic and pawn-coordinate moves; 1 with the complete legal move in m.
int parse_abbreviated(const char* inbuf, move_t& m);
int read_move(const char* buf, move_t& m);
// The piece of a promotion letter, q r b n in either case (and with german_too
// the German d t l s); 0 for any other character.
int promotion_piece(char letter, bool german_too);
// Coordinate moves and castling words by their form alone; legality unchecked.
int parse_move(const char* inbuf, move_t& m);
// True when the text has the form of an algebraic or pawn move (legality unknown).
bool looks_like_algebraic(const char* inbuf);
