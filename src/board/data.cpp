#include "board/data.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "log/logger.h"

constinit thread_local std::array<plistentry_t*, 128> BOARD{};
constinit thread_local std::array<plistentry_t, PLIST_SIZE> PList{};
constinit thread_local int MaxWhitePiece = WHITE_PIECE_BASE;
constinit thread_local int MaxWhitePawn = WHITE_PAWN_BASE;
constinit thread_local int MaxBlackPiece = BLACK_PIECE_BASE;
constinit thread_local int MaxBlackPawn = BLACK_PAWN_BASE;

constinit thread_local std::array<move_flag_t, MAX_MOVE_FLAGS> move_flags{};
constinit thread_local std::array<move_t, MOVE_ARRAY_SIZE> move_array{};
constinit thread_local std::array<std::array<move_t, MAX_PV>, MAX_PV> principal_variation{};

constinit thread_local unsigned turn = WHITE;
constinit thread_local unsigned current_ply = 0;
unsigned computer_color = BLACK;

std::unique_ptr<the_game_tag> the_game;
constinit thread_local gameoptions_tag gameopt{};
constinit thread_local gamestat_tag gamestat{};

void reset_board_and_plist() {
  BOARD.fill(nullptr);
  PList.fill(0);
  MaxWhitePiece = WHITE_PIECE_BASE;
  MaxWhitePawn = WHITE_PAWN_BASE;
  MaxBlackPiece = BLACK_PIECE_BASE;
  MaxBlackPawn = BLACK_PAWN_BASE;
}

void clear_move_flags() {
  // All bytes 0xFF: the pointer fields of a ply without capture or promotion read as "not set".
  std::memset(static_cast<void*>(move_flags.data()), 0xFF, sizeof(move_flags));
}

void clear_move_list(int index1, int index2) {
  if (index1 < 0) index1 = 0;
  if (index2 > MOVE_ARRAY_SIZE) index2 = MOVE_ARRAY_SIZE;
  for (int i = index1; i < index2; ++i) move_array[static_cast<std::size_t>(i)] = move_t{};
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
    game = std::move(g);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int extend_the_game(std::unique_ptr<the_game_tag>& game) {
  log_msg("extending the_game\n");
  try {
    game->history.resize(game->history.size() + GAME_GROWTH, game_history_t{});
  } catch (const std::bad_alloc&) {
    err_msg("realloc failed");
    return 0;
  }
  game->size += GAME_GROWTH;
  return 1;
}

void reset_gamestats() { gamestat = gamestat_tag{}; }

void reset_gameoptions() {
  gameopt = gameoptions_tag{};
  gameopt.maxdepth = DEFAULT_MAXDEPTH;
  gameopt.transref_size = 18;
  gameopt.options = OPT_DEFAULT;
}

void update_pv(const move_t* m) {
  const unsigned p = current_ply;
  if (p >= MAX_PV) return;
  auto& row = principal_variation[p];
  row[0] = *m;
  if (p + 1 >= MAX_PV) {
    if (MAX_PV > 1) row[1] = move_t{};
    return;
  }
  const auto& child = principal_variation[p + 1];
  // Copy the child's line including its terminating empty move, as far as the row holds.
  for (std::size_t k = 0; k + 1 < MAX_PV; ++k) {
    row[k + 1] = child[k];
    if (child[k].from_to == 0) break;
  }
}

void update_pv_hash(std::int32_t from_to) {
  const unsigned p = current_ply;
  if (p >= MAX_PV) return;
  auto& row = principal_variation[p];
  row[0] = move_t{from_to, SPECIAL_HASHMOVE, 0, 0};
  row[1] = move_t{};
}

void cut_pv() {
  if (current_ply < MAX_PV) principal_variation[current_ply][0] = move_t{};
}

void clear_pv() {
  for (std::size_t r = 1; r < MAX_PV; ++r) principal_variation[r].fill(move_t{});
}
