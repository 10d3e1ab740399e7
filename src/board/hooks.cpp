#include "board/hooks.h"

namespace {

// Installed once at start-up, before any thread but the main one runs.
constinit board_hooks_t installed{};

}  // namespace

void install_board_hooks(const board_hooks_t& hooks) { installed = hooks; }

void board_notify(board_note what, char detail) {
  if (installed.note != nullptr) installed.note(what, detail);
}

void board_position_reset() {
  if (installed.position_reset != nullptr) installed.position_reset();
}
