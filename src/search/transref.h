// The transposition table and the pawn hash table: direct-mapped, one probe,
// a store always overwrites its slot. Both are allocated at start-up; the
// transposition table again when its size is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "board/board.h"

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

struct ph_entry_t {
  position_hash_t signature;  // pawn signature; 0:0 when there are no pawns
  // bits 0..11 pawn score + 2048, bits 16..23 White's pawn files, bits 24..31 Black's
  std::uint32_t score;
  std::uint32_t weak_passed;
  std::uint32_t wp_map;  // unused
  std::uint32_t bp_map;  // unused
};
static_assert(sizeof(ph_entry_t) == 24);

constexpr int TT_DEFAULT_BITS = 18;
// The table sizes allowed: 2^10 entries to 2^30 (20 GB).
constexpr int TT_MIN_BITS = 10;
constexpr int TT_MAX_BITS = 30;
constexpr std::uint32_t TT_MIN_ENTRIES = 1024;
constexpr std::uint32_t PH_DEFAULT_ENTRIES = 8192;
constexpr std::uint32_t PH_MIN_ENTRIES = 512;

// The tables come from aligned_alloc (large ones on huge-page boundaries), so
// they are given back with free.
struct table_free {
  void operator()(void* p) const noexcept;
};
template <typename Entry>
using table_ptr = std::unique_ptr<Entry[], table_free>;

extern table_ptr<tt_entry_t> ttable;
extern std::uint32_t tt_sizemask;

// For tests: an allocation of more bytes than this fails, as if memory were short.
extern std::size_t table_alloc_limit;

// 0 on success, -1 (reported) when not even TT_MIN_ENTRIES could be allocated.
// A size that cannot be had is halved until one can.
int init_transref_table(int key_bits);
// A table of exactly 2^key_bits entries (TT_MIN_BITS to TT_MAX_BITS) in place
// of the one there: 0 on success; -1 when that much memory cannot be had, the
// table there left as it was. Not cleared.
int resize_transref_table(int key_bits);
// The memory a table may take at most: the machine's, or the limit its control
// group sets when that is lower.
std::uint64_t table_memory_bytes();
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

// key_bits 0 asks for PH_DEFAULT_ENTRIES. 0 on success, -1 (reported) on failure.
int init_pawn_table(int key_bits);
int ph_store(const position_hash_t& sig, std::uint32_t score, std::uint32_t wp);
// 1 on a hit; 0 on a miss, with both out-parameters 0.
int ph_retrieve(const position_hash_t& sig, std::uint32_t& score, std::uint32_t& wp);
// 1; 0 when there is no pawn table.
int ph_clear();
