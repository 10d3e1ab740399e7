// Shared start-up of the fuzz targets: a fresh engine for every input, small
// hash tables, a scratch working directory, and a quiet stdout.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "board/data.h"
#include "board/hash.h"
#include "board/helpers.h"
#include "board/init.h"
#include "interface/main.h"

namespace fuzz {

// The tables clear at every set-up and every reset: small ones keep each run fast.
constexpr int TABLE_BITS = 10;

inline void init_engine() {
  static bool done = false;
  if (done) return;
  done = true;
  if (reset_engine_state(TABLE_BITS, TABLE_BITS) != 0) std::abort();
  // The engine talks a lot on stdout; none of it is checked here.
  if (std::getenv("FUZZ_VERBOSE") == nullptr) std::freopen("/dev/null", "w", stdout);
}

// Files that a target writes (books, run files) go to a directory of its own.
inline void enter_scratch_dir(const char* name) {
  static std::string dir;
  if (!dir.empty()) return;
  char tmpl[128];
  std::snprintf(tmpl, sizeof tmpl, "/tmp/brim-fuzz-%s-XXXXXX", name);
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) std::abort();
  dir = tmpl;
}

[[noreturn]] inline void invariant_broken(const char* where, const std::string& why) {
  std::fprintf(stderr, "invariant broken after %s: %s\n", where, why.c_str());
  std::abort();
}

inline void assert_game(const char* where) {
  std::string why;
  if (check_game(&why) == 0) invariant_broken(where, why);
}

// The line of text that starts at `at`, without its newline, into line; `at`
// moves past it. False once the text is used up.
inline bool next_line(std::string_view text, std::size_t& at, std::string& line) {
  if (at >= text.size()) return false;
  std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  line.assign(text.substr(at, end - at));
  at = end + 1;
  return true;
}

// Each input starts from a fresh engine: the start position, an empty game,
// default options and settings, no book, an idle engine.
inline void reset_game() {
  if (reset_engine_state(TABLE_BITS, TABLE_BITS) != 0) std::abort();
}

}  // namespace fuzz
