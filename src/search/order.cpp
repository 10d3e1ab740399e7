#include "search/order.h"

#include <utility>

#include "board/attacks.h"
#include "board/data.h"
#include "board/thread_state.h"
#include "log/logger.h"
#include "search/history.h"
#include "search/report.h"
#include "search/thread_state.h"
#include "search/threads.h"

int order_moves(int index, int end_index, std::int32_t tt_from_to, std::uint32_t use_tt, int n) {
  // Killers only help where the children are full-width nodes that can cut off again.
  const bool killers = n != 0 && (brd.gameopt.options & OPT_KILLERS) != 0;
  if (killers) reset_killer_use_count(brd.current_ply + 1);
  const std::int32_t k0 = brd.current_ply < MAX_PV ? srch->Killer[brd.current_ply][0].from_to : 0;
  const std::int32_t k1 = brd.current_ply < MAX_PV ? srch->Killer[brd.current_ply][1].from_to : 0;

  for (int i = index; i < end_index; ++i) {
    move_t& m = brd.move_array[static_cast<std::size_t>(i)];
    if (use_tt != 0 && m.from_to == tt_from_to) {
      m.key = KEY_TT_MOVE;
      use_tt = 0;  // a second equal move is not marked
    } else if (m.cap_pro != 0) {
      m.key = see(brd.turn, m) + KEY_CAPTURE_BIAS;
    } else if (killers && (m.from_to == k0 || m.from_to == k1)) {
      m.key = KEY_KILLER;
    }
  }

  // Standard output and the log are the main thread's.
  if (use_tt != 0 && !srch->search_helper) {
    // The table move is not among the moves: a signature collision, most likely.
    const int from = tt_from_to & 0xFF;
    const int to = (tt_from_to >> 8) & 0xFF;
    search_report.tt_move_missing(static_cast<int>(brd.current_ply), end_index, from, to);
    log_msg("order: no tt move (ply %d 0x%02x-0x%02x\n", static_cast<int>(brd.current_ply), from, to);
  }
  return 0;
}

void pick(int start_index, int end_index) {
  if (start_index >= end_index) return;
  std::int32_t best_key = PICK_FLOOR;
  int best = start_index;
  for (int i = start_index; i < end_index; ++i) {
    const std::int32_t key = brd.move_array[static_cast<std::size_t>(i)].key;
    if (key > best_key) {  // strictly greater: the earliest of equal keys wins
      best_key = key;
      best = i;
    }
  }
  if (best != start_index)
    std::swap(brd.move_array[static_cast<std::size_t>(start_index)], brd.move_array[static_cast<std::size_t>(best)]);
}
