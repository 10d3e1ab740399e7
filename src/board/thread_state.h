// What one search thread owns of the board: the position (board, piece list
// and its counters), the per-ply records and the move stack, the lines, the
// repetition lists, the exchange and check caches, the options and statistics
// the board code reads. Each thread has its own, brd.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "board/board.h"

constexpr int REPETITION_LIST_SIZE = 85;

// Attackers of one square, colour index 0 White and 1 Black.
struct see_array_tag {
  int direct[2][16];
  int indirect[2][16];  // bishops and queens behind a pawn-capture square
  int direct_counter[2];
  int indirect_counter[2];
};

// Per ply: whether the side to move was in check in the position last asked
// about, told apart by its two signatures (64-bit words) and the side to move.
// When it was not, also the men of that side pinned to their king: the square of
// each and the step from the king towards it.
struct check_cache_t {
  std::uint64_t hash;
  std::uint64_t phash;
  unsigned side;  // BLACK + 1 marks an unused entry
  bool in_check;
  std::uint8_t pin_count;
  std::array<square_t, 8> pin_square;
  std::array<std::int8_t, 8> pin_dir;
};

// Every entry unused: no position has the side BLACK + 1 to move.
constexpr std::array<check_cache_t, MAX_MOVE_FLAGS> unused_check_cache() {
  std::array<check_cache_t, MAX_MOVE_FLAGS> t{};
  for (auto& c : t) c.side = BLACK + 1;
  return t;
}

struct board_state {
  // The board: BOARD[s] points to the PList entry of the piece on s, or is null.
  std::array<plistentry_t*, 128> BOARD{};
  std::array<plistentry_t, PLIST_SIZE> PList{};
  // Next free index of each piece-list group.
  int MaxWhitePiece = WHITE_PIECE_BASE;
  int MaxWhitePawn = WHITE_PAWN_BASE;
  int MaxBlackPiece = BLACK_PIECE_BASE;
  int MaxBlackPawn = BLACK_PAWN_BASE;

  std::array<move_flag_t, MAX_MOVE_FLAGS> move_flags{};
  std::array<move_t, MOVE_ARRAY_SIZE> move_array{};
  // Set when a generation found no room left in move_array.
  bool move_array_overflow = false;
  // Row p: the best line from ply p on, ended by a move whose from_to is 0.
  std::array<std::array<move_t, MAX_PV>, MAX_PV> principal_variation{};

  unsigned turn = WHITE;
  unsigned current_ply = 0;
  gameoptions_tag gameopt{};
  gamestat_tag gamestat{};

  std::array<position_hash_t, REPETITION_LIST_SIZE> repetition_list_w{};
  std::array<position_hash_t, REPETITION_LIST_SIZE> repetition_list_b{};
  // The number of game entries of each list (the index one past the last); the
  // slots after them are search scratch.
  std::size_t repetition_head_w = 0;
  std::size_t repetition_head_b = 0;

  see_array_tag see_array{};
  std::array<check_cache_t, MAX_MOVE_FLAGS> check_cache = unused_check_cache();
};

// The calling thread's board state. The one per-thread state kept in thread
// storage itself rather than reached through the thread's record: the search
// reads and writes it at every node, and a pointer to it cost the classic
// search 2.6 % more instructions (GCC lets a store of any pointer, such as a
// board square's, alias the pointer itself, so every access reloads it).
extern constinit thread_local board_state brd;

// A helper's start: into the calling thread's board, the root position of from, with its own piece-list
// pointers, the root's per-ply record and the game's repetition lists; the
// statistics, lines and move stack start empty.
void adopt_board(const board_state& from);
