// The network trainer: reads self-play positions (learn/position_record.h),
// fits the perspective network of eval/network_file.h in floating point and
// writes it quantised. The float model is the engine's integer evaluation
// before rounding, so the file's value differs from it by rounding alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "learn/position_record.h"

namespace brim_train {

// One position's active features per perspective (0 White, 1 Black) and
// its training target in the side to move's view.
struct sample {
  std::array<std::array<std::uint16_t, 32>, 2> feature{};
  unsigned count = 0;   // active features per perspective (the men on the board)
  unsigned stm = 0;     // 0 White, 1 Black to move
  float score = 0;      // the search's score in centipawns, side to move's view
  float result = 0.5F;  // 1 win, 0.5 draw, 0 loss, side to move's view
};

// Decodes a record; false for one that holds more than 32 men or a bad code.
bool decode(const position_record& r, sample& s);

// The float network: W1 [768][H] feature-major, b1 [H], w2 [2H] (the side
// to move's half first), b2. Output in units of SCALE centipawns.
struct network {
  unsigned hidden = 0;
  std::vector<float> w1, b1, w2;
  float b2 = 0;
  // All parameters in one array, in the order w1, b1, w2, b2.
  std::vector<float> flat() const;
  void set_flat(const std::vector<float>& p);
};

network initial_network(unsigned hidden, std::uint64_t seed);
// The network's output for s (multiply by SCALE for centipawns).
float forward(const network& net, const sample& s);
// Target in probability: lambda * result + (1 - lambda) * sigmoid(score / SCALE).
float target(const sample& s, float lambda);
// Sum over the samples of (sigmoid(out) - target)^2 ...
double loss_sum(const network& net, const std::vector<sample>& data, float lambda);
// ... and its gradient with respect to every parameter (flat order), added to grad.
double loss_sum_and_gradient(const network& net, const std::vector<sample>& data, float lambda,
                             std::vector<float>& grad);

// The first layer is clipped so that the bias and 32 active features cannot
// leave int16 once scaled by QA; the output layer so that |v * w| <= 255 * 127.
float first_layer_clip();
float output_layer_clip();

struct quantised {
  unsigned hidden = 0;
  std::vector<std::int16_t> w1, b1, w2;
  std::int32_t b2 = 0;
};
quantised quantise(const network& net);
// The whole file, header and body, as eval/network_file.h lays it out.
std::vector<std::uint8_t> network_file_bytes(const quantised& q);
// The engine's integer evaluation of s in centipawns, side to move's view.
int integer_eval(const quantised& q, const sample& s);

struct options {
  unsigned hidden = 256;
  unsigned epochs = 10;
  // Epochs after those with the output layer on the file's grid and frozen.
  unsigned final_epochs = 1;
  // In those, the first layer on its grid too (straight-through rounding).
  bool final_first_grid = true;
  unsigned batch = 16384;
  double lr = 1e-3;
  double lambda = 0.5;
  double val_fraction = 0.02;
  std::uint64_t seed = 1;
  unsigned threads = 1;
  std::size_t max_positions = 0;  // 0: all
  int max_score = 3000;           // positions with |score| >= this are left out
  std::string out;
};

// Appends the usable records of a file to data (stopping at limit records in
// total when limit > 0). False with a message on a file that is not one.
bool load_positions(const std::string& path, std::vector<position_record>& data, std::size_t limit, std::string& error);

struct epoch_report {
  double train_loss = 0;
  double val_loss = 0;
};

// Trains on the records, writes the network to opt.out after every epoch
// (when opt.out is not empty) and logs to log. Returns the reports per epoch;
// net holds the final float network.
std::vector<epoch_report> train(const options& opt, const std::vector<position_record>& records, std::ostream& log,
                                network& net);

}  // namespace brim_train
