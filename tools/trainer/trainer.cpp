/*
 * Fits a two-perspective network to position records with Adam and stores it as integers.
 * load_positions() collects raw records, and train() decodes them afresh for each pass, working on
 * one flat float array of parameters of which the network struct is an unpacked copy. Training and
 * validation passes both go through sample_step(), which runs forward_flat() and, when given a
 * gradient array, the backward pass. After each epoch the parameters are copied to the network,
 * rounded by quantise(), laid out by network_file_bytes() and put in place by write_file(). At the
 * end integer_eval() repeats the integer arithmetic to measure what the rounding costs.
 */
#include "trainer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <ostream>
#include <thread>

#include "eval/network_file.h"

namespace brim_train {

namespace {

// First-layer values are stored times QA, output weights times QB and the output bias times QA *
// QB; the network's output times SCALE is in centipawns.
constexpr float SCALE = static_cast<float>(NETWORK_SCALE);
constexpr float QA = static_cast<float>(NETWORK_QA);
constexpr float QB = static_cast<float>(NETWORK_QB);

// A batch is cut into this many chunks whatever the thread count, and their
// gradients are summed in chunk order: the same seed then gives the same
// network with any number of threads.
constexpr unsigned CHUNKS = 16;

// splitmix64: small, fast, and the same on every platform (the standard
// distributions are not).
std::uint64_t mix(std::uint64_t x) {
  // Each step can be undone modulo 2^64, so different inputs never give the same result. The
  // constant added first keeps an input of 0 from coming out as 0.
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// The state is a plain counter and mix() does the scrambling, so the seed alone fixes the whole
// sequence. unit() keeps the top 53 bits, as many as a double holds exactly.
struct rng {
  std::uint64_t state;
  std::uint64_t next() {
    state += 0x9E3779B97F4A7C15ULL;
    return mix(state);
  }
  // Uniform in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // n must not be 0. The modulo favours small results slightly, which is negligible while n is far
  // below 2^64.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// A very negative x makes exp() infinite and the result 0, a very large one gives 1; neither end
// gives a NaN.
float sigmoid(float x) { return 1.0F / (1.0F + std::exp(-x)); }

std::size_t param_count(unsigned h) { return std::size_t{NETWORK_INPUTS} * h + h + 2 * std::size_t{h} + 1; }

// Runs fn(t) for t = 0 .. threads-1, the first in the calling thread.
void run_threads(unsigned threads, const std::function<void(unsigned)>& fn) {
  // The calls run at the same time, so fn may write only to data that belongs to its t. Everything
  // is joined before the return, so the caller can read the results at once. With threads at 0,
  // fn(0) still runs once.
  std::vector<std::thread> pool;
  pool.reserve(threads > 0 ? threads - 1 : 0);
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(fn, t);
  fn(0);
  for (auto& th : pool) th.join();
}

// Views into a flat parameter (or gradient) array.
struct layout {
  // The first-layer weights start at 0, one row of h per feature. With 768 inputs and h = 256, b1
  // starts at 196608, w2 at 196864, and b2 is the last element at 196608 + 256 + 512 = 197376.
  // flat(), set_flat() and param_count() depend on this order.
  unsigned h;
  std::size_t b1() const { return std::size_t{NETWORK_INPUTS} * h; }
  std::size_t w2() const { return b1() + h; }
  std::size_t b2() const { return w2() + 2 * std::size_t{h}; }
};

// The accumulators of both perspectives into acc (2H) and the output.
float forward_flat(const float* p, unsigned h, const sample& s, float* acc) {
  const layout lay{h};
  const float* b1 = p + lay.b1();
  const float* w2 = p + lay.w2();
  for (unsigned persp = 0; persp < 2; ++persp) {
    float* x = acc + std::size_t{persp} * h;
    // The copy of the bias also wipes what the last sample left in the scratch. Both perspectives
    // share the same weights and bias and differ only in their feature indices.
    std::memcpy(x, b1, h * sizeof(float));
    for (unsigned i = 0; i < s.count; ++i) {
      const float* row = p + std::size_t{s.feature[persp][i]} * h;
      for (unsigned j = 0; j < h; ++j) x[j] += row[j];
    }
  }
  // The output weights belong to the side to move and its opponent, not to White and Black, so the
  // halves are swapped here when Black is to move.
  const float* us = acc + std::size_t{s.stm} * h;
  const float* them = acc + std::size_t{s.stm ^ 1} * h;
  // Eight partial sums so that the loop vectorises without reordering
  // anything the compiler is not allowed to.
  float part[8] = {};
  // h must be a multiple of 8, or the inner loop would run past the accumulators.
  for (unsigned j = 0; j < h; j += 8) {
    for (unsigned k = 0; k < 8; ++k) {
      const float vu = std::clamp(us[j + k], 0.0F, 1.0F);
      const float vt = std::clamp(them[j + k], 0.0F, 1.0F);
      // The activation is the clipped value squared: an accumulator of 0.5 passes on 0.25 of its
      // weight, one of 1 or more the whole weight, a negative one nothing.
      part[k] += vu * vu * w2[j + k] + vt * vt * w2[h + j + k];
    }
  }
  float out = p[lay.b2()];
  for (float q : part) out += q;
  return out;
}

// Forward and backward of one sample against flat parameters p, adding the
// gradient of (sigmoid(out) - target)^2 * weight to g. acc is scratch of 2H.
// Returns the unweighted squared error.
float sample_step(const float* p, unsigned h, const sample& s, float lambda, float weight, float* g, float* acc) {
  const layout lay{h};
  const float* w2 = p + lay.w2();
  const float out = forward_flat(p, h, s, acc);
  float* a[2] = {acc, acc + h};
  const float sg = sigmoid(out);
  const float err = sg - target(s, lambda);
  // Without a gradient array only the loss is wanted; weight is then unused.
  if (g == nullptr) return err * err;
  // The derivative of the weighted loss with respect to out, by the chain rule. With out = 0,
  // target 0.75 and weight 1, sg is 0.5, err is -0.25 and d is -0.125, so a descent step raises
  // the output.
  const float d = 2.0F * err * sg * (1.0F - sg) * weight;
  g[lay.b2()] += d;
  float* gw2 = g + lay.w2();
  float* gb1 = g + lay.b1();
  // The accumulators become their gradients in place.
  float* du = a[s.stm];
  float* dt = a[s.stm ^ 1];
  for (unsigned j = 0; j < h; ++j) {
    // Both clipped values must be read before du[j] and dt[j] are overwritten below, because the
    // gradients take the accumulators' place.
    const float vu = std::clamp(du[j], 0.0F, 1.0F);
    const float vt = std::clamp(dt[j], 0.0F, 1.0F);
    gw2[j] += d * vu * vu;
    gw2[h + j] += d * vt * vt;
    // The clip is flat outside 0 to 1, so a unit at or beyond either end passes no gradient back.
    // Inside, the derivative of w * v^2 is 2 * w * v.
    du[j] = (du[j] > 0.0F && du[j] < 1.0F) ? 2.0F * d * w2[j] * vu : 0.0F;
    dt[j] = (dt[j] > 0.0F && dt[j] < 1.0F) ? 2.0F * d * w2[h + j] * vt : 0.0F;
    // One bias serves both perspectives, so it collects the gradients of both.
    gb1[j] += du[j] + dt[j];
  }
  // du and dt point into these same halves, so a[persp] now holds the gradient for that
  // perspective. It goes unchanged to the row of each active feature, as the rows were simply
  // added up.
  for (unsigned persp = 0; persp < 2; ++persp) {
    const float* dx = a[persp];
    for (unsigned i = 0; i < s.count; ++i) {
      float* row = g + std::size_t{s.feature[persp][i]} * h;
      for (unsigned j = 0; j < h; ++j) row[j] += dx[j];
    }
  }
  return err * err;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // path itself is touched only by the rename, so a failed open or write leaves the previous file
  // in place. The inner block closes the stream, and so flushes it, before the rename.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  // Shifting makes the byte order the same on any host: 0x1234 in 2 bytes gives 0x34, then 0x12.
  // bytes may be at most 4, the width of v.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

bool decode(const position_record& r, sample& s) {
  // Bytes 0 to 7 of the record are the occupied squares, lowest byte first, and from byte 8 on
  // there are four bits per man in the order of the set bits. When the result is false, s may be
  // partly overwritten and must not be used.
  std::uint64_t occupied = 0;
  for (int i = 0; i < 8; ++i) occupied |= static_cast<std::uint64_t>(r[static_cast<std::size_t>(i)]) << (8 * i);
  unsigned n = 0;
  while (occupied != 0) {
    // 32 men fill the feature arrays, so a 33rd has to be refused before it is stored.
    if (n == 32) return false;
    const auto sq = static_cast<unsigned>(__builtin_ctzll(occupied));
    occupied &= occupied - 1;
    // Even men sit in the low half of a byte, odd ones in the high half: man 5 is the high half of
    // byte 10. A code of 9 splits into colour 1 and piece 1, which becomes kind 5, the king.
    const unsigned code = (r[8 + n / 2] >> (4 * (n & 1))) & 15U;
    const unsigned colour = code >> 3;
    const unsigned piece = code & 7;
    if (piece == 0 || piece == 7) return false;
    const unsigned kind = 6 - piece;  // record: 1 king .. 6 pawn; feature: 0 pawn .. 5 king
    s.feature[0][n] = static_cast<std::uint16_t>(network_feature(0, colour, kind, sq));
    s.feature[1][n] = static_cast<std::uint16_t>(network_feature(1, colour, kind, sq));
    ++n;
  }
  s.count = n;
  s.stm = r[24] & 1U;
  if (r[27] > 2) return false;
  const float white = static_cast<float>(r[27]) * 0.5F;
  // The record gives the result for White as 0, 1 or 2. A 2 becomes 1.0 with White to move and 0.0
  // with Black to move; a draw is 0.5 for both.
  s.result = s.stm == 0 ? white : 1.0F - white;
  // The bytes are joined unsigned and then read as signed: 0x9C, 0xFF make 0xFF9C, which is -100.
  // The score is already in the side to move's view, so it is not turned round like the result.
  s.score = static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(r[28] | (r[29] << 8))));
  return true;
}

std::vector<float> network::flat() const {
  std::vector<float> p;
  p.reserve(param_count(hidden));
  p.insert(p.end(), w1.begin(), w1.end());
  p.insert(p.end(), b1.begin(), b1.end());
  p.insert(p.end(), w2.begin(), w2.end());
  p.push_back(b2);
  return p;
}

void network::set_flat(const std::vector<float>& p) {
  // hidden must be set beforehand, since the block sizes come from it, and p must hold
  // param_count(hidden) values.
  const layout lay{hidden};
  w1.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(lay.b1()));
  b1.assign(p.begin() + static_cast<std::ptrdiff_t>(lay.b1()), p.begin() + static_cast<std::ptrdiff_t>(lay.w2()));
  w2.assign(p.begin() + static_cast<std::ptrdiff_t>(lay.w2()), p.begin() + static_cast<std::ptrdiff_t>(lay.b2()));
  b2 = p[lay.b2()];
}

network initial_network(unsigned hidden, std::uint64_t seed) {
  network net;
  net.hidden = hidden;
  // The constant gives the weights a different random sequence from the one train() shuffles with,
  // although both come from the same seed. The draws run through w1 and then w2, so changing that
  // order changes the network a seed yields.
  rng r{mix(seed ^ 0x6E6574ULL)};
  // About 30 active features: the accumulators start with a spread of a few
  // tenths around a small positive bias, most units inside the clip.
  net.w1.resize(std::size_t{NETWORK_INPUTS} * hidden);
  for (float& w : net.w1) w = static_cast<float>((r.unit() * 2 - 1) * 0.1);
  net.b1.assign(hidden, 0.25F);
  net.w2.resize(2 * std::size_t{hidden});
  // The range shrinks as the layer widens, so that the sum over the units keeps a similar size:
  // 256 units give weights within 0.0625 of zero.
  for (float& w : net.w2) w = static_cast<float>((r.unit() * 2 - 1) * std::sqrt(1.0 / hidden));
  net.b2 = 0;
  return net;
}

// For example, a win with a score of 0 and lambda 0.5 gives 0.5 * 1 + 0.5 * 0.5 = 0.75.
float target(const sample& s, float lambda) { return lambda * s.result + (1.0F - lambda) * sigmoid(s.score / SCALE); }

float forward(const network& net, const sample& s) {
  // Copies all parameters on each call, which is why the loops in train() use the flat functions
  // directly.
  const std::vector<float> p = net.flat();
  std::vector<float> acc(2 * std::size_t{net.hidden});
  return forward_flat(p.data(), net.hidden, s, acc.data());
}

double loss_sum(const network& net, const std::vector<sample>& data, float lambda) {
  const std::vector<float> p = net.flat();
  std::vector<float> acc(2 * std::size_t{net.hidden});
  double sum = 0;
  for (const sample& s : data) sum += sample_step(p.data(), net.hidden, s, lambda, 0.0F, nullptr, acc.data());
  return sum;
}

double loss_sum_and_gradient(const network& net, const std::vector<sample>& data, float lambda,
                             std::vector<float>& grad) {
  const std::vector<float> p = net.flat();
  // Values already in grad are kept and added to; new elements start at zero. To get the gradient
  // of this call alone, pass an empty or zeroed vector.
  grad.resize(p.size(), 0.0F);
  std::vector<float> acc(2 * std::size_t{net.hidden});
  double sum = 0;
  for (const sample& s : data) sum += sample_step(p.data(), net.hidden, s, lambda, 1.0F, grad.data(), acc.data());
  return sum;
}

// The integer division gives 992 steps of 1/QA. A bias and 32 rows at that limit reach 33 * 992 =
// 32736, still within the int16 maximum of 32767.
float first_layer_clip() { return static_cast<float>(32767 / 33) / QA; }
float output_layer_clip() { return 127.0F / QB; }

quantised quantise(const network& net) {
  quantised q;
  q.hidden = net.hidden;
  // Rounds to the nearest step and limits to the same range on both sides, so -32768 does not
  // occur.
  const auto q16 = [](float x, float scale) {
    return static_cast<std::int16_t>(std::clamp(std::lround(x * scale), -32767L, 32767L));
  };
  for (float w : net.w1) q.w1.push_back(q16(w, QA));
  for (float b : net.b1) q.b1.push_back(q16(b, QA));
  for (float w : net.w2) q.w2.push_back(q16(w, QB));
  // Computed in double because the product with QA and QB can need more digits than a float holds.
  // The scale is the one integer_eval() has reached when it adds the bias.
  q.b2 = static_cast<std::int32_t>(std::lround(static_cast<double>(net.b2) * QA * QB));
  return q;
}

std::vector<std::uint8_t> network_file_bytes(const quantised& q) {
  std::vector<std::uint8_t> out;
  out.reserve(network_file_size(q.hidden));
  out.insert(out.end(), NETWORK_MAGIC, NETWORK_MAGIC + sizeof NETWORK_MAGIC);
  // These six header words and the blocks after them must stay in this order, as the file has no
  // tags to tell them apart.
  for (std::uint32_t v :
       {NETWORK_FORMAT_VERSION, NETWORK_INPUTS, std::uint32_t{q.hidden}, NETWORK_QA, NETWORK_QB, NETWORK_SCALE})
    put_le(out, v, 4);
  for (std::int16_t w : q.w1) put_le(out, static_cast<std::uint16_t>(w), 2);
  for (std::int16_t w : q.b1) put_le(out, static_cast<std::uint16_t>(w), 2);
  for (std::int16_t w : q.w2) put_le(out, static_cast<std::uint16_t>(w), 2);
  put_le(out, static_cast<std::uint32_t>(q.b2), 4);
  return out;
}

int integer_eval(const quantised& q, const sample& s) {
  const unsigned h = q.hidden;
  std::vector<std::int16_t> acc(2 * std::size_t{h});
  for (unsigned persp = 0; persp < 2; ++persp) {
    std::int16_t* x = acc.data() + std::size_t{persp} * h;
    for (unsigned j = 0; j < h; ++j) x[j] = q.b1[j];
    for (unsigned i = 0; i < s.count; ++i) {
      const std::int16_t* row = q.w1.data() + std::size_t{s.feature[persp][i]} * h;
      // The accumulators stay in int16 because training keeps first-layer values within
      // first_layer_clip().
      for (unsigned j = 0; j < h; ++j) x[j] = static_cast<std::int16_t>(x[j] + row[j]);
    }
  }
  const std::int16_t* us = acc.data() + std::size_t{s.stm} * h;
  const std::int16_t* them = acc.data() + std::size_t{s.stm ^ 1} * h;
  const int qa = static_cast<int>(NETWORK_QA);
  // Unsigned, because overflow of a signed int would be undefined; the total is turned back into a
  // signed value below.
  std::uint32_t sum = 0;  // int32 that wraps
  for (unsigned j = 0; j < h; ++j) {
    const int vu = std::clamp(static_cast<int>(us[j]), 0, qa);
    const int vt = std::clamp(static_cast<int>(them[j]), 0, qa);
    sum += static_cast<std::uint32_t>(vu * q.w2[j] * vu);
    sum += static_cast<std::uint32_t>(vt * q.w2[h + j] * vt);
  }
  // The sum carries QA twice, from the square, and QB once. One division by QA brings it to the
  // scale of b2 before the two are added.
  const std::int64_t total = static_cast<std::int64_t>(static_cast<std::int32_t>(sum)) / qa + q.b2;
  // Multiplying before dividing keeps the fraction, and 64 bits leave room for it. A total of QA *
  // QB is an output of 1.0 and gives NETWORK_SCALE centipawns. The division cuts towards zero.
  return static_cast<int>(total * NETWORK_SCALE / (std::int64_t{NETWORK_QA} * NETWORK_QB));
}

bool load_positions(const std::string& path, std::vector<position_record>& data, std::size_t limit,
                    std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = path + ": cannot open";
    return false;
  }
  std::uint8_t header[POSITION_HEADER_SIZE];
  // The header is examined only if it was read in full, so a file shorter than that gets the same
  // message as one of another kind.
  if (!f.read(reinterpret_cast<char*>(header), sizeof header) || !position_header_ok(header)) {
    error = path + ": not a position file of this version";
    return false;
  }
  f.seekg(0, std::ios::end);
  const auto size = static_cast<std::size_t>(f.tellg());
  f.seekg(static_cast<std::streamoff>(POSITION_HEADER_SIZE));
  // A file still being written may end in part of a record: that part is left.
  std::size_t n = (size - POSITION_HEADER_SIZE) / POSITION_RECORD_SIZE;
  // limit is a total over all calls: with 1000 wanted and 800 present, at most 200 are taken. The
  // comparison keeps the unsigned subtraction from wrapping when data already holds more.
  if (limit > 0) n = std::min(n, limit > data.size() ? limit - data.size() : 0);
  const std::size_t first = data.size();
  data.resize(first + n);
  f.read(reinterpret_cast<char*>(data.data() + first), static_cast<std::streamsize>(n * POSITION_RECORD_SIZE));
  if (!f) {
    error = path + ": read failed";
    // Drops the records added by this call, so a failure leaves data as it was.
    data.resize(first);
    return false;
  }
  return true;
}

std::vector<epoch_report> train(const options& opt, const std::vector<position_record>& records, std::ostream& log,
                                network& net) {
  const unsigned h = opt.hidden;
  const auto lambda = static_cast<float>(opt.lambda);
  const unsigned threads = std::max(1U, opt.threads);
  // Usable records, split by a hash of their index and the seed.
  std::vector<std::uint32_t> train_idx, val_idx;
  {
    sample s;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (!decode(records[i], s) || std::abs(s.score) >= static_cast<float>(opt.max_score)) continue;
      // The split depends only on the seed and the record's index, so the order of the data files
      // matters but a different max_score moves no record from one set to the other. A fraction of
      // 0 leaves the validation set empty.
      const double u = static_cast<double>(mix(opt.seed * 0x100000001B3ULL ^ i) >> 11) * 0x1.0p-53;
      (u < opt.val_fraction ? val_idx : train_idx).push_back(static_cast<std::uint32_t>(i));
    }
  }
  log << "positions: " << train_idx.size() << " training, " << val_idx.size() << " validation, "
      << records.size() - train_idx.size() - val_idx.size() << " left out\n";

  net = initial_network(h, opt.seed);
  std::vector<float> p = net.flat();
  const std::size_t np = p.size();
  const layout lay{h};
  std::vector<float> m(np, 0.0F), v(np, 0.0F);
  // One gradient array per chunk, not per thread, since the chunks must be summed in a fixed
  // order. They have to be zero when a batch begins; the Adam step clears them after use.
  std::vector<std::vector<float>> grad(CHUNKS, std::vector<float>(np, 0.0F));
  std::vector<std::vector<float>> scratch(threads, std::vector<float>(2 * std::size_t{h}));
  std::vector<double> chunk_loss(CHUNKS);
  // The parameters the passes read: p itself, or in the final stage with the
  // first layer on its grid, p's first layer rounded (straight-through: the
  // gradient taken there moves p).
  std::vector<float> grid;
  // Points into p, so p must not be resized from here on.
  const float* fwd = p.data();

  // Mean loss over a set of indices, in fixed chunks summed in order.
  const auto mean_loss = [&](const std::vector<std::uint32_t>& idx) {
    if (idx.empty()) return 0.0;
    std::fill(chunk_loss.begin(), chunk_loss.end(), 0.0);
    run_threads(threads, [&](unsigned t) {
      sample s;
      // Thread t takes chunks t, t + threads and so on: of three threads, the first does 0, 3, 6,
      // 9, 12 and 15. No two threads write the same chunk_loss or scratch, so no lock is needed.
      for (unsigned c = t; c < CHUNKS; c += threads) {
        // The bounds cover the set without gaps or overlap: 100 indices give 0 to 5, 6 to 11 and
        // so on up to 93 to 99. With fewer than 16 indices some chunks are empty.
        const std::size_t lo = idx.size() * c / CHUNKS, hi = idx.size() * (c + 1) / CHUNKS;
        double sum = 0;
        for (std::size_t i = lo; i < hi; ++i) {
          // The result needs no check, because the index sets hold only records that decode()
          // accepted.
          decode(records[idx[i]], s);
          sum += sample_step(fwd, h, s, lambda, 0.0F, nullptr, scratch[t].data());
        }
        chunk_loss[c] = sum;
      }
    });
    double total = 0;
    for (double c : chunk_loss) total += c;
    return total / static_cast<double>(idx.size());
  };

  const std::size_t batch = std::max(1U, opt.batch);
  // Rounded up, so a shorter last batch counts: 40000 positions in batches of 16384 make 3, the
  // last with 7232.
  const std::size_t batches_per_epoch = (train_idx.size() + batch - 1) / batch;
  const std::size_t total_steps = batches_per_epoch * opt.epochs;
  const float clip1 = first_layer_clip(), clip2 = output_layer_clip();
  const double beta1 = 0.9, beta2 = 0.999, eps = 1e-8;
  std::size_t step = 0;
  std::vector<epoch_report> reports;
  const auto start = std::chrono::steady_clock::now();
  double train_seconds = 0;
  log << std::fixed;
  log << "epoch 0 val " << std::setprecision(6) << mean_loss(val_idx) << "\n" << std::flush;
  rng order{mix(opt.seed ^ 0x5368756666ULL)};

  // The final stage: the output layer snapped to the steps the file stores
  // and frozen, the first layer trained on at the schedule's last rate so that
  // it makes up for the rounding (the output weights' step of 1/QB is what
  // costs the integer value most).
  const auto round_first_layer = [&]() {
    // Covers the first-layer weights and biases only. The output part of grid is copied once from
    // p and stays right because it is frozen by then. grid must already have its full size.
    for (std::size_t i = 0; i < lay.w2(); ++i) grid[i] = std::round(p[i] * QA) / QA;
  };
  bool frozen = false;
  for (unsigned epoch = 1; epoch <= opt.epochs + opt.final_epochs; ++epoch) {
    // True once, at the first epoch after the main ones, and never when final_epochs is 0.
    if (epoch == opt.epochs + 1) {
      frozen = true;
      for (std::size_t i = lay.w2(); i < lay.b2(); ++i) p[i] = std::round(p[i] * QB) / QB;
      p[lay.b2()] = static_cast<float>(static_cast<double>(std::lround(static_cast<double>(p[lay.b2()]) * QA * QB)) /
                                       (static_cast<double>(QA) * QB));
      if (opt.final_first_grid) {
        // The copy gives grid its size and output layer before the rounding writes into it. From
        // here the passes read grid while the Adam step goes on moving p.
        grid = p;
        round_first_layer();
        fwd = grid.data();
      }
      log << "final stage: output layer on its grid and frozen"
          << (opt.final_first_grid ? ", first layer on its grid" : "") << ", val " << std::setprecision(6)
          << mean_loss(val_idx) << "\n"
          << std::flush;
    }
    const auto epoch_start = std::chrono::steady_clock::now();
    // A Fisher-Yates shuffle, applied to the order the last epoch left. It stops at i = 2, so
    // below() never gets 0, and an empty set is left alone.
    for (std::size_t i = train_idx.size(); i > 1; --i) std::swap(train_idx[i - 1], train_idx[order.below(i)]);
    double epoch_loss = 0;
    double lr_now = opt.lr;
    for (std::size_t b = 0; b < batches_per_epoch; ++b, ++step) {
      const std::size_t lo = b * batch, hi = std::min(train_idx.size(), lo + batch);
      const std::size_t n = hi - lo;
      // Makes the gradient a mean over the batch, so a short last batch is not scaled down.
      const float weight = 1.0F / static_cast<float>(n);
      // Gradients per chunk.
      run_threads(threads, [&](unsigned t) {
        sample s;
        for (unsigned c = t; c < CHUNKS; c += threads) {
          const std::size_t clo = lo + n * c / CHUNKS, chi = lo + n * (c + 1) / CHUNKS;
          double sum = 0;
          float* g = grad[c].data();
          for (std::size_t i = clo; i < chi; ++i) {
            decode(records[train_idx[i]], s);
            sum += sample_step(fwd, h, s, lambda, weight, g, scratch[t].data());
          }
          chunk_loss[c] = sum;
        }
      });
      for (double c : chunk_loss) epoch_loss += c;
      // Step-wise schedule by progress through the whole run.
      const double progress = static_cast<double>(step) / static_cast<double>(std::max<std::size_t>(1, total_steps));
      // Out of 100 steps, 0 to 59 run at the full rate, 60 to 84 at 0.3 of it and the rest at
      // 0.09. total_steps leaves out the final epochs, which get 0.09 through frozen.
      lr_now = opt.lr * (frozen ? 0.09 : progress < 0.6 ? 1.0 : progress < 0.85 ? 0.3 : 0.09);
      const double t1 = static_cast<double>(step + 1);
      // Corrects for m and v starting at zero. At the first step the factor is about 0.316, and
      // with m = 0.1 g and v = 0.001 g^2 a parameter moves by about lr whatever the size of its
      // gradient.
      const auto lr_t = static_cast<float>(lr_now * std::sqrt(1.0 - std::pow(beta2, t1)) / (1.0 - std::pow(beta1, t1)));
      // Sum the chunks in order and take the Adam step, the parameters split
      // among the threads (each element's arithmetic is the same however split).
      run_threads(threads, [&](unsigned t) {
        const std::size_t plo = np * t / threads, phi = np * (t + 1) / threads;
        for (std::size_t i = plo; i < phi; ++i) {
          float gsum = 0.0F;
          for (unsigned c = 0; c < CHUNKS; ++c) {
            gsum += grad[c][i];
            grad[c][i] = 0.0F;
          }
          // Comes after the clearing, so the gradients of the frozen output layer do not pile up
          // from batch to batch.
          if (frozen && i >= lay.w2()) continue;
          m[i] = static_cast<float>(beta1) * m[i] + static_cast<float>(1 - beta1) * gsum;
          v[i] = static_cast<float>(beta2) * v[i] + static_cast<float>(1 - beta2) * gsum * gsum;
          float x = p[i] - lr_t * m[i] / (std::sqrt(v[i]) + static_cast<float>(eps));
          // Keeps the weights in the range the integer evaluation needs; the output bias is in
          // effect free, as it is stored in 32 bits.
          const float clip = i < lay.w2() ? clip1 : i < lay.b2() ? clip2 : 1e9F;
          p[i] = std::clamp(x, -clip, clip);
        }
      });
      // Must follow the Adam step, so that the next batch sees it. Moves smaller than one grid
      // step still add up in p until the rounded value changes.
      if (frozen && opt.final_first_grid) round_first_layer();
    }
    const auto now = std::chrono::steady_clock::now();
    const double secs = std::chrono::duration<double>(now - epoch_start).count();
    // Taken before the validation pass and the file write, so the speed reported covers training
    // alone.
    train_seconds += secs;
    epoch_report rep;
    // Summed while the parameters were still moving, so it is not the loss of the network the
    // epoch ends with; val_loss is.
    rep.train_loss = train_idx.empty() ? 0.0 : epoch_loss / static_cast<double>(train_idx.size());
    rep.val_loss = mean_loss(val_idx);
    reports.push_back(rep);
    // Stores the array the passes read, so the file holds the same parameters that val_loss was
    // measured with.
    net.set_flat(frozen && opt.final_first_grid ? grid : p);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log << "epoch " << epoch << " train " << std::setprecision(6) << rep.train_loss << " val " << rep.val_loss << " lr "
        << std::setprecision(6) << lr_now << " time " << std::setprecision(1) << elapsed << " s "
        << std::setprecision(0) << static_cast<double>(train_idx.size()) / std::max(secs, 1e-9) << " pos/s\n"
        << std::flush;
    // A failed write is logged and training goes on; the next epoch tries again.
    if (!opt.out.empty() && !write_file(opt.out, network_file_bytes(quantise(net))))
      log << "cannot write " << opt.out << "\n";
  }
  net.set_flat(frozen && opt.final_first_grid ? grid : p);
  if (train_seconds > 0)
    log << "training: " << std::setprecision(1) << train_seconds << " s, " << std::setprecision(0)
        << static_cast<double>(train_idx.size()) * (opt.epochs + opt.final_epochs) / train_seconds << " pos/s with "
        << threads << " threads\n";

  // The quantised network against the float one on validation positions.
  const quantised q = quantise(net);
  // Without validation positions the comparison falls back on training ones; it uses at most 20000
  // of either.
  const std::vector<std::uint32_t>& check = val_idx.empty() ? train_idx : val_idx;
  const std::size_t count = std::min<std::size_t>(check.size(), 20000);
  double diff = 0, worst = 0;
  sample s;
  for (std::size_t i = 0; i < count; ++i) {
    decode(records[check[i]], s);
    const double d =
        std::abs(static_cast<double>(integer_eval(q, s)) - forward_flat(fwd, h, s, scratch[0].data()) * SCALE);
    diff += d;
    worst = std::max(worst, d);
  }
  if (count > 0)
    log << "integer against float on " << count << " positions: mean " << std::setprecision(2)
        << diff / static_cast<double>(count) << " cp, worst " << worst << " cp\n";
  if (!opt.out.empty()) log << "wrote " << opt.out << " (" << network_file_size(h) << " bytes)\n";
  return reports;
}

}  // namespace brim_train
