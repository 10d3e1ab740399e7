#include "interface/input.h"

#include <cstring>

#include "interface/main.h"

const std::array<command_tag, NUM_COMMANDS> cmds{};
int command_error_reason = 0;
std::array<char, INBUF_SIZE> static_inbuf{};
int input_pending = 0;

int command_match(const char*) { return 0; }
int read_command(const char* inbuf) {
  command_error_reason = 0;
  return command_match(inbuf);
}
int do_command(int, const char*) { return -1; }
int parse_abbreviated(const char*, move_t&) { return 0; }
int read_move(const char* buf, move_t& m) { return parse_abbreviated(buf, m); }
int parse_move(const char*, move_t&) { return 0; }
int fread_input(std::FILE*, move_t& m) {
  m.from_to = 0;
  return 0;
}
int check_input() { return input_pending; }
int handle_search_input(std::FILE*) { return 1; }
int handle_ponder_input(std::FILE*, move_t&, const move_t&) { return 1; }
int handle_analysis_input(std::FILE*, move_t&) { return 1; }
