/*
 * Keeps two remembered moves per ply in one global table: cutoffs are counted in the row of
 * current_ply, while the principal variation seeds the rows from ply 0 down.
 */
#include "search/history.h"

#include "board/data.h"

std::array<std::array<killer_struct_tag, 2>, MAX_PV> Killer{};

namespace {
constexpr std::int32_t KILLER_USE_CAP = 3;
}  // namespace

void reset_killers() {
  if ((gameopt.options & OPT_KILLERS) == 0) return;
  for (auto& ply : Killer) ply.fill(killer_struct_tag{});
}

void update_killers(std::int32_t from_to) {
  if (current_ply >= MAX_PV) return;
  auto& k = Killer[current_ply];
  if (from_to == k[0].from_to) {
    ++k[0].use_count;
  } else if (from_to == k[1].from_to) {
    ++k[1].use_count;
  } else {
    // A newcomer starts again at 1, whatever count the displaced move had; slot 0 stays untouched.
    k[1].from_to = from_to;
    k[1].use_count = 1;
  }
}

void reset_killer_use_count(unsigned ply) {
  if (ply >= MAX_PV) return;
  for (auto& slot : Killer[ply])
    if (slot.use_count > KILLER_USE_CAP) slot.use_count = KILLER_USE_CAP;
}

void pv_2_killer() {
  const auto& line = principal_variation[0];
  // A line of five moves seeds plies 0 to 4; deeper rows keep what they held.
  for (std::size_t k = 0; k < MAX_PV && line[k].from_to != 0; ++k) {
    Killer[k][0].from_to = line[k].from_to;
    Killer[k][0].use_count = KILLER_USE_CAP;
  }
}
