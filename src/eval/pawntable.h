// The pawn hash table the evaluation keeps its pawn terms in (direct-mapped,
// one probe, a store overwrites its slot; one table per search thread), and the
// allocation of the engine's big direct-mapped tables, which the transposition
// table in search/transref uses as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "board/board.h"

struct ph_entry_t {
  position_hash_t signature;  // pawn signature; 0:0 when there are no pawns
  // bits 0..11 pawn score + 2048, bits 16..23 White's pawn files, bits 24..31 Black's
  std::uint32_t score;
  std::uint32_t weak_passed;
  std::uint32_t wp_map;  // unused
  std::uint32_t bp_map;  // unused
};
static_assert(sizeof(ph_entry_t) == 24);

constexpr std::uint32_t PH_DEFAULT_ENTRIES = 8192;
constexpr std::uint32_t PH_MIN_ENTRIES = 512;

// The tables come from aligned_alloc (large ones on huge-page boundaries), so
// they are given back with free.
struct table_free {
  void operator()(void* p) const noexcept;
};
template <typename Entry>
using table_ptr = std::unique_ptr<Entry[], table_free>;

// For tests: an allocation of more bytes than this fails, as if memory were short.
extern std::size_t table_alloc_limit;

// The memory a table may take at most: the machine's, or the limit its control
// group sets when that is lower.
std::uint64_t table_memory_bytes();
// Uninitialised memory for a table of bytes bytes, or null when that much
// cannot be had (or is beyond table_alloc_limit or table_memory_bytes()).
void* allocate_table_bytes(std::size_t bytes);

// Left uninitialised on purpose: set-up clears the tables before first use.
template <typename Entry>
table_ptr<Entry> allocate_entries(std::uint32_t n) {
  static_assert(std::is_trivially_default_constructible_v<Entry> && std::is_trivially_destructible_v<Entry>);
  return table_ptr<Entry>(static_cast<Entry*>(allocate_table_bytes(static_cast<std::size_t>(n) * sizeof(Entry))));
}

// key_bits 0 asks for PH_DEFAULT_ENTRIES. 0 on success, -1 (reported) on failure.
int init_pawn_table(int key_bits);
int ph_store(const position_hash_t& sig, std::uint32_t score, std::uint32_t wp);
// 1 on a hit; 0 on a miss, with both out-parameters 0.
int ph_retrieve(const position_hash_t& sig, std::uint32_t& score, std::uint32_t& wp);
// 1; 0 when there is no pawn table.
int ph_clear();
