/*
 * Walks generated moves to count or find legal ones, and checks the board's redundant state
 * against itself. The walkers share one pattern: generate_moves fills move_array from an index,
 * make_move tells whether a move is legal, undo_move follows in either case, and clear_move_list
 * empties the range again. check_board goes from PList to BOARD and back, then recomputes material
 * and signatures and compares them with the current record.
 */
#include "board/helpers.h"

#include <cstdio>

#include "board/attacks.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/hash.h"
#include "board/movegen.h"
#include "board/thread_state.h"

namespace {

// Returns 0 so that a check can report and leave in one statement. The format may use only int
// arguments, and text beyond the buffer is cut.
int fail(std::string* why, const char* fmt, int a = 0, int b = 0) {
  if (why != nullptr) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    *why = buf;
  }
  return 0;
}

// A slot range of PList, from base up to but not including end. The counter points one past the
// last slot in use, and pawns says which kind of piece belongs there.
struct group_t {
  int base;
  int end;
  const int* counter;
  bool pawns;
};

}  // namespace

int move_list_length(int index) {
  int n = 0;
  while (index + n < MOVE_ARRAY_SIZE && brd.move_array[static_cast<std::size_t>(index + n)].from_to != 0) ++n;
  return n;
}

// Empty records do not stop the search, so a from_to of 0 would match the first of them.
int find_move(std::int32_t from_to, int index1, int index2) {
  for (int i = index1; i < index2 && i < MOVE_ARRAY_SIZE; ++i)
    if (brd.move_array[static_cast<std::size_t>(i)].from_to == from_to) return i;
  return -1;
}

// Old values are overwritten. A side with its full starting set gives 0x3201222: eight pawns make
// 0x3200000, the queen 0x1000, the rooks 0x200, the bishops 0x20 and the knights 2.
void scan_material(std::uint32_t& w_material, std::uint32_t& b_material) {
  w_material = 0;
  b_material = 0;
  for (int i = 0; i < PLIST_SIZE; ++i) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
    if (e == 0) continue;
    (i < 32 ? w_material : b_material) += material_amount(entry_piece(e));
  }
}

std::uint64_t perft(int depth, int index) {
  if (depth == 0) return 1;
  const int end = generate_moves(brd.turn, index);
  std::uint64_t leaves = 0;
  for (int i = index; i < end; ++i) {
    const move_t m = brd.move_array[static_cast<std::size_t>(i)];
    if (make_move(m, brd.current_ply)) {
      ++brd.current_ply;
      brd.turn = opponent(brd.turn);
      // The child list starts at end, so it cannot overwrite the moves this loop has still to try.
      leaves += perft(depth - 1, end);
      --brd.current_ply;
      brd.turn = opponent(brd.turn);
    }
    // Runs for refused moves too, and needs the same ply and turn that make_move had, so both are
    // restored first.
    undo_move(m, brd.current_ply);
  }
  clear_move_list(index, end);
  return leaves;
}

int check_board(std::string* why) {
  const group_t groups[4] = {{WHITE_PIECE_BASE, WHITE_PIECE_END, &brd.MaxWhitePiece, false},
                             {WHITE_PAWN_BASE, WHITE_PAWN_END, &brd.MaxWhitePawn, true},
                             {BLACK_PIECE_BASE, BLACK_PIECE_END, &brd.MaxBlackPiece, false},
                             {BLACK_PAWN_BASE, BLACK_PAWN_END, &brd.MaxBlackPawn, true}};
  int king_sq[2] = {-1, -1};
  for (const group_t& g : groups) {
    // A counter equal to end is valid: the group is full.
    if (*g.counter < g.base || *g.counter > g.end)
      return fail(why, "group counter %d outside its group at %d", *g.counter, g.base);
    for (int i = g.base; i < g.end; ++i) {
      const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
      if (e == 0) continue;
      // Zero slots below the counter are allowed as gaps; used slots at or above it are not,
      // because loops bounded by the counter would miss them.
      if (i >= *g.counter) return fail(why, "entry %d used beyond its group counter %d", i, *g.counter);
      // Only bits 0 to 7 and 16 to 31 may be set.
      if ((e & ~0xFFFF00FFULL) != 0) return fail(why, "entry %d has stray bits", i);
      const int p = entry_piece(e);
      const int sq = entry_square(e);
      if (p < KING || p > PAWN) return fail(why, "entry %d holds piece code %d", i, p);
      if ((p == PAWN) != g.pawns) return fail(why, "entry %d: piece %d in the wrong group", i, p);
      if (!on_board(sq)) return fail(why, "entry %d stands off the board at 0x%x", i, sq);
      if (brd.BOARD[static_cast<std::size_t>(sq)] != &brd.PList[static_cast<std::size_t>(i)])
        return fail(why, "BOARD[0x%x] does not point to entry %d", sq, i);
      if (p == KING) {
        int& k = king_sq[i < 32 ? 0 : 1];
        if (k >= 0) return fail(why, "second king at 0x%x (entry %d)", sq, i);
        k = sq;
      }
    }
  }
  // The reverse direction finds what the slot loop cannot: cells that still point to a cleared
  // slot, or to a piece that stands elsewhere.
  for (int sq = 0; sq < 128; ++sq) {
    const plistentry_t* e = brd.BOARD[static_cast<std::size_t>(sq)];
    if (e == nullptr) continue;
    if (!on_board(sq)) return fail(why, "off-board cell 0x%x is not empty", sq);
    // The range test comes before the pointer is read.
    if (e < brd.PList.data() || e >= brd.PList.data() + PLIST_SIZE)
      return fail(why, "BOARD[0x%x] points outside PList", sq);
    if (*e == 0 || entry_square(*e) != sq)
      return fail(why, "BOARD[0x%x] points to entry %d of another square", sq, static_cast<int>(plist_index(e)));
  }
  const move_flag_t& mf = brd.move_flags[brd.current_ply];
  // A missing king left -1 here, which matches no board square in the record.
  if (king_sq[0] != mf.white_king_square)
    return fail(why, "White king at 0x%x, record says 0x%x", king_sq[0], mf.white_king_square);
  if (king_sq[1] != mf.black_king_square)
    return fail(why, "Black king at 0x%x, record says 0x%x", king_sq[1], mf.black_king_square);
  std::uint32_t w = 0, b = 0;
  scan_material(w, b);
  if (w != mf.w_material || b != mf.b_material) return fail(why, "material signatures disagree with the board");
  // The signatures come last because they index the key table by piece and square, which the
  // checks above have shown to be in range.
  position_hash_t h{}, ph{};
  generate_hash_value(h);
  generate_pawn_hash_value(ph);
  if (!(h == mf.hash)) return fail(why, "hash disagrees with a fresh computation");
  if (!(ph == mf.phash)) return fail(why, "pawn hash disagrees with a fresh computation");
  return 1;
}

move_t first_legal_move() {
  const int end = generate_moves(brd.turn, 0);
  move_t found{};
  // The move is undone before the loop condition ends the search, so the board is restored even
  // when a move is found.
  for (int i = 0; i < end && found.from_to == 0; ++i) {
    const move_t& g = brd.move_array[static_cast<std::size_t>(i)];
    if (make_move(g, 0) != 0) found = g;
    undo_move(g, 0);
  }
  clear_move_list(0, end);
  return found;
}

bool mated_at(unsigned ply, int index) {
  // Without check there is no mate, so a stalemate returns false and no moves are generated.
  if (king_in_check_at(ply) == 0) return false;
  const int end = generate_moves(brd.turn, index);
  bool escape = false;
  for (int i = index; i < end && !escape; ++i) {
    const move_t& g = brd.move_array[static_cast<std::size_t>(i)];
    escape = make_move(g, ply) != 0;
    undo_move(g, ply);
  }
  clear_move_list(index, end);
  return !escape;
}

// Zero means mate or stalemate alike; unlike first_legal_move, this tries the whole list.
int legal_move_count() {
  const int end = generate_moves(brd.turn, 0);
  int legal = 0;
  for (int i = 0; i < end; ++i) {
    const move_t& g = brd.move_array[static_cast<std::size_t>(i)];
    if (make_move(g, 0) != 0) ++legal;
    undo_move(g, 0);
  }
  clear_move_list(0, end);
  return legal;
}
