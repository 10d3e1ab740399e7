/*
 * Keeps the tables, reached through srch, that help the search order quiet moves: killers by ply,
 * a signed score by side and squares, and a reply to the previous move. The score and reply tables
 * are indexed by the two squares unpacked from from_to. For killers and replies, zero stands for
 * no move.
 */
#include "search/history.h"

#include "board/attacks.h"
#include "board/data.h"
#include "board/thread_state.h"
#include "search/multipv.h"
#include "search/record.h"
#include "search/strong.h"
#include "search/thread_state.h"
#include "search/threads.h"

namespace {
constexpr std::int32_t KILLER_USE_CAP = 3;
}  // namespace

void reset_killers() {
  if ((brd.gameopt.options & OPT_KILLERS) == 0) return;
  for (auto& ply : srch->Killer) ply.fill(killer_struct_tag{});
}

void update_killers(std::int32_t from_to) {
  if (brd.current_ply >= MAX_PV) return;
  auto& k = srch->Killer[brd.current_ply];
  if (from_to == k[0].from_to) {
    ++k[0].use_count;
  } else if (from_to == k[1].from_to) {
    ++k[1].use_count;
  } else {
    // A new move takes slot 1 and starts its count at 1; the move in slot 0 stays.
    k[1].from_to = from_to;
    k[1].use_count = 1;
  }
}

void reset_killer_use_count(unsigned ply) {
  if (ply >= MAX_PV) return;
  for (auto& slot : srch->Killer[ply])
    if (slot.use_count > KILLER_USE_CAP) slot.use_count = KILLER_USE_CAP;
}

void pv_2_killer() {
  const auto& line = brd.principal_variation[0];
  // Stops at the first empty move, so plies beyond the end of the line keep their killers.
  for (std::size_t k = 0; k < MAX_PV && line[k].from_to != 0; ++k) {
    srch->Killer[k][0].from_to = line[k].from_to;
    srch->Killer[k][0].use_count = KILLER_USE_CAP;
  }
}

namespace {
std::size_t side_index(unsigned side) { return side == WHITE ? 0 : 1; }
std::size_t from_of(std::int32_t from_to) { return static_cast<std::size_t>(from_to & 0x7F); }
// 0x3414 unpacks to from 0x14 and to 0x34; higher bits are ignored, so moves between the same
// squares share an entry.
std::size_t to_of(std::int32_t from_to) { return static_cast<std::size_t>((from_to >> 8) & 0x7F); }
}  // namespace

int history_score(unsigned side, std::int32_t from_to) {
  return srch->History[side_index(side)][from_of(from_to)][to_of(from_to)];
}

void update_history(unsigned side, std::int32_t from_to, int bonus) {
  if (bonus > HISTORY_MAX) bonus = HISTORY_MAX;
  if (bonus < -HISTORY_MAX) bonus = -HISTORY_MAX;
  std::int16_t& h = srch->History[side_index(side)][from_of(from_to)][to_of(from_to)];
  // A bonus of 1000 takes 4096 to 4596 but -4096 to -2596: a result against the score moves it
  // further.
  const int magnitude = bonus < 0 ? -bonus : bonus;
  // The more extreme the score already is, the less a new result moves it.
  const int next = h + bonus - h * magnitude / HISTORY_MAX;
  h = static_cast<std::int16_t>(next > HISTORY_MAX ? HISTORY_MAX : (next < -HISTORY_MAX ? -HISTORY_MAX : next));
}

// Division rounds towards 0, so scores of 1 and -1 both become 0.
void age_history() {
  for (auto& side : srch->History)
    for (auto& row : side)
      for (auto& h : row) h = static_cast<std::int16_t>(h / 2);
}

void clear_history() {
  for (auto& side : srch->History)
    for (auto& row : side) row.fill(0);
}

std::int32_t counter_move(std::int32_t prev) {
  // Without this test, no move would read the entry for from 0 and to 0.
  if (prev == 0) return 0;
  return srch->Counter_move[from_of(prev)][to_of(prev)];
}

void update_counter_move(std::int32_t prev, std::int32_t from_to) {
  if (prev != 0) srch->Counter_move[from_of(prev)][to_of(prev)] = from_to;
}

void clear_counter_moves() {
  for (auto& row : srch->Counter_move) row.fill(0);
}

void forget_search_memory() {
  helpers_forget();
  forget_thread_memory();
  multipv_forget();
}
