/*
 * Holds each thread's board in brd, next to one game record and one computer colour that all
 * threads share, and resets, copies and grows these records. BOARD and the flag records point into
 * the PList of the same board, so the two are cleared together and a copy has to redirect its
 * pointers. The principal variation routines work on the row of current_ply, and a parent's line
 * is built from its child's row one ply deeper.
 */
#include "board/data.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "board/thread_state.h"
#include "log/logger.h"

constinit thread_local board_state brd;

unsigned computer_color = BLACK;

std::unique_ptr<the_game_tag> the_game;

namespace {

// The copy's own pointer for a pointer into from's piece list.
plistentry_t* rebase(plistentry_t* p, const board_state& from, board_state& to) {
  // Compared as integers, because p may point outside the list, where ordering raw pointers gives
  // no dependable result. A pointer to entry 5 of from becomes a pointer to entry 5 of to.
  const auto v = reinterpret_cast<std::uintptr_t>(p);
  const auto lo = reinterpret_cast<std::uintptr_t>(from.PList.data());
  const auto hi = reinterpret_cast<std::uintptr_t>(from.PList.data() + from.PList.size());
  if (v < lo || v >= hi) return p;  // null, or a field marked "not set"
  return to.PList.data() + (v - lo) / sizeof(plistentry_t);
}

}  // namespace

// Makes the calling thread's board a copy of from, which must not change meanwhile, as no lock is
// taken. Of the per-ply records only the one at current_ply is taken over; statistics and the move
// list start empty.
void adopt_board(const board_state& from) {
  board_state& to = brd;
  to.PList = from.PList;
  for (std::size_t s = 0; s < to.BOARD.size(); ++s) to.BOARD[s] = rebase(from.BOARD[s], from, to);
  to.MaxWhitePiece = from.MaxWhitePiece;
  to.MaxWhitePawn = from.MaxWhitePawn;
  to.MaxBlackPiece = from.MaxBlackPiece;
  to.MaxBlackPawn = from.MaxBlackPawn;
  const unsigned ply = from.current_ply;
  auto& root = to.move_flags[ply];
  root = from.move_flags[ply];
  // Undoing a move writes through these two pointers, so left as copied they would alter the other
  // board's pieces.
  root.just_deleted_entry = rebase(root.just_deleted_entry, from, to);
  root.last_promoted = rebase(root.last_promoted, from, to);
  to.turn = from.turn;
  to.current_ply = ply;
  to.gameopt = from.gameopt;
  to.repetition_list_w = from.repetition_list_w;
  to.repetition_list_b = from.repetition_list_b;
  to.repetition_head_w = from.repetition_head_w;
  to.repetition_head_b = from.repetition_head_b;
  to.gamestat = gamestat_tag{};
  clear_move_list(0, MOVE_ARRAY_SIZE);
}

void reset_board_and_plist() {
  brd.BOARD.fill(nullptr);
  brd.PList.fill(0);
  // The piece counters give the next free index: make_promotion stores the new piece there and
  // then raises the counter, and undoing lowers it again.
  brd.MaxWhitePiece = WHITE_PIECE_BASE;
  brd.MaxWhitePawn = WHITE_PAWN_BASE;
  brd.MaxBlackPiece = BLACK_PIECE_BASE;
  brd.MaxBlackPawn = BLACK_PAWN_BASE;
}

void clear_move_flags() {
  // All bytes 0xFF: the pointer fields of a ply without capture or promotion read as "not set".
  std::memset(static_cast<void*>(brd.move_flags.data()), 0xFF, sizeof(brd.move_flags));
}

// Clears index1 up to but not including index2, clamped to the array: (-3, 5) empties entries 0 to
// 4, and a reversed range does nothing.
void clear_move_list(int index1, int index2) {
  if (index1 < 0) index1 = 0;
  if (index2 > MOVE_ARRAY_SIZE) index2 = MOVE_ARRAY_SIZE;
  for (int i = index1; i < index2; ++i) brd.move_array[static_cast<std::size_t>(i)] = move_t{};
}

int init_the_game(std::unique_ptr<the_game_tag>& game) {
  game.reset();
  try {
    auto g = std::make_unique<the_game_tag>();
    g->history.assign(GAME_GROWTH, game_history_t{});
    g->size = GAME_GROWTH;
    g->current_move = 0;
    g->last_in_book = 0;
    std::snprintf(g->my_name, sizeof g->my_name, "%s %s", ENGINE_NAME, VERSION_TEXT);
    g->opponent_name[0] = '\0';
    g->my_elo = 2000;
    g->opponent_elo = 2000;
    // Handed over only once complete, so a failed allocation leaves game null.
    game = std::move(g);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int extend_the_game(std::unique_ptr<the_game_tag>& game) {
  log_msg("extending the_game\n");
  try {
    // Growing may move the entries, so references into history do not survive this call. size is
    // raised only after success and keeps matching the vector.
    game->history.resize(game->history.size() + GAME_GROWTH, game_history_t{});
  } catch (const std::bad_alloc&) {
    err_msg("realloc failed");
    return 0;
  }
  game->size += GAME_GROWTH;
  return 1;
}

void reset_gamestats() { brd.gamestat = gamestat_tag{}; }

void reset_gameoptions() {
  brd.gameopt = gameoptions_tag{};
  brd.gameopt.maxdepth = DEFAULT_MAXDEPTH;
  brd.gameopt.transref_size = 18;
  brd.gameopt.options = OPT_DEFAULT;
}

// Puts m in front of the child's line: with a, b, empty one ply deeper, this row becomes m, a, b,
// empty. The child's row must therefore be final, or ended by cut_pv, before this runs.
void update_pv(const move_t* m) {
  const unsigned p = brd.current_ply;
  if (p >= MAX_PV) return;
  auto& row = brd.principal_variation[p];
  row[0] = *m;
  if (p + 1 >= MAX_PV) {
    if (MAX_PV > 1) row[1] = move_t{};
    return;
  }
  const auto& child = brd.principal_variation[p + 1];
  // Copy the child's line including its terminating empty move, as far as the row holds.
  for (std::size_t k = 0; k + 1 < MAX_PV; ++k) {
    row[k + 1] = child[k];
    if (child[k].from_to == 0) break;
  }
}

void update_pv_hash(std::int32_t from_to) {
  const unsigned p = brd.current_ply;
  if (p >= MAX_PV) return;
  auto& row = brd.principal_variation[p];
  // Only from_to is known here. make_move quits on this marker, so the move has to pass through
  // verify_move, which fills in the rest.
  row[0] = move_t{from_to, SPECIAL_HASHMOVE, 0, 0};
  row[1] = move_t{};
}

void cut_pv() {
  if (brd.current_ply < MAX_PV) brd.principal_variation[brd.current_ply][0] = move_t{};
}

void clear_pv() {
  // Row 0, the line from the root, is kept.
  for (std::size_t r = 1; r < MAX_PV; ++r) brd.principal_variation[r].fill(move_t{});
}
