// The UCI command reader: each line is carried out as the UCI loop carries it
// out while no search runs, and the game must agree with a fresh replay of
// itself after every line. "go" is read and turned into a clock without
// searching; "quit" and Hash sizes (a new table for every input) are left out.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "book/book.h"
#include "fuzz_common.h"
#include "interface/input.h"
#include "interface/main.h"
#include "interface/uci.h"
#include "search/thread_state.h"

namespace {

std::string_view first_word(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  s.remove_prefix(b);
  return s.substr(0, s.find(' '));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init_engine();
  fuzz::enter_scratch_dir("uci");
  if (size == 0 || size > 4 * UCI_LINE_SIZE) return 0;
  static std::FILE* sink = std::fopen("/dev/null", "w");
  uci_out = sink;
  uci_mode = true;
  fuzz::reset_game();

  // The lines as the engine's reader hands them over.
  std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (in == nullptr) return 0;
  static std::array<char, UCI_LINE_SIZE> buf{};
  int bytes = 0;
  for (int lines = 0; lines < 64; ++lines) {
    const read_result r = read_line(in, buf.data(), buf.size(), UCI_LINE, bytes);
    if (r == read_result::END || r == read_result::ERROR) break;
    if (r == read_result::TOO_LONG) continue;  // refused whole
    const std::string line(buf.data());
    const std::string_view word = first_word(line);
    if (word == "quit") continue;
    if (word == "go") {
      uci_go_tag go;
      uci_read_go(line.c_str() + line.find("go") + 2, go);
      uci_set_clock(go);
    } else {
      if (word == "setoption" && (line.find("Hash") != std::string::npos || line.find('/') != std::string::npos))
        continue;
      uci_command(line.c_str());
    }
    srch->global_search_state = IDLING;
    fuzz::assert_game(line.c_str());
  }
  std::fclose(in);
  book_file.reset();
  return 0;
}
