// What the board hands to the program around it: the notes for the user that
// it meets deep inside a move or a set-up, which only the front end prints,
// and the state outside the board (search tables, killers, clock) that a new
// position makes stale. The front end installs the handlers; with none
// installed the board says nothing and clears only its own state.
#pragma once

enum class board_note {
  unknown_special_move,  // make_move met a move kind it does not know
  unexpected_fen_char,   // detail: the character a FEN board field cannot hold
};

struct board_hooks_t {
  void (*note)(board_note what, char detail) = nullptr;
  // Called by setup_board once the text is known to be a usable position,
  // before the new position is placed.
  void (*position_reset)() = nullptr;
};

void install_board_hooks(const board_hooks_t& hooks);

// For the board's own code.
void board_notify(board_note what, char detail = '\0');
void board_position_reset();
