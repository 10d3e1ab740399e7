// Shared set-up for the board tests: a fresh engine state, positions from FEN text,
// exact snapshots of the board state, and the perft data files.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/hash.h"
#include "board/helpers.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "interface/main.h"

namespace board_test {

inline void init_engine() { ASSERT_EQ(reset_engine_state(), 0); }

// Sets up fen (copied, since set-up cuts the text up); true on success.
inline bool set_position(const std::string& fen) {
  std::vector<char> buf(fen.begin(), fen.end());
  buf.push_back('\0');
  return setup_board(buf.data()) == 1;
}

// Everything make/undo must restore, compared bit for bit (pointers as indices).
struct snapshot_t {
  std::array<long, 128> board;
  std::array<plistentry_t, PLIST_SIZE> plist;
  std::array<int, 4> counters;
  bool operator==(const snapshot_t&) const = default;
};

inline snapshot_t take_snapshot() {
  snapshot_t s{};
  for (int i = 0; i < 128; ++i) {
    const plistentry_t* e = brd.BOARD[static_cast<std::size_t>(i)];
    s.board[static_cast<std::size_t>(i)] = e == nullptr ? -1 : static_cast<long>(plist_index(e));
  }
  s.plist = brd.PList;
  s.counters = {brd.MaxWhitePiece, brd.MaxWhitePawn, brd.MaxBlackPiece, brd.MaxBlackPawn};
  return s;
}

inline std::string board_ok() {
  std::string why;
  return check_board(&why) ? std::string() : why;
}

// The moves from index up to end as coordinate text, e.g. "g1f3 e7e8q".
inline std::string move_text(const move_t& m) {
  static const char files[] = "abcdefgh";
  std::string t;
  const int f = move_from(m), to = move_to(m);
  t += files[f & 7];
  t += static_cast<char>('1' + (f >> 4));
  t += files[to & 7];
  t += static_cast<char>('1' + (to >> 4));
  if (move_promotion(m) != 0) t += PIECE_LETTERS[move_promotion(m)];
  return t;
}

inline std::string list_text(int index, int end) {
  std::string out;
  for (int i = index; i < end; ++i) {
    if (!out.empty()) out += ' ';
    out += move_text(brd.move_array[static_cast<std::size_t>(i)]);
  }
  return out;
}

struct perft_case_t {
  std::string fen;
  std::vector<std::pair<int, std::uint64_t>> counts;  // depth, leaves
};

// FEN lines of a file, skipping comments and blank lines; empty when it is missing.
inline std::vector<std::string> read_fen_file(const std::string& path) {
  std::vector<std::string> fens;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') fens.push_back(line);
  return fens;
}

// Reads "<FEN> ;D1 n ;D2 n ..." lines; empty when the file is missing.
inline std::vector<perft_case_t> read_perft_file(const std::string& path) {
  std::vector<perft_case_t> cases;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto semi = line.find(';');
    if (semi == std::string::npos) continue;
    perft_case_t c;
    c.fen = line.substr(0, semi);
    std::istringstream rest(line.substr(semi));
    std::string tag;
    std::uint64_t n = 0;
    while (rest >> tag >> n) {
      if (tag.size() >= 3 && tag[0] == ';' && tag[1] == 'D') c.counts.emplace_back(std::stoi(tag.substr(2)), n);
    }
    cases.push_back(c);
  }
  return cases;
}

inline std::string shared_perft(const char* name) { return std::string(BRIM_SHARED_DATA) + "/perft/" + name; }

}  // namespace board_test
