#include "board/init.h"

#include "board/data.h"

epd_buf_tag epd_buf{};

int setup_board(char*) { return 1; }
int setup_from_epd(char*) { return 0; }
int setup_from_fen_string(const char*, char, const char*, const char*) { return 0; }
int get_next_position_from_file(std::FILE*) { return 0; }
int board128_2_fen(const std::uint8_t*, char* fen_buf, unsigned, int, int, int, int) {
  fen_buf[0] = '\0';
  return 1;
}
int edit_board(char*) { return 0; }
