// The learned evaluation of the strong search: a network of the layout in
// eval/network_file.h, loaded once (built into the program, or from a file)
// and read only while a search runs. Its value is computed from each thread's
// accumulators (eval/thread_state.h), which the strong search keeps up to date
// by noting every move it makes; integers only, the same in every build.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/plist.h"
#include "board/thread_state.h"
#include "eval/thread_state.h"

// false: the current network is kept, and error says why in one line.
bool network_load_file(const std::string& path, std::string& error);
bool network_load_bytes(const std::uint8_t* data, std::size_t size, std::string& error);
// The network built into the binary.
void network_use_builtin();
// The built-in file's name, or the path loaded.
const std::string& network_name();
std::uint32_t network_hidden();

enum class strong_eval_kind { network, classic };
// What the strong search evaluates with; the network unless the user asks.
extern strong_eval_kind strong_eval;

// The value of the current thread's position (brd at current_ply) for the side
// to move, in centipawns, kept within +-NETWORK_EVAL_LIMIT so that no value
// reads as a mate. Counts an evaluation as evaluate does.
int network_evaluate();
constexpr int NETWORK_EVAL_LIMIT = 20000;

// The value as the file's formula gives it, unbounded, with the accumulators
// computed from scratch (refresh) or incrementally; counts nothing.
std::int64_t network_value(bool refresh);
// The formula's value of the two accumulators (us: the side to move's
// perspective) with the current network.
std::int64_t network_value_of(const std::int16_t* us, const std::int16_t* them);

// Whether the vector code runs: AVX2 when the processor has it and the
// environment has no BRIM_PORTABLE_NET. Tests switch it to compare the paths;
// the previous setting is returned. A processor without AVX2 keeps the
// portable path.
bool network_simd_available();
bool network_use_simd(bool on);

// The accumulators of the current ply (computed as network_evaluate would)
// against a refresh from the board: true when they are equal.
bool network_accumulators_match();
// When set, every network_evaluate also checks its accumulators against a
// refresh and counts each difference here (tests).
extern bool network_verify;
extern std::atomic<long> network_mismatches;

// The strong search, right after it has made m at child_ply - 1 (the board is
// the child's; mover 0 White, 1 Black): how the child's accumulators follow
// from the parent's. Nothing is computed until the child is evaluated.
inline void network_note_move(unsigned child_ply, const move_t& m, unsigned mover) {
  if (child_ply >= NETWORK_PLIES) return;
  network_ply& e = evs->net.ply[child_ply];
  std::memcpy(&e.parent_key, &brd.move_flags[child_ply - 1].hash, sizeof e.parent_key);
  std::memcpy(&e.child_key, &brd.move_flags[child_ply].hash, sizeof e.child_key);
  e.from_to = static_cast<std::uint32_t>(m.from_to);
  e.special = static_cast<std::uint8_t>(m.special);
  e.captured = static_cast<std::uint8_t>(move_captured(m));
  e.promoted = static_cast<std::uint8_t>(move_promotion(m));
  e.piece = static_cast<std::uint8_t>(entry_piece(*brd.BOARD[static_cast<std::size_t>(move_to(m))]));
  e.mover = static_cast<std::uint8_t>(mover >> 5);
}
// The same for a null move made at child_ply - 1.
inline void network_note_null(unsigned child_ply) {
  if (child_ply >= NETWORK_PLIES) return;
  network_ply& e = evs->net.ply[child_ply];
  std::memcpy(&e.parent_key, &brd.move_flags[child_ply - 1].hash, sizeof e.parent_key);
  std::memcpy(&e.child_key, &brd.move_flags[child_ply].hash, sizeof e.child_key);
  e.from_to = 0;
}
