// The engine's own move, found the same way in every protocol: the book when
// it may answer, else the search; then the move to play, with the fallbacks
// for a search that left no line of its own. Each protocol reports it its way.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "interface/main.h"

// How the move is looked for.
struct engine_move_request {
  // False after a ponder hit: the search already ran, its line is there.
  bool think = true;
  int depth = 0;                              // iterations at most
  global_search_state_tag state = SEARCHING;  // PONDERING: on the opponent's time
  bool book = true;                           // the book may answer (when it is on)
  // Searched also without a legal move: the xboard game-end texts take the
  // search's verdict on the position.
  bool search_without_moves = true;
  std::int64_t nodes = 0;  // the search stops once it has counted these; 0: no limit
  int mate_moves = 0;      // a mate in this many moves or fewer ends it; 0: none
  // The root moves to choose from (legal, completed; the book is then not
  // asked); none: every move.
  const move_t* root_moves = nullptr;
  int root_move_count = 0;
  // A move to play, which a limited strength holds for; false for an analysis.
  bool play = true;
};

// What was found.
struct engine_move_found {
  // Legal at the root and completed; from_to 0 when there is no legal move.
  move_t move{};
  int score = 0;              // the search's; 0 without a search
  bool from_book = false;     // the book's move, alone in the principal variation
  bool searched = false;      // the search ran
  bool line_is_best = false;  // the move heads the principal variation
};

// Thinks (book, search) as asked, then idles and chooses the move: the
// principal variation's first move when it is legal, else the root's table
// move when it is legal, else the first legal move. The principal variation
// is left as it is.
engine_move_found find_engine_move(const engine_move_request& request);

// m completed from the legal moves of the root (left alone when it is none of
// them): a move known by its squares alone (a table move) takes the generated
// move's promotion piece. False when m is no legal move here.
bool complete_root_move(move_t& m);
// The table's move for the root position when it is legal there (completed),
// else the empty move.
move_t table_root_move();
