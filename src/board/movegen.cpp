#include "board/movegen.h"

#include "board/data.h"

bool move_array_overflow = false;

int generate_moves(unsigned, int index) { return index; }
int generate_captures(unsigned, int index) { return index; }
int generate_piece_move(unsigned, int index, int, int) { return index; }
int generate_piece_captures(unsigned, int index, int, int) { return index; }
int generate_pawn_move(unsigned, int index, int) { return index; }
int generate_pawn_captures(unsigned, int index, int) { return index; }
int generate_e_p(unsigned, int& index, int) { return index; }
int generate_castling(unsigned, int& index, int) { return index; }
