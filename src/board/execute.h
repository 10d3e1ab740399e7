// Making and unmaking moves in place, root moves in the game record, take-backs.
#pragma once

#include <cstdint>
#include <memory>

#include "board/board.h"
#include "board/data.h"
#include "board/thread_state.h"

// Makes m for turn from ply (which must be current_ply). 1 legal, 0 illegal; in both
// cases the caller must undo_move(m, ply) with turn and current_ply as they were.
int make_move(const move_t& m, unsigned ply);
// The first word of the signature the position at ply would have after m, with
// the board as it is: exact for quiet moves, captures and double pushes that
// change no castling right, possibly wrong for the rest. Only for fetching a
// child's table slot early, where a wrong guess costs a useless fetch.
std::uint32_t guess_child_key(const move_t& m, unsigned ply);
// How many of move_array[index .. end - 1] make_move would find legal at ply; the
// board and the records are left as they were. A move that make_move tells legal
// from the node's check status and pins alone (a quiet move, capture or double
// push of a man other than the king, at a node not in check) is not made at all;
// any other is made and undone.
int count_legal_moves(int index, int end, unsigned ply);
// Restores BOARD, PList and the piece counter; always 1.
inline int undo_move(const move_t& m, unsigned ply);
// undo_move for e.p., castling, promotions and anything unknown; always 1.
int undo_special_move(const move_t& m, unsigned ply);
// Fills move_flags[ply + 1] for a pass; always 1.
int make_null_move(unsigned ply);
// Clears in move_flags[ply + 1] the rights a move from -> to destroys; 1 if any went.
int adjust_castling_flags(unsigned ply, int from, int to, int flags);
void update_material(int p);
void update_material_on_promotion(int pro_p, int cap_p);
// 1 and m completed (special, cap_pro) when m is legal for side; else 0.
// Uses move_array from index on as scratch.
int verify_move(move_t& m, unsigned ply, unsigned side, int index = 0);
// Plays m in the game; 0 and nothing changed when m is not legal.
int make_root_move(std::unique_ptr<the_game_tag>& g, move_t& m);
// Takes back the last move; mp (when given with a from_to) is undone instead of
// the recorded move. 0 when there is nothing to take back.
int unmake_root_move(std::unique_ptr<the_game_tag>& g, const move_t* mp = nullptr);
// Rebuilds both repetition lists from the game record; 0 when it yields nothing.
int rebuild_rep_list(std::unique_ptr<the_game_tag>& g, unsigned wtm);

// Quiet moves, captures and double pushes are undone here, in the caller; the
// rest goes out of line.
inline int undo_move(const move_t& m, unsigned ply) {
  const std::int32_t special = m.special;
  if ((special & ~SPECIAL_DOUBLE_PUSH) != 0) [[unlikely]]
    return undo_special_move(m, ply);
  const int from = move_from(m);
  const int to = move_to(m);
  plistentry_t* const e = brd.BOARD[static_cast<std::size_t>(to)];
  brd.BOARD[static_cast<std::size_t>(from)] = e;
  *e = entry_moved(*e, from);
  if (special == SPECIAL_NONE && m.cap_pro != 0) {
    plistentry_t* const victim = brd.move_flags[ply].just_deleted_entry;
    brd.BOARD[static_cast<std::size_t>(to)] = victim;
    *victim = make_entry(move_captured(m), to);
  } else {
    brd.BOARD[static_cast<std::size_t>(to)] = nullptr;
  }
  return 1;
}
