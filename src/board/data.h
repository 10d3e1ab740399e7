// Program-wide board and game state, and the operations on the shared records:
// one board, one game, one options record, one statistics record.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "board/board.h"
#include "board/thread_state.h"

extern unsigned computer_color;

extern std::unique_ptr<the_game_tag> the_game;

// Index of a piece-list entry and the colour that index stands for.
inline std::ptrdiff_t plist_index(const plistentry_t* e) { return e - brd.PList.data(); }
inline unsigned entry_colour(const plistentry_t* e) { return static_cast<unsigned>(plist_index(e)) & 32U; }

void reset_board_and_plist();
void clear_move_flags();
void clear_move_list(int index1, int index2);
// 1 on success, 0 when the record cannot be allocated (the old one is then gone).
int init_the_game(std::unique_ptr<the_game_tag>& game);
// Grows the history by GAME_GROWTH entries; 0 (reported) when that fails.
int extend_the_game(std::unique_ptr<the_game_tag>& game);
void reset_gamestats();
void reset_gameoptions();

void update_pv(const move_t* m);
void update_pv_hash(std::int32_t from_to);
void cut_pv();
void clear_pv();
