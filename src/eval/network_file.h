// The layout of a network file, shared by the engine that reads it and the
// trainer that writes it. Little-endian throughout.
//
// Header, 32 bytes:
//   bytes 0..7   magic "BRIMNET\0"
//   bytes 8..11  format version, uint32 (NETWORK_FORMAT_VERSION)
//   bytes 12..15 inputs per perspective, uint32 (768)
//   bytes 16..19 hidden units H, uint32: a multiple of 16, 16..1024
//   bytes 20..23 QA, uint32 (255): the first layer's scale and clip
//   bytes 24..27 QB, uint32 (64): the output layer's scale
//   bytes 28..31 SCALE, uint32 (400): centipawns per unit of output
// Body:
//   int16 feature weights [768][H] (feature-major), int16 feature biases [H],
//   int16 output weights [2][H] (the side to move's half first), int32 output
//   bias. Nothing follows.
//
// Feature of a man of colour pc (0 White, 1 Black) and kind k (0 pawn,
// 1 knight, 2 bishop, 3 rook, 4 queen, 5 king) on square s (a1 = 0 .. h8 = 63),
// seen from perspective p: (pc == p ? 0 : 384) + k * 64 + (p == White ? s : s ^ 56).
//
// Value for the side to move, us, and its opponent, them:
//   acc_p[j] = bias[j] + sum of the weights of p's active features (int16)
//   v = clamp(acc, 0, QA);  sum = sum_j v_us[j]^2 w[j] + v_them[j]^2 w[H + j]
//   summed in int32 that wraps (the vector code wraps the same way),
//   eval = (sum / QA + out_bias) * SCALE / (QA * QB) in int64, each division
//   truncating.
// The trainer keeps |feature weight| * QA and |output weight| * QB within
// int16 and |v * w| within int16, so the sums do not wrap in practice.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char NETWORK_MAGIC[8] = {'B', 'R', 'I', 'M', 'N', 'E', 'T', '\0'};
inline constexpr std::uint32_t NETWORK_FORMAT_VERSION = 1;
inline constexpr std::uint32_t NETWORK_INPUTS = 768;
inline constexpr std::uint32_t NETWORK_QA = 255;
inline constexpr std::uint32_t NETWORK_QB = 64;
inline constexpr std::uint32_t NETWORK_SCALE = 400;
inline constexpr std::uint32_t NETWORK_MIN_HIDDEN = 16;
inline constexpr std::uint32_t NETWORK_MAX_HIDDEN = 1024;
inline constexpr std::size_t NETWORK_HEADER_SIZE = 32;

// Bytes of a whole file with h hidden units.
constexpr std::size_t network_file_size(std::uint32_t h) {
  return NETWORK_HEADER_SIZE + 2 * (std::size_t{NETWORK_INPUTS} * h + h + 2 * std::size_t{h}) + 4;
}

constexpr std::uint32_t network_feature(unsigned perspective, unsigned colour, unsigned kind, unsigned square) {
  return (colour == perspective ? 0u : 384u) + kind * 64u + (perspective == 0 ? square : square ^ 56u);
}
