// The book probe on arbitrary book files. The first bytes choose the probe's
// settings; the rest is the file. Up to eight plies are played from the book,
// and each is probed again in analysis mode and for the reply to ponder on.
#include <cstdint>
#include <cstdio>

#include "board/execute.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "fuzz_common.h"
#include "interface/main.h"
#include "search/search.h"
#include "search/thread_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::init_engine();
  fuzz::enter_scratch_dir("book-probe");
  if (size < 4 || size > 1 << 18) return 0;
  fuzz::reset_game();
  book_random = data[0] % 8;
  show_book = data[1] & 1;
  if (data[1] & 2) book_accept_mask = -1;
  if (data[1] & 4) book_reject_mask = 0;
  book_lower_bound = (data[2] & 3);
  book_absolute_lower_bound = (data[2] >> 2) & 3;
  book_min_percent_played = static_cast<float>(data[3]) / 256.0F;

  std::FILE* out = std::fopen("probe.bin", "wb");
  if (out == nullptr) std::abort();
  std::fwrite(data + 4, 1, size - 4, out);
  std::fclose(out);
  const int opened = book_open("probe.bin", book_file);
  if (opened == BOOK_NOT_OPENED) std::abort();
  if (opened == BOOK_NOT_A_BOOK) {
    // Refused as a whole; the probe must still survive such a file, so it is
    // installed by hand, in the format the fourth byte names.
    book_file.reset(std::fopen("probe.bin", "rb"));
    if (!book_file) std::abort();
    bookstat.size = static_cast<std::int64_t>(size - 4);
    bookstat.format = (data[3] & 1) != 0 ? BOOK_FORMAT_POLYGLOT : BOOK_FORMAT_OWN;
  }
  if (bookstat.size != static_cast<std::int64_t>(size - 4)) fuzz::invariant_broken("book_open", "wrong size");
  book_status();

  for (int ply = 0; ply < 8; ++ply) {
    srch->global_search_state = ANALYZING;
    book();
    srch->global_search_state = IDLING;
    move_t reply{};
    book_reply(reply);
    brd.principal_variation[0][0] = move_t{};
    const int hit = book();
    clear_root_restriction();
    fuzz::assert_game("a probe");
    if (hit == 0) break;
    move_t m = brd.principal_variation[0][0];
    if (make_root_move(the_game, m) == 0) fuzz::invariant_broken("a book move", "not legal");
    fuzz::assert_game("a book move");
  }
  book_file.reset();
  return 0;
}
