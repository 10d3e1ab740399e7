#include "eval/network.h"

#include <immintrin.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "board/chess.h"
#include "eval/network_builtin.h"
#include "eval/network_file.h"

strong_eval_kind strong_eval = strong_eval_kind::network;
bool network_verify = false;
std::atomic<long> network_mismatches{0};

namespace {

struct aligned_free {
  void operator()(std::int16_t* p) const { std::free(p); }
};
using weight_buffer = std::unique_ptr<std::int16_t[], aligned_free>;

// The weights, feature-major as in the file, each block aligned for the vector
// loads.
struct network_weights {
  std::uint32_t hidden = 0;
  weight_buffer storage;
  const std::int16_t* features = nullptr;  // [768][H]
  const std::int16_t* bias = nullptr;      // [H]
  const std::int16_t* output = nullptr;    // [2][H], the side to move's first
  std::int32_t output_bias = 0;
  std::string name;
};

network_weights net;
// Changes with every network taken up, so that no accumulator of another one
// is taken for the current network's.
std::uint32_t generation = 0;

bool cpu_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
const bool simd_available = cpu_has_avx2();
bool simd_on = simd_available && std::getenv("BRIM_PORTABLE_NET") == nullptr;

std::uint32_t read_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int16_t read_i16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

// The rest of a buffer's 16-bit entries, rounded up to whole cache lines.
constexpr std::size_t line_entries(std::size_t n) { return (n + 31) / 32 * 32; }

// A network from the bytes of a file, or false with the reason.
bool parse(const std::uint8_t* data, std::size_t size, network_weights& out, std::string& error) {
  if (data == nullptr || size < NETWORK_HEADER_SIZE) {
    error = "not a network file: " + std::to_string(size) + " bytes, fewer than its " +
            std::to_string(NETWORK_HEADER_SIZE) + "-byte header";
    return false;
  }
  if (std::memcmp(data, NETWORK_MAGIC, sizeof NETWORK_MAGIC) != 0) {
    error = "not a network file: it does not begin with BRIMNET";
    return false;
  }
  const std::uint32_t version = read_u32(data + 8);
  if (version != NETWORK_FORMAT_VERSION) {
    error = "network file of format version " + std::to_string(version) + "; this program reads version " +
            std::to_string(NETWORK_FORMAT_VERSION);
    return false;
  }
  const std::uint32_t inputs = read_u32(data + 12);
  if (inputs != NETWORK_INPUTS) {
    error = "network with " + std::to_string(inputs) + " inputs per perspective; this program's have " +
            std::to_string(NETWORK_INPUTS);
    return false;
  }
  const std::uint32_t hidden = read_u32(data + 16);
  if (hidden % 16 != 0 || hidden < NETWORK_MIN_HIDDEN || hidden > NETWORK_MAX_HIDDEN) {
    error = "network with " + std::to_string(hidden) + " hidden units; they must be a multiple of 16 from " +
            std::to_string(NETWORK_MIN_HIDDEN) + " to " + std::to_string(NETWORK_MAX_HIDDEN);
    return false;
  }
  const struct {
    const char* what;
    std::uint32_t offset;
    std::uint32_t expected;
  } scales[] = {{"QA", 20, NETWORK_QA}, {"QB", 24, NETWORK_QB}, {"SCALE", 28, NETWORK_SCALE}};
  for (const auto& s : scales) {
    const std::uint32_t v = read_u32(data + s.offset);
    if (v != s.expected) {
      error = std::string("network with ") + s.what + " " + std::to_string(v) + "; this program's is " +
              std::to_string(s.expected);
      return false;
    }
  }
  const std::size_t expected = network_file_size(hidden);
  if (size != expected) {
    error = "network file of " + std::to_string(size) + " bytes; one of " + std::to_string(hidden) +
            " hidden units has " + std::to_string(expected);
    return false;
  }

  const std::size_t h = hidden;
  const std::size_t n_features = NETWORK_INPUTS * h;
  const std::size_t total = line_entries(n_features) + line_entries(h) + line_entries(2 * h);
  auto* raw = static_cast<std::int16_t*>(std::aligned_alloc(64, total * sizeof(std::int16_t)));
  if (raw == nullptr) {
    error = "no memory for a network of " + std::to_string(hidden) + " hidden units";
    return false;
  }
  weight_buffer storage(raw);
  std::int16_t* features = raw;
  std::int16_t* bias = features + line_entries(n_features);
  std::int16_t* output = bias + line_entries(h);
  const std::uint8_t* p = data + NETWORK_HEADER_SIZE;
  for (std::size_t i = 0; i < n_features; ++i, p += 2) features[i] = read_i16(p);
  for (std::size_t i = 0; i < h; ++i, p += 2) bias[i] = read_i16(p);
  for (std::size_t i = 0; i < 2 * h; ++i, p += 2) output[i] = read_i16(p);
  out.output_bias = static_cast<std::int32_t>(read_u32(p));
  out.hidden = hidden;
  out.storage = std::move(storage);
  out.features = features;
  out.bias = bias;
  out.output = output;
  return true;
}

void take(network_weights&& w, std::string name) {
  net = std::move(w);
  net.name = std::move(name);
  ++generation;
}

// ------------------------------------------------------------- vector code
//
// Accumulator updates wrap in 16 bits and the output sum in 32, in both paths.

// dst = src + the rows in add - the rows in sub, h entries. A row at a time:
// simple loops that the compiler vectorises with the instructions every
// x86-64 has.
void update_portable(std::int16_t* dst, const std::int16_t* src, const std::int16_t* const* add, int n_add,
                     const std::int16_t* const* sub, int n_sub, std::uint32_t h) {
  if (dst != src) std::memcpy(dst, src, h * sizeof(std::int16_t));
  for (int a = 0; a < n_add; ++a) {
    const std::int16_t* r = add[a];
    for (std::uint32_t j = 0; j < h; ++j)
      dst[j] = static_cast<std::int16_t>(static_cast<std::uint16_t>(dst[j]) + static_cast<std::uint16_t>(r[j]));
  }
  for (int s = 0; s < n_sub; ++s) {
    const std::int16_t* r = sub[s];
    for (std::uint32_t j = 0; j < h; ++j)
      dst[j] = static_cast<std::int16_t>(static_cast<std::uint16_t>(dst[j]) - static_cast<std::uint16_t>(r[j]));
  }
}

std::int32_t output_portable(const std::int16_t* us, const std::int16_t* them, const std::int16_t* w, std::uint32_t h) {
  std::uint32_t sum = 0;
  for (std::uint32_t j = 0; j < h; ++j) {
    const int u = std::clamp(static_cast<int>(us[j]), 0, static_cast<int>(NETWORK_QA));
    const int t = std::clamp(static_cast<int>(them[j]), 0, static_cast<int>(NETWORK_QA));
    sum += static_cast<std::uint32_t>(u * u) * static_cast<std::uint32_t>(static_cast<std::int32_t>(w[j]));
    sum += static_cast<std::uint32_t>(t * t) * static_cast<std::uint32_t>(static_cast<std::int32_t>(w[h + j]));
  }
  return static_cast<std::int32_t>(sum);
}

__attribute__((target("avx2"))) void update_avx2(std::int16_t* dst, const std::int16_t* src,
                                                 const std::int16_t* const* add, int n_add,
                                                 const std::int16_t* const* sub, int n_sub, std::uint32_t h) {
  for (std::uint32_t j = 0; j < h; j += 16) {
    __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(src + j));
    for (int a = 0; a < n_add; ++a)
      v = _mm256_add_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(add[a] + j)));
    for (int s = 0; s < n_sub; ++s)
      v = _mm256_sub_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(sub[s] + j)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(dst + j), v);
  }
}

// v^2 w for v in 0..255 and w of 16 bits, exactly modulo 2^32: v^2 read as a
// signed 16-bit s is v^2 - 65536 when v^2 >= 32768, so v^2 w = s w + 65536 w
// there. madd sums pairs of s w (its one overflow, 2^31, is right modulo 2^32);
// the 65536 w terms come from the w of the lanes where s < 0, shifted.
__attribute__((target("avx2"))) inline __m256i screlu_products(__m256i acc, __m256i w) {
  const __m256i v = _mm256_min_epi16(_mm256_max_epi16(acc, _mm256_setzero_si256()),
                                     _mm256_set1_epi16(static_cast<std::int16_t>(NETWORK_QA)));
  const __m256i s = _mm256_mullo_epi16(v, v);
  const __m256i low = _mm256_madd_epi16(s, w);
  const __m256i high_w = _mm256_and_si256(w, _mm256_srai_epi16(s, 15));
  const __m256i high = _mm256_slli_epi32(_mm256_madd_epi16(high_w, _mm256_set1_epi16(1)), 16);
  return _mm256_add_epi32(low, high);
}

__attribute__((target("avx2"))) std::int32_t output_avx2(const std::int16_t* us, const std::int16_t* them,
                                                         const std::int16_t* w, std::uint32_t h) {
  __m256i sum = _mm256_setzero_si256();
  for (std::uint32_t j = 0; j < h; j += 16) {
    // The accumulators may be any caller's: unaligned loads, as fast on aligned data.
    sum = _mm256_add_epi32(sum, screlu_products(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(us + j)),
                                                _mm256_load_si256(reinterpret_cast<const __m256i*>(w + j))));
    sum = _mm256_add_epi32(sum, screlu_products(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(them + j)),
                                                _mm256_load_si256(reinterpret_cast<const __m256i*>(w + h + j))));
  }
  const __m128i four = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  const __m128i two = _mm_add_epi32(four, _mm_shuffle_epi32(four, 0x4E));
  const __m128i one = _mm_add_epi32(two, _mm_shuffle_epi32(two, 0xB1));
  return _mm_cvtsi128_si32(one);
}

void update(std::int16_t* dst, const std::int16_t* src, const std::int16_t* const* add, int n_add,
            const std::int16_t* const* sub, int n_sub) {
  if (simd_on)
    update_avx2(dst, src, add, n_add, sub, n_sub, net.hidden);
  else
    update_portable(dst, src, add, n_add, sub, n_sub, net.hidden);
}

// ------------------------------------------------------------- accumulators

// Feature kinds by piece code: pawn 0, knight 1, bishop 2, rook 3, queen 4, king 5.
constexpr std::uint8_t KIND[7] = {0, 5, 4, 3, 2, 1, 0};

constexpr unsigned square64(unsigned sq88) { return (sq88 + (sq88 & 7)) >> 1; }

const std::int16_t* row(unsigned perspective, unsigned colour, int piece, unsigned sq88) {
  return net.features + std::size_t{network_feature(perspective, colour, KIND[piece], square64(sq88))} * net.hidden;
}

std::uint64_t key_at(unsigned ply) {
  std::uint64_t k;
  std::memcpy(&k, &brd.move_flags[ply].hash, sizeof k);
  return k;
}

std::int16_t* accumulators(unsigned ply) { return evs->net.acc.data() + std::size_t{ply} * 2 * net.hidden; }

// Both perspectives of the board as it stands, into acc (2 H entries).
void refresh(std::int16_t* acc) {
  const std::uint32_t h = net.hidden;
  for (unsigned q = 0; q < 2; ++q) {
    std::int16_t* a = acc + q * h;
    std::memcpy(a, net.bias, h * sizeof(std::int16_t));
    // Up to 32 rows at a time, in one pass over the accumulator.
    const std::int16_t* rows[PLIST_SIZE];
    int n = 0;
    for (int i = 0; i < PLIST_SIZE; ++i) {
      const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
      if (e == 0) continue;
      rows[n++] = row(q, (static_cast<unsigned>(i) & 32U) >> 5, entry_piece(e), static_cast<unsigned>(entry_square(e)));
    }
    update(a, a, rows, n, nullptr, 0);
  }
}

// The child's accumulators from the parent's by the move noted at the child.
void apply(const network_ply& d, const std::int16_t* parent, std::int16_t* child) {
  const std::uint32_t h = net.hidden;
  if (d.from_to == 0) {
    std::memcpy(child, parent, 2 * h * sizeof(std::int16_t));
    return;
  }
  const unsigned from = d.from_to & 0xFF;
  const unsigned to = (d.from_to >> 8) & 0xFF;
  const unsigned us = d.mover;
  const unsigned them = us ^ 1;
  for (unsigned q = 0; q < 2; ++q) {
    const std::int16_t* add[2];
    const std::int16_t* sub[2];
    int n_add = 0;
    int n_sub = 0;
    switch (d.special) {
      case SPECIAL_CASTLING: {
        // The rook's squares by the king's: g-file king side, c-file queen side.
        const unsigned base = to & 0x70;
        const bool king_side = (to & 7) == 6;
        add[n_add++] = row(q, us, KING, to);
        sub[n_sub++] = row(q, us, KING, from);
        add[n_add++] = row(q, us, ROOK, base + (king_side ? 5 : 3));
        sub[n_sub++] = row(q, us, ROOK, base + (king_side ? 7 : 0));
        break;
      }
      case SPECIAL_EP:
        add[n_add++] = row(q, us, PAWN, to);
        sub[n_sub++] = row(q, us, PAWN, from);
        sub[n_sub++] = row(q, them, PAWN, us == 0 ? to - 16 : to + 16);
        break;
      case SPECIAL_PROMOTION:
        add[n_add++] = row(q, us, d.promoted, to);
        sub[n_sub++] = row(q, us, PAWN, from);
        if (d.captured != 0) sub[n_sub++] = row(q, them, d.captured, to);
        break;
      default:
        add[n_add++] = row(q, us, d.piece, to);
        sub[n_sub++] = row(q, us, d.piece, from);
        if (d.captured != 0) sub[n_sub++] = row(q, them, d.captured, to);
        break;
    }
    update(child + q * h, parent + q * h, add, n_add, sub, n_sub);
  }
}

bool current(const network_ply& e, std::uint64_t key) { return e.key == key && e.generation == generation; }

// The accumulators of the current ply, computed from the nearest ply before it
// that has its own along the noted moves, or from scratch.
const std::int16_t* accumulators_now() {
  const unsigned p = brd.current_ply;
  if (p >= NETWORK_PLIES) {
    refresh(evs->net.scratch.data());
    return evs->net.scratch.data();
  }
  network_ply* const plies = evs->net.ply.data();
  std::uint64_t key = key_at(p);
  if (current(plies[p], key)) return accumulators(p);
  // Back along the noted moves to a ply that has its accumulators.
  unsigned k = p;
  bool found = false;
  while (k > 0) {
    const network_ply& d = plies[k];
    const std::uint64_t parent_key = key_at(k - 1);
    if (d.child_key != key || d.parent_key != parent_key) break;
    --k;
    key = parent_key;
    if (current(plies[k], key)) {
      found = true;
      break;
    }
  }
  if (!found) {
    refresh(accumulators(p));
  } else {
    for (unsigned i = k + 1; i <= p; ++i) apply(plies[i], accumulators(i - 1), accumulators(i));
  }
  for (unsigned i = found ? k + 1 : p; i <= p; ++i) {
    plies[i].key = key_at(i);
    plies[i].generation = generation;
  }
  return accumulators(p);
}

// A network must be in place before the first evaluation.
[[maybe_unused]] const bool builtin_taken = [] {
  network_use_builtin();
  return true;
}();

}  // namespace

bool network_load_bytes(const std::uint8_t* data, std::size_t size, std::string& error) {
  network_weights w;
  if (!parse(data, size, w, error)) return false;
  take(std::move(w), "(bytes)");
  return true;
}

bool network_load_file(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buf[65536];
  std::size_t got = 0;
  // No network has more than this: a larger file is refused without reading it all.
  const std::size_t most = network_file_size(NETWORK_MAX_HIDDEN) + 1;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= most)
    bytes.insert(bytes.end(), buf, buf + got);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = path + ": cannot read";
    return false;
  }
  network_weights w;
  if (!parse(bytes.data(), bytes.size(), w, error)) {
    error = path + ": " + error;
    return false;
  }
  take(std::move(w), path);
  return true;
}

void network_use_builtin() {
  network_weights w;
  std::string error;
  const builtin_network b = builtin_network_bytes();
  if (!parse(b.data, b.size, w, error)) {
    // The build checks the file it builds in; this is a broken build.
    std::fprintf(stderr, "The network built in (%s) is no network: %s\n", b.name, error.c_str());
    std::abort();
  }
  take(std::move(w), b.name);
}

const std::string& network_name() { return net.name; }
std::uint32_t network_hidden() { return net.hidden; }

bool network_simd_available() { return simd_available; }
bool network_use_simd(bool on) {
  const bool was = simd_on;
  simd_on = on && simd_available;
  return was;
}

std::int64_t network_value_of(const std::int16_t* us, const std::int16_t* them) {
  const std::int32_t sum =
      simd_on ? output_avx2(us, them, net.output, net.hidden) : output_portable(us, them, net.output, net.hidden);
  const std::int64_t qa = NETWORK_QA;
  const std::int64_t qb = NETWORK_QB;
  return (sum / qa + net.output_bias) * std::int64_t{NETWORK_SCALE} / (qa * qb);
}

std::int64_t network_value(bool from_scratch) {
  const std::int16_t* acc = nullptr;
  if (from_scratch) {
    refresh(evs->net.scratch.data());
    acc = evs->net.scratch.data();
  } else {
    acc = accumulators_now();
  }
  const std::uint32_t h = net.hidden;
  const unsigned us = brd.turn == WHITE ? 0 : 1;
  return network_value_of(acc + us * h, acc + (us ^ 1) * h);
}

bool network_accumulators_match() {
  const std::int16_t* acc = accumulators_now();
  refresh(evs->net.scratch.data());
  return std::memcmp(acc, evs->net.scratch.data(), 2 * net.hidden * sizeof(std::int16_t)) == 0;
}

int network_evaluate() {
  ++brd.gamestat.evals;
  ++brd.gamestat.full_evals;
  if (network_verify && !network_accumulators_match()) ++network_mismatches;
  const std::int64_t v = network_value(false);
  return static_cast<int>(std::clamp<std::int64_t>(v, -NETWORK_EVAL_LIMIT, NETWORK_EVAL_LIMIT));
}
