// What one search thread owns of the search: its stop flag and activity, the
// clock record it polls by, killers, history, counter moves, the strong
// search's per-ply stacks and correction table, and its counters. Each thread
// reaches its own through srch.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/chess.h"
#include "search/history.h"
#include "search/mstimer.h"
#include "search/state.h"

// The strong search's stacks: per ply, with room for the plies beyond the lines.
constexpr std::size_t STACK = MAX_PV + 2;
// The quiet moves a node tried before its cutoff: they get the history malus.
constexpr int MAX_QUIETS = 64;
constexpr std::size_t CORRECTION_SIZE = 16384;

struct search_state {
  // Stop flag of every search: non-zero makes every node return at once.
  // Atomic: the thread that decides to stop is not always the one searching.
  std::atomic<int> abort_search{0};
  global_search_state_tag global_search_state = IDLING;
  // True in a helper thread, false in the main thread.
  bool search_helper = false;
  game_time_tag game_time{};

  // Set just before a null-move search so that the next node does not try one too.
  int last_ply_null = 0;
  // The deepest ply a node of the search has reached, quiescence included; the
  // caller clears it before a search (UCI reports it as seldepth).
  unsigned selective_depth = 0;

  // Slot 0 is filled only from the principal variation; cutoffs replace slot 1.
  std::array<std::array<killer_struct_tag, 2>, MAX_PV> Killer{};
  // Quiet-move history of the strong search: for each side, from and to square.
  std::array<std::array<std::array<std::int16_t, 128>, 128>, 2> History{};
  // The quiet move that refuted each move last, by that move's from and to square.
  std::array<std::array<std::int32_t, 128>, 128> Counter_move{};

  // The strong search, per ply: the move that led to it (0 after a null move),
  // its static value, the quiet moves tried, the table move left out while
  // testing whether it is singular.
  std::array<std::int32_t, STACK> move_to_ply{};
  std::array<int, STACK> static_value{};
  std::array<std::array<std::int32_t, MAX_QUIETS>, STACK> quiets_tried{};
  std::array<std::int32_t, STACK> excluded_move{};
  // Correction of the static value by pawn structure, per side to move.
  std::array<std::array<std::int32_t, CORRECTION_SIZE>, 2> correction{};
  // No null move right after one, nor inside the verification of one.
  bool null_forbidden = false;
  // The strong search's time manager.
  std::int32_t last_best = 0;
  int stable_iterations = 0;
  int previous_score = 0;

  // A helper's own order of root moves.
  std::uint64_t shuffle_state = 0;
};

// The calling thread's search state (search/record.h owns the records).
extern constinit thread_local search_state* srch;
