#include "search/transref.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "board/data.h"
#include "board/thread_state.h"
#include "log/logger.h"
#include "search/state.h"
#include "search/thread_state.h"
#include "search/threads.h"

table_ptr<tt_entry_t> ttable;
std::uint32_t tt_sizemask = 0;

namespace {

// Each word of an entry is read and written on its own, without a lock: the
// second signature word is kept folded with the other words, so that an entry
// whose words come from two stores does not pass for either.
template <typename T>
T load_word(T& word) {
  return std::atomic_ref<T>(word).load(std::memory_order_relaxed);
}
template <typename T>
void store_word(T& word, T value) {
  std::atomic_ref<T>(word).store(value, std::memory_order_relaxed);
}
std::uint32_t check_word(std::uint32_t part_two, std::int32_t ft, std::int32_t score, std::uint32_t hf) {
  return part_two ^ static_cast<std::uint32_t>(ft) ^ static_cast<std::uint32_t>(score) ^ hf;
}

// Tables from this size on are cleared by giving their pages back, which then
// read as zeros again: the memory is taken again only as the search uses it,
// and a table of gigabytes is cleared at once.
constexpr std::size_t RELEASE_CLEAR_BYTES = std::size_t{256} << 20;

}  // namespace

namespace {

bool transref_on() { return (brd.gameopt.options & OPT_TRANSREF) != 0 && ttable != nullptr; }

bool is_mate_score(int score) { return score < -MATE_BOUND || score > MATE_BOUND; }

}  // namespace

int init_transref_table(int key_bits) {
  if (key_bits < TT_MIN_BITS || key_bits > TT_MAX_BITS) {
    log_msg("transref: init_transref_table - reverting to default size.\n");
    key_bits = TT_DEFAULT_BITS;
  }
  std::uint32_t n = 1U << key_bits;
  table_ptr<tt_entry_t> table = allocate_entries<tt_entry_t>(n);
  while (table == nullptr) {
    log_msg("transref: Shrinking requested ttable size of %u\n", n);
    n /= 2;
    if (n < TT_MIN_ENTRIES) {
      err_msg("Error shrinking main hash table (%u).\n", n);
      return -1;
    }
    table = allocate_entries<tt_entry_t>(n);
  }
  ttable = std::move(table);
  tt_sizemask = n - 1;
  log_msg("transref: ttsize %llu bytes (0x%08x entries of size %d), sizemask %08x\n",
          static_cast<unsigned long long>(n) * sizeof(tt_entry_t), n, static_cast<int>(sizeof(tt_entry_t)),
          tt_sizemask);
  return 0;
}

int resize_transref_table(int key_bits) {
  if (key_bits < TT_MIN_BITS || key_bits > TT_MAX_BITS) return -1;
  const std::uint32_t n = 1U << key_bits;
  table_ptr<tt_entry_t> table = allocate_entries<tt_entry_t>(n);
  if (table == nullptr) {
    log_msg("transref: no table of 0x%08x entries; the table stays at 0x%08x entries.\n", n,
            ttable ? tt_sizemask + 1 : 0U);
    return -1;
  }
  // The old table is given back only now, so that a failure keeps it.
  ttable = std::move(table);
  tt_sizemask = n - 1;
  log_msg("transref: ttsize %llu bytes (0x%08x entries of size %d), sizemask %08x\n",
          static_cast<unsigned long long>(n) * sizeof(tt_entry_t), n, static_cast<int>(sizeof(tt_entry_t)),
          tt_sizemask);
  return 0;
}

int tt_store(const position_hash_t& sig, std::int32_t from_to, int score, int h, int flag) {
  if (!transref_on() || srch->abort_search != 0) return -1;
  // An exact mate score is kept as the distance from this node, so that the entry
  // stays right when the position is met again at another ply.
  if (flag == TT_EXACT && is_mate_score(score)) {
    const int ply = static_cast<int>(brd.current_ply);
    score = score > 0 ? score + ply : score - ply;
  }
  tt_entry_t& e = ttable[sig.part_one & tt_sizemask];
  // A depth beyond 16 bits must not spill into the flag.
  const std::uint32_t hf = (static_cast<std::uint32_t>(h) & TT_DEPTH_MASK) | static_cast<std::uint32_t>(flag);
  store_word(e.signature.part_one, sig.part_one);
  store_word(e.ft, from_to);
  store_word(e.score, static_cast<std::int32_t>(score));
  store_word(e.hf, hf);
  store_word(e.signature.part_two, check_word(sig.part_two, from_to, score, hf));
  return 2;
}

int tt_retrieve(const position_hash_t& sig, std::int32_t& from_to, int& score, int& h, int& flag) {
  h = -1;
  flag = 0;
  if (!transref_on()) return -1;
  tt_entry_t& e = ttable[sig.part_one & tt_sizemask];
  if (load_word(e.signature.part_one) != sig.part_one) return 0;
  // The words are used as loaded here: an entry another thread was storing
  // meanwhile fails the check and is a miss.
  const std::int32_t ft = load_word(e.ft);
  const std::int32_t stored = load_word(e.score);
  const std::uint32_t hf = load_word(e.hf);
  if (load_word(e.signature.part_two) != check_word(sig.part_two, ft, stored, hf)) return 0;
  h = static_cast<int>(hf & TT_DEPTH_MASK);
  flag = static_cast<int>(hf & ~TT_DEPTH_MASK);
  from_to = ft;
  score = stored;
  if (flag == TT_EXACT) {
    const int ply = static_cast<int>(brd.current_ply);
    if (score > MATE_BOUND)
      score -= ply;
    else if (score < -MATE_BOUND)
      score += ply;
  }
  return 1;
}

int tt_clear() {
  if (!transref_on()) return 1;
  const std::size_t bytes = (tt_sizemask + std::size_t{1}) * sizeof(tt_entry_t);
  std::size_t released = 0;
  if (bytes >= RELEASE_CLEAR_BYTES) {
    // The table starts on a huge-page boundary: whole pages from there on. A
    // helper reading meanwhile finds an entry as it was or empty, and one cut
    // in two by a page's end fails its check word, as any torn entry does.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t whole = page > 0 ? bytes / page * page : 0;
    if (whole > 0 && ::madvise(ttable.get(), whole, MADV_DONTNEED) == 0) released = whole;
  }
  // What is left, from the first entry not wholly given back.
  const std::uint64_t first = released / sizeof(tt_entry_t);
  if (helper_threads() == 0) {
    std::memset(static_cast<void*>(ttable.get() + first), 0, bytes - first * sizeof(tt_entry_t));
    return 1;
  }
  // A clear asked for while helpers search: word by word, as they read.
  for (std::uint64_t i = first; i <= tt_sizemask; ++i) {
    tt_entry_t& e = ttable[i];
    store_word(e.signature.part_one, 0U);
    store_word(e.signature.part_two, 0U);
    store_word(e.ft, 0);
    store_word(e.score, 0);
    store_word(e.hf, 0U);
  }
  return 1;
}
