// Building a book from PGN games: the raw moves, their sort runs and the merge.
#pragma once

#include <cstdint>
#include <cstdio>

#include "book/book.h"

// Records sorted in memory at a time; a variable so that tests can make many
// runs out of a few games.
extern int sort_blocksize;
constexpr int DEFAULT_SORT_BLOCKSIZE = 200000;
// Run files merged at once; more runs are merged in passes first.
constexpr int MAX_MERGE_RUNS = 149;
// Run files "sort.%d" made at most.
constexpr int MAX_SORT_RUNS = 9999;
constexpr int DEFAULT_BOOK_MAX_PLY = 40;
// Characters of a PGN word kept (the rest of a longer word is cut off).
constexpr int BOOK_WORD_SIZE = 30;

// What the last build counted.
struct book_build_stats {
  std::int64_t total_moves;     // moves parsed
  int errors;                   // illegal moves (their games cut short)
  std::int64_t discarded;       // moves beyond the ply limit not recorded
  int deepest;                  // longest line in plies
  std::int64_t book_positions;  // unique positions written
  int max_cluster;              // records of the longest cluster
  std::int64_t rarely_played;   // positions played fewer than book_lower_bound times
  int setup_games;              // games skipped for their FEN or SetUp tag
  std::int64_t left_out;        // records beyond the last possible run
  int runs;                     // sort runs merged into the book (after any merge passes)
};
extern book_build_stats book_build;

// Builds output_filename from the games in `in` (interactive: standard input
// with its prompts), recording at most max_ply plies of each game (captures and
// promotions beyond that as long as they follow one another). 1 when the book
// was written; 0 when the build failed, leaving any earlier file of that name
// as it was.
int book_create(std::FILE* in, bool interactive, const char* output_filename, int max_ply);
// The next record of the merge of the runs "sort.1" .. "sort.<files - 1>"
// (init: open them first); a record with position 0 when all are used up.
book_position_t book_up_next_position(int files, int init);
