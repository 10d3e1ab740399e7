// The PGN book builder on arbitrary text, with a small sort block so that the
// run files and their merge are reached. The book it writes is probed.
#include <cstdint>
#include <cstdio>
#include <string>

#include "board/thread_state.h"
#include "book/book.h"
#include "book/build.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init_engine();
  fuzz::enter_scratch_dir("book-build");
  if (size == 0 || size > 1 << 16) return 0;
  fuzz::reset_game();
  sort_blocksize = 64;
  std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (in == nullptr) return 0;
  const int built = book_create(in, false, "book.bin", DEFAULT_BOOK_MAX_PLY);
  std::fclose(in);
  fuzz::assert_game("a book build");
  if (built != 0) {
    if (book_open("book.bin", book_file) == 0) fuzz::invariant_broken("a book build", "book not readable");
    brd.gameopt.options |= OPT_BOOK;
    book();
    book_file.reset();
  }
  // What a build leaves behind must not pile up from one input to the next.
  std::remove("book.bin");
  std::remove("book.bin.tmp");
  for (int i = 0; i <= 16; ++i) std::remove(("sort." + std::to_string(i)).c_str());
  return 0;
}
