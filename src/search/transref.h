// The transposition table: direct-mapped, one probe, a store always overwrites
// its slot. Allocated at start-up and again when its size is set. The pawn hash
// table and the allocation of both tables are the evaluation's (eval/pawntable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "board/board.h"
#include "eval/pawntable.h"

// Bound flags, kept in the high half of tt_entry_t::hf; 0 there means an empty entry.
constexpr int TT_EXACT = 0x10000;
constexpr int TT_LOWER = 0x20000;  // failed high: the value is at least score
constexpr int TT_UPPER = 0x40000;  // failed low: the value is at most score
constexpr std::uint32_t TT_DEPTH_MASK = 0xFFFF;

// signature.part_two is stored folded with ft, score and hf (xor), so that
// the words of an entry read while another thread writes it do not pass as a
// hit; the words are read and written one at a time, without a lock.
struct tt_entry_t {
  position_hash_t signature;
  std::int32_t ft;     // from_to of the best or refuting move; 0 for none
  std::int32_t score;  // exact mate scores are counted from the storing node
  std::uint32_t hf;    // bits 0..15 remaining depth, bits 16..31 bound flag
};
static_assert(sizeof(tt_entry_t) == 20);

constexpr int TT_DEFAULT_BITS = 18;
// The table sizes allowed: 2^10 entries to 2^30 (20 GB).
constexpr int TT_MIN_BITS = 10;
constexpr int TT_MAX_BITS = 30;
constexpr std::uint32_t TT_MIN_ENTRIES = 1024;

extern table_ptr<tt_entry_t> ttable;
extern std::uint32_t tt_sizemask;

// 0 on success, -1 (reported) when not even TT_MIN_ENTRIES could be allocated.
// A size that cannot be had is halved until one can.
int init_transref_table(int key_bits);
// A table of exactly 2^key_bits entries (TT_MIN_BITS to TT_MAX_BITS) in place
// of the one there: 0 on success; -1 when that much memory cannot be had, the
// table there left as it was. Not cleared.
int resize_transref_table(int key_bits);
// 2 when stored; -1 when the table is off or the search is being abandoned.
int tt_store(const position_hash_t& sig, std::int32_t from_to, int score, int h, int flag);
// 1 on a hit, 0 on a miss (from_to and score untouched), -1 when the table is off.
// h is -1 and flag 0 unless there was a hit.
int tt_retrieve(const position_hash_t& sig, std::int32_t& from_to, int& score, int& h, int& flag);
int tt_clear();
// Starts loading the slot of a signature whose first word is key into the
// cache, so that the probe of a child node does not wait for memory.
inline void tt_prefetch_key(std::uint32_t key) {
  if (ttable != nullptr) __builtin_prefetch(&ttable[key & tt_sizemask]);
}
inline void tt_prefetch(const position_hash_t& sig) { tt_prefetch_key(sig.part_one); }
