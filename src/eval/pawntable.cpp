#include "eval/pawntable.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "eval/thread_state.h"
#include "log/logger.h"

std::size_t table_alloc_limit = std::numeric_limits<std::size_t>::max();

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t CACHE_LINE = 64;

// A number from the first line of a file, or 0 when there is none ("max").
std::uint64_t number_in_file(const char* name) {
  std::FILE* f = std::fopen(name, "r");
  if (f == nullptr) return 0;
  unsigned long long v = 0;
  if (std::fscanf(f, "%llu", &v) != 1) v = 0;
  std::fclose(f);
  return v;
}

}  // namespace

std::uint64_t table_memory_bytes() {
  static const std::uint64_t bytes = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    std::uint64_t b = pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page)
                                            : std::numeric_limits<std::uint64_t>::max();
    for (const char* limit : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
      const std::uint64_t v = number_in_file(limit);
      if (v > 0 && v < b) b = v;
    }
    return b;
  }();
  return bytes;
}

void table_free::operator()(void* p) const noexcept { std::free(p); }

// A table of a huge page or more is placed on huge-page boundaries and the
// kernel is asked to back it with huge pages: every probe lands on a random
// slot, and with small pages most of them would also miss the address cache.
void* allocate_table_bytes(std::size_t bytes) {
  // Pages are only taken as the search touches them: a table beyond the
  // machine's memory would be allocated and then end the program once full.
  if (bytes > table_alloc_limit || bytes > table_memory_bytes()) return nullptr;
  const std::size_t align = bytes >= HUGE_PAGE ? HUGE_PAGE : CACHE_LINE;
  const std::size_t size = (bytes + align - 1) / align * align;
  void* p = std::aligned_alloc(align, size);
  if (p == nullptr) return nullptr;
  if (align == HUGE_PAGE) madvise(p, size, MADV_HUGEPAGE);  // only advice: fine if refused
  return p;
}

int init_pawn_table(int key_bits) {
  // Beyond 2^30 entries the count no longer fits the messages' format.
  if (key_bits < 0 || key_bits > 30) key_bits = 0;
  std::uint32_t n = key_bits == 0 ? PH_DEFAULT_ENTRIES : 1U << key_bits;
  table_ptr<ph_entry_t> table = allocate_entries<ph_entry_t>(n);
  while (table == nullptr) {
    log_msg("Shrinking requested ptable size of %u", n);
    n /= 2;
    if (n < PH_MIN_ENTRIES) {
      err_msg("Error shrinking ptable (%u).\n", n);
      return -1;
    }
    table = allocate_entries<ph_entry_t>(n);
  }
  evs->ptable = std::move(table);
  evs->ph_sizemask = n - 1;
  log_msg("Pawn table: %d bytes (0x%08x entries of size %d), sizemask %08x\n", static_cast<int>(n * sizeof(ph_entry_t)),
          n, static_cast<int>(sizeof(ph_entry_t)), evs->ph_sizemask);
  return 0;
}

int ph_store(const position_hash_t& sig, std::uint32_t score, std::uint32_t wp) {
  if (evs->ptable == nullptr) return 1;
  ph_entry_t& e = evs->ptable[sig.part_one & evs->ph_sizemask];
  e.signature = sig;
  e.score = score;
  e.weak_passed = wp;
  return 1;
}

int ph_retrieve(const position_hash_t& sig, std::uint32_t& score, std::uint32_t& wp) {
  if (evs->ptable != nullptr) {
    const ph_entry_t& e = evs->ptable[sig.part_one & evs->ph_sizemask];
    if (e.signature == sig) {
      score = e.score;
      wp = e.weak_passed;
      return 1;
    }
  }
  score = 0;
  wp = 0;
  return 0;
}

int ph_clear() {
  if (evs->ph_sizemask == 0) return 0;
  std::memset(static_cast<void*>(evs->ptable.get()), 0, (evs->ph_sizemask + 1ULL) * sizeof(ph_entry_t));
  // Entry 0 must not pass for the pawnless signature 0:0.
  evs->ptable[0].signature.part_two = 0xffffffffU;
  return 1;
}
