// The network trainer: records decode to the network's features, the float
// model's gradient is its loss's derivative, training lowers the loss, a seed
// gives the same file with any thread count, and the written file holds the
// layout and the integer value the engine reads.
#include "trainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "eval/network_file.h"
#include "learn/position_record.h"

namespace {

using brim_train::sample;

// Men codes of the record: colour * 8 + piece, 1 king .. 6 pawn.
constexpr std::uint8_t man(unsigned colour, unsigned piece) { return static_cast<std::uint8_t>(colour * 8 + piece); }

// Random positions (two kings and a handful of men, legality aside) scored by
// material from the side to move's view, so that there is something to learn.
std::vector<position_record> synthetic_records(std::size_t n, std::uint64_t seed) {
  std::vector<position_record> out;
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
  const auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  const int value[7] = {0, 0, 900, 500, 330, 320, 100};
  while (out.size() < n) {
    position_fields f;
    f.man[next() % 64] = man(0, 1);
    unsigned s;
    do s = static_cast<unsigned>(next() % 64);
    while (f.man[s] != 0);
    f.man[s] = man(1, 1);
    int balance = 0;
    const unsigned extra = 2 + static_cast<unsigned>(next() % 12);
    for (unsigned k = 0; k < extra; ++k) {
      do s = static_cast<unsigned>(next() % 64);
      while (f.man[s] != 0);
      const unsigned colour = static_cast<unsigned>(next() % 2);
      const unsigned piece = 2 + static_cast<unsigned>(next() % 5);
      f.man[s] = man(colour, piece);
      balance += colour == 0 ? value[piece] : -value[piece];
    }
    f.black_to_move = static_cast<unsigned>(next() % 2);
    f.score = f.black_to_move != 0 ? -balance : balance;
    f.result = balance > 150 ? 2U : balance < -150 ? 0U : 1U;
    position_record r;
    EXPECT_TRUE(pack_position(f, r));
    out.push_back(r);
  }
  return out;
}

std::vector<sample> decoded(const std::vector<position_record>& records) {
  std::vector<sample> out;
  for (const auto& r : records) {
    sample s;
    EXPECT_TRUE(brim_train::decode(r, s));
    out.push_back(s);
  }
  return out;
}

TEST(Trainer, RecordDecodesToTheFeaturesOfBothPerspectives) {
  position_fields f;
  f.man[4] = man(0, 1);   // White king e1
  f.man[51] = man(1, 6);  // Black pawn d7
  f.man[62] = man(1, 5);  // Black knight g8
  f.black_to_move = 1;
  f.result = 2;  // White won
  f.score = -250;
  position_record r;
  ASSERT_TRUE(pack_position(f, r));
  sample s;
  ASSERT_TRUE(brim_train::decode(r, s));
  ASSERT_EQ(s.count, 3U);
  EXPECT_EQ(s.stm, 1U);
  EXPECT_FLOAT_EQ(s.result, 0.0F);  // a loss for Black, who is to move
  EXPECT_FLOAT_EQ(s.score, -250.0F);
  // In rising square order: e1, d7, g8.
  const unsigned white[3] = {5 * 64 + 4, 384 + 0 * 64 + 51, 384 + 1 * 64 + 62};
  const unsigned black[3] = {384 + 5 * 64 + (4 ^ 56), 0 * 64 + (51 ^ 56), 1 * 64 + (62 ^ 56)};
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(s.feature[0][i], white[i]);
    EXPECT_EQ(s.feature[0][i], network_feature(0, i == 0 ? 0 : 1,
                                               i == 0   ? 5
                                               : i == 1 ? 0
                                                        : 1,
                                               i == 0   ? 4
                                               : i == 1 ? 51
                                                        : 62));
    EXPECT_EQ(s.feature[1][i], black[i]);
  }
  f.result = 1;
  f.black_to_move = 0;
  ASSERT_TRUE(pack_position(f, r));
  ASSERT_TRUE(brim_train::decode(r, s));
  EXPECT_FLOAT_EQ(s.result, 0.5F);
  r[27] = 3;  // no such result
  EXPECT_FALSE(brim_train::decode(r, s));
}

TEST(Trainer, GradientMatchesFiniteDifferences) {
  const std::vector<sample> data = decoded(synthetic_records(24, 3));
  brim_train::network net = brim_train::initial_network(16, 5);
  // Spread the biases so that units sit on both sides of the clip.
  for (unsigned j = 0; j < net.hidden; ++j) net.b1[j] = 0.1F * static_cast<float>(j % 9) - 0.2F;
  net.b2 = 0.3F;
  const float lambda = 0.4F;
  std::vector<float> grad;
  brim_train::loss_sum_and_gradient(net, data, lambda, grad);
  const std::vector<float> p = net.flat();
  ASSERT_EQ(grad.size(), p.size());
  // Rows of men the samples hold, the biases, both output halves and the output bias.
  const std::size_t h = net.hidden;
  std::vector<std::size_t> which;
  for (unsigned k = 0; k < 4; ++k) {
    const std::size_t row = data[k].feature[k % 2][k];
    which.push_back(row * h + k);
    which.push_back(row * h + 7 + k);
  }
  for (std::size_t j = 0; j < h; j += 3) which.push_back(768 * h + j);
  for (std::size_t j = 0; j < 2 * h; j += 5) which.push_back(769 * h + j);
  which.push_back(p.size() - 1);
  const float eps = 1e-3F;
  for (std::size_t i : which) {
    SCOPED_TRACE(i);
    std::vector<float> q = p;
    q[i] = p[i] + eps;
    brim_train::network plus = net;
    plus.set_flat(q);
    q[i] = p[i] - eps;
    brim_train::network minus = net;
    minus.set_flat(q);
    const double fd = (brim_train::loss_sum(plus, data, lambda) - brim_train::loss_sum(minus, data, lambda)) /
                      (2.0 * static_cast<double>(eps));
    EXPECT_NEAR(grad[i], fd, 0.03 * std::max(std::abs(fd), std::abs(static_cast<double>(grad[i]))) + 2e-4);
  }
}

brim_train::options small_options(unsigned threads, std::uint64_t seed) {
  brim_train::options opt;
  opt.hidden = 32;
  opt.epochs = 4;
  opt.batch = 256;
  opt.lr = 5e-3;
  opt.val_fraction = 0.1;
  opt.seed = seed;
  opt.threads = threads;
  return opt;
}

TEST(Trainer, TrainingLowersTheLoss) {
  const std::vector<position_record> records = synthetic_records(3000, 11);
  const std::vector<sample> data = decoded(records);
  brim_train::options opt = small_options(2, 1);
  opt.epochs = 12;
  const double before = brim_train::loss_sum(brim_train::initial_network(opt.hidden, opt.seed), data, 0.5F);
  std::ostringstream log;
  brim_train::network net;
  const auto reports = brim_train::train(opt, records, log, net);
  ASSERT_EQ(reports.size(), opt.epochs + opt.final_epochs);
  const double after = brim_train::loss_sum(net, data, 0.5F);
  EXPECT_LT(after, 0.5 * before) << log.str();
  EXPECT_LT(reports.back().val_loss, reports.front().val_loss) << log.str();
  EXPECT_LT(reports.back().train_loss, reports.front().train_loss) << log.str();
}

TEST(Trainer, SameSeedGivesTheSameFileWithAnyThreadCount) {
  const std::vector<position_record> records = synthetic_records(2500, 21);
  std::vector<std::vector<std::uint8_t>> files;
  std::vector<std::vector<float>> params;
  for (auto [threads, seed] : {std::pair{1U, 7ULL}, std::pair{3U, 7ULL}, std::pair{2U, 8ULL}}) {
    std::ostringstream log;
    brim_train::network net;
    brim_train::options opt = small_options(threads, seed);
    opt.final_epochs = 2;  // the final stage too, with and without the first layer on its grid
    opt.final_first_grid = seed == 7;
    brim_train::train(opt, records, log, net);
    files.push_back(brim_train::network_file_bytes(brim_train::quantise(net)));
    params.push_back(net.flat());
  }
  // The float parameters bit for bit: rounding to the file's grid would hide
  // a difference in the last bits.
  EXPECT_EQ(std::memcmp(params[0].data(), params[1].data(), params[0].size() * sizeof(float)), 0);
  EXPECT_TRUE(files[0] == files[1]);
  EXPECT_FALSE(files[0] == files[2]);  // another seed, another network
}

// The final stage leaves the output layer exactly on the file's steps, so the
// file's value follows the float model to the truncating divisions; without
// it, the output weights' rounding costs many centipawns.
TEST(Trainer, FinalStagePutsTheOutputLayerOnItsGridAndTheIntegerValueFollows) {
  const std::vector<position_record> records = synthetic_records(3000, 41);
  const std::vector<sample> data = decoded(records);
  struct variant {
    unsigned final_epochs;
    bool first_grid;
    double max_mean_cp;
  };
  double mean_without = 0;
  for (const variant& c : {variant{0, false, 1e9}, variant{2, false, 3.0}, variant{2, true, 2.0}}) {
    SCOPED_TRACE(c.final_epochs * 10 + (c.first_grid ? 1 : 0));
    brim_train::options opt = small_options(2, 3);
    opt.epochs = 6;
    opt.final_epochs = c.final_epochs;
    opt.final_first_grid = c.first_grid;
    std::ostringstream log;
    brim_train::network net;
    const auto reports = brim_train::train(opt, records, log, net);
    ASSERT_EQ(reports.size(), opt.epochs + opt.final_epochs);
    const brim_train::quantised q = brim_train::quantise(net);
    unsigned off_grid = 0;
    for (unsigned j = 0; j < 2 * net.hidden; ++j)
      off_grid += static_cast<float>(q.w2[j]) / 64.0F != net.w2[j] ? 1U : 0U;
    // The bias's step, 1/(255 * 64), is not a float: the nearest one.
    off_grid += static_cast<float>(static_cast<double>(q.b2) / (255.0 * 64.0)) != net.b2 ? 1U : 0U;
    unsigned first_off_grid = 0;
    for (std::size_t i = 0; i < net.w1.size(); ++i)
      first_off_grid += static_cast<float>(q.w1[i]) / 255.0F != net.w1[i] ? 1U : 0U;
    double total = 0, worst = 0;
    for (const sample& s : data) {
      const double d = std::abs(brim_train::integer_eval(q, s) - brim_train::forward(net, s) * 400.0);
      total += d;
      worst = std::max(worst, d);
    }
    const double mean = total / static_cast<double>(data.size());
    if (c.final_epochs == 0) {
      EXPECT_GT(off_grid, net.hidden);
      mean_without = mean;
      continue;
    }
    EXPECT_EQ(off_grid, 0U);
    if (c.first_grid) {
      EXPECT_EQ(first_off_grid, 0U);
      EXPECT_LT(worst, 2.0);
    }
    EXPECT_LT(mean, c.max_mean_cp) << log.str();
    EXPECT_LT(mean, 0.5 * mean_without) << log.str();
    EXPECT_NE(log.str().find("final stage: output layer on its grid and frozen"), std::string::npos) << log.str();
  }
}

std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[at + static_cast<std::size_t>(i)]) << (8 * i);
  return v;
}

TEST(Trainer, FileHoldsTheLayoutAndTheIntegerValueFollowsTheFloatModel) {
  const std::vector<position_record> records = synthetic_records(400, 31);
  const std::vector<sample> data = decoded(records);
  const unsigned h = 32;
  brim_train::network net = brim_train::initial_network(h, 9);
  for (unsigned j = 0; j < h; ++j) net.b1[j] = 0.05F * static_cast<float>(j % 13);
  for (unsigned j = 0; j < 2 * h; ++j) net.w2[j] = 0.9F * std::sin(static_cast<float>(j));
  net.b2 = 0.17F;
  const brim_train::quantised q = brim_train::quantise(net);
  const std::vector<std::uint8_t> file = brim_train::network_file_bytes(q);
  ASSERT_EQ(file.size(), network_file_size(h));
  EXPECT_EQ(std::memcmp(file.data(), NETWORK_MAGIC, 8), 0);
  EXPECT_EQ(get32(file, 8), NETWORK_FORMAT_VERSION);
  EXPECT_EQ(get32(file, 12), NETWORK_INPUTS);
  EXPECT_EQ(get32(file, 16), h);
  EXPECT_EQ(get32(file, 20), NETWORK_QA);
  EXPECT_EQ(get32(file, 24), NETWORK_QB);
  EXPECT_EQ(get32(file, 28), NETWORK_SCALE);
  // Body: feature weights, feature biases, output weights, output bias.
  const auto at16 = [&](std::size_t i) {
    return static_cast<std::int16_t>(file[NETWORK_HEADER_SIZE + 2 * i] | (file[NETWORK_HEADER_SIZE + 2 * i + 1] << 8));
  };
  EXPECT_EQ(at16(0), q.w1[0]);
  EXPECT_EQ(at16(5 * h + 3), q.w1[5 * h + 3]);
  EXPECT_EQ(at16(768 * h + 1), q.b1[1]);
  EXPECT_EQ(at16(769 * h + h + 2), q.w2[h + 2]);
  EXPECT_EQ(static_cast<std::int32_t>(get32(file, file.size() - 4)), q.b2);
  EXPECT_EQ(q.w1[7], static_cast<std::int16_t>(std::lround(net.w1[7] * 255.0F)));
  EXPECT_EQ(q.b2, std::lround(0.17 * 255 * 64));

  // Put the float network on the integer grid: the two values then differ
  // by the truncating divisions and float rounding only.
  brim_train::network grid = net;
  for (float& w : grid.w1) w = std::round(w * 255.0F) / 255.0F;
  for (float& w : grid.b1) w = std::round(w * 255.0F) / 255.0F;
  for (float& w : grid.w2) w = std::round(w * 64.0F) / 64.0F;
  grid.b2 = static_cast<float>(std::lround(0.17 * 255 * 64)) / (255.0F * 64.0F);
  const brim_train::quantised qg = brim_train::quantise(grid);
  double total = 0;
  for (const sample& s : data) {
    const double f = brim_train::forward(grid, s) * 400.0;
    const int i = brim_train::integer_eval(qg, s);
    EXPECT_NEAR(i, f, 1.5);
    total += std::abs(i - f);
  }
  EXPECT_GT(total, 0.0);
  // Off the grid, the file's value stays within a few centipawns on average.
  total = 0;
  for (const sample& s : data) total += std::abs(brim_train::integer_eval(q, s) - brim_train::forward(net, s) * 400.0);
  EXPECT_LT(total / static_cast<double>(data.size()), 20.0);
}

TEST(Trainer, ClipsKeepTheIntegerSumsInRange) {
  // The bias and 32 features at the clip stay within int16 once scaled; so
  // does a full activation times the largest output weight.
  EXPECT_LE(std::lround(brim_train::first_layer_clip() * 255.0F) * 33, 32767);
  EXPECT_LE(255 * std::lround(brim_train::output_layer_clip() * 64.0F), 32767);
}

}  // namespace
