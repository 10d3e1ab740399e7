// Writing a book of this engine's format as a Polyglot book, so that a book
// built here from the user's games serves other programs too: the walk of the
// book's positions from the initial position and the file it makes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/chess.h"
#include "book/polyglot.h"

// The deepest ply whose book moves the walk looks up: a move made at ply p
// fills the per-ply record of p + 1, and there are MAX_MOVE_FLAGS of them.
// Longer lines are cut there.
constexpr int EXPORT_MAX_PLY = MAX_MOVE_FLAGS - 2;
// The largest weight an entry holds; larger counts are scaled down to it.
constexpr std::int64_t POLYGLOT_MAX_WEIGHT = 0xFFFF;

struct polyglot_export_stats {
  std::int64_t entries = 0;    // entries of the Polyglot book
  std::int64_t positions = 0;  // positions (keys) those are the moves of
  std::int64_t walked = 0;     // positions of the book visited
  bool cut = false;            // some line went on beyond EXPORT_MAX_PLY
  bool scaled = false;         // counts above POLYGLOT_MAX_WEIGHT were scaled down
};

// The entries of the book in f (size bytes), in file order: every book move of
// every position the book reaches from the initial position, found as the
// probe finds them (a record whose flags book_reject_mask hits gives no entry,
// though the walk goes on past it), weighted by its count. Positions that
// differ only by an e.p. square no pawn can use are one position to Polyglot:
// their counts are added. The board, the game record, the side to move and the
// move lists are left as they were.
std::vector<polyglot_entry> native_book_entries(std::FILE* f, std::int64_t size, polyglot_export_stats& stats);

// The file that writing the book out_name makes or replaces: out_name itself,
// or, for a symbolic link, the file it leads to (written through the link, as
// cp does). Empty, with why set to the reason, when that is no regular file (a
// FIFO, a device, a directory) or the link leads to no file.
std::string polyglot_book_target(const char* out_name, const char*& why);

// Writes the entries as the Polyglot book out_name (see polyglot_book_target),
// through a file beside it that takes its place only when it is complete;
// false when that fails or the target is refused, with no file left behind and
// any file out_name left as it was.
bool write_polyglot_book(const char* out_name, std::vector<polyglot_entry>& entries);
