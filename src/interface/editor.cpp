/*
 * Reads piece placements from standard input into an initially empty 0x88 board image and turns
 * that image into FEN text. The current colour, white at first, holds for the pieces entered until
 * a line changes it. A line starting with '.' ends the dialogue through board128_2_fen; only then
 * is the caller's buffer written, so a result of 0 leaves it as it was.
 */
#include "interface/editor.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/data.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "interface/chessio.h"
#include "log/logger.h"

int board128_2_fen(const std::uint8_t* board128, char* fen_buf, unsigned t, int castling_flags, int ep_sq,
                   int no_irreversible, int move_no) {
  char out[FEN_BUF_SIZE];
  std::size_t n = 0;
  // Drops characters once only the place for the closing NUL is left.
  const auto put = [&](char c) {
    if (n + 1 < sizeof out) out[n++] = c;
  };
  for (int rank = 7; rank >= 0; --rank) {
    int empties = 0;
    for (int file = 0; file < 8; ++file) {
      const std::uint8_t b = board128[rank * 16 + file];
      if (b == 0) {
        ++empties;
        continue;
      }
      // A run of empty squares must be written before the piece that ends it: a lone black pawn on
      // d7 gives "3p4".
      if (empties != 0) put(static_cast<char>('0' + empties));
      empties = 0;
      const int code = b & 0x1F;
      char letter = code > 6 ? '?' : PIECE_LETTERS[code];
      if ((b & 0x20) == 0) letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
      put(letter);
    }
    if (empties != 0) put(static_cast<char>('0' + empties));
    if (rank != 0) put('/');
  }
  put(' ');
  put(t == WHITE ? 'w' : 'b');
  put(' ');
  if (castling_flags & (WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO)) {
    if (castling_flags & WHITE_OO) put('K');
    if (castling_flags & WHITE_OOO) put('Q');
    if (castling_flags & BLACK_OO) put('k');
    if (castling_flags & BLACK_OOO) put('q');
  } else {
    put('-');
  }
  put(' ');
  // Square 0 is a1, which can't be an en passant target, so it stands for none. 0x52 gives file 2
  // and rank index 5, "c6".
  if (ep_sq == 0) {
    put('-');
  } else {
    put(static_cast<char>('a' + (ep_sq & 7)));
    put(static_cast<char>('1' + ((ep_sq >> 4) & 7)));
  }
  put(' ');
  put(static_cast<char>('0' + (no_irreversible % 10 + 10) % 10));
  put(' ');
  put(static_cast<char>('0' + (move_no % 10 + 10) % 10));
  put(' ');
  out[n] = '\0';
  print_edited_position(out);
  std::memcpy(fen_buf, out, n + 1);
  return 1;
}

int edit_board(char* fen_buf) {
  std::uint8_t image[128] = {};
  unsigned colour = WHITE;
  print_edit_help();
  char inbuf[128];
  // End of input gives up: nothing was confirmed with '.'.
  while (std::fgets(inbuf, sizeof inbuf, stdin) != nullptr) {
    // Too long for the buffer: the rest of the line is no edit command of its own.
    if (drop_rest_of_long_line(inbuf, sizeof inbuf, stdin)) {
      const std::size_t len = std::strlen(inbuf);
      if (inbuf[len - 1] == '\r') inbuf[len - 1] = '\0';
      err_msg("Error (line longer than %d characters): %s...", static_cast<int>(sizeof inbuf) - 1, inbuf);
      continue;
    }
    // The colour words must be tested before the piece letters: "black" would otherwise be taken
    // as a bishop on a bad square and end the dialogue.
    if (std::strncmp(inbuf, "black", 5) == 0) {
      colour = BLACK;
      continue;
    }
    if (std::strncmp(inbuf, "white", 5) == 0) {
      colour = WHITE;
      continue;
    }
    if (inbuf[0] == '.') {
      int rights = 0;
      const auto at = [&](int sq, int code, unsigned side) { return image[sq] == (code | side); };
      // Rights follow from placement alone: king on e1 (0x04) with a rook on h1 (0x07) or a1
      // (0x00), and likewise on rank 8.
      if (at(0x04, KING, WHITE)) {
        if (at(0x07, ROOK, WHITE)) rights |= WHITE_OO;
        if (at(0x00, ROOK, WHITE)) rights |= WHITE_OOO;
      }
      if (at(0x74, KING, BLACK)) {
        if (at(0x77, ROOK, BLACK)) rights |= BLACK_OO;
        if (at(0x70, ROOK, BLACK)) rights |= BLACK_OOO;
      }
      board128_2_fen(image, fen_buf, brd.turn, rights, 0, 0, 0);
      return 1;
    }
    const char first = inbuf[0];
    if (!std::isalpha(static_cast<unsigned char>(first))) {
      print_edit_ignored(first);
      continue;
    }
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(first)));
    if (upper == 'C') {
      colour = opponent(colour);
      continue;
    }
    const char* found = std::strchr("KQRBNP", upper);
    if (found == nullptr) {
      print_edit_unrecognized(first);
      return 0;
    }
    // The position in the string gives the piece code, 1 to 6: 'N' at index 4 becomes 5.
    const int code = static_cast<int>(found - "KQRBNP") + 1;
    const char f = inbuf[1];
    const char r = f == '\0' ? '\0' : inbuf[2];
    if (f < 'a' || f > 'h' || r < '1' || r > '8') {
      print_edit_bad_square(f, r);
      return 0;
    }
    // e4 becomes 3 * 16 + 4 = 0x34. A later piece on the same square replaces the earlier one.
    image[(r - '1') * 16 + (f - 'a')] = static_cast<std::uint8_t>(code | static_cast<int>(colour));
  }
  return 0;
}
