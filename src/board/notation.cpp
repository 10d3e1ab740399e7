/*
 * Builds names from numbers alone, without consulting the board: 0x34 becomes "e4".
 */
#include "board/notation.h"

#include "board/chess.h"

char piece_name(std::uint64_t p) { return p > 6 ? '?' : PIECE_LETTERS[p]; }

char* square_name(int sq, char* buf) {
  buf[0] = static_cast<char>('a' + (sq & 0x0F));
  buf[1] = static_cast<char>('1' + ((sq >> 4) & 0x0F));
  buf[2] = '\0';
  return buf;
}
