// Shared set-up for the search tests: a fresh engine state, a position, and
// standard input replaced by an empty pipe so that polling finds nothing waiting.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/execute.h"
#include "board/hash.h"
#include "board/init.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "interface/main.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/thread_state.h"
#include "search/transref.h"
#include "suites/test.h"

class SearchTest : public ::testing::Test {
 protected:
  static constexpr int TT_BITS = 16;

  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    saved_stdin_ = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    pipe_writer_ = fds[1];  // kept open: the pipe is empty, not at its end
    std::clearerr(stdin);   // an end that an earlier reader of stdin met is not this pipe's

    ASSERT_EQ(reset_engine_state(TT_BITS), 0);
    brd.gameopt.options &= ~OPT_POST;
  }

  void TearDown() override {
    srch->global_search_state = IDLING;
    dup2(saved_stdin_, 0);
    close(saved_stdin_);
    close(pipe_writer_);
  }

  // Sets up an EPD/FEN text; the clock gets a budget that a test never reaches.
  static void setup(const std::string& epd) {
    std::vector<char> buf(epd.begin(), epd.end());
    buf.push_back('\0');
    ASSERT_EQ(setup_board(buf.data()), 1) << epd;
    srch->game_time.time_per_move = 1000000;
  }

  static int nodes() { return brd.gamestat.search_nps + brd.gamestat.quies_nps; }

  // True when m is a legal move of the side to move at the root.
  static bool legal_at_root(const move_t& m) {
    if (m.from_to == 0) return false;
    const int end = generate_moves(brd.turn, 0);
    bool found = false;
    for (int i = 0; i < end && !found; ++i) {
      const move_t& c = brd.move_array[static_cast<std::size_t>(i)];
      if (c.from_to != m.from_to) continue;
      if (make_move(c, 0) != 0) found = true;
      undo_move(c, 0);
    }
    clear_move_list(0, end);
    return found;
  }

 public:
  // Nodes (full-width plus quiescence) of the first benchmark positions, each
  // searched to depth from where the previous one left the tables: the pinned
  // counts of the searches.
  static long long benchmark_nodes(int depth, std::size_t positions) {
    long long total = 0;
    for (std::size_t k = 0; k < positions && epdset[k] != nullptr; ++k) {
      std::array<char, 512> buf{};
      std::snprintf(buf.data(), buf.size(), "%s", epdset[k]);
      EXPECT_EQ(setup_board(buf.data()), 1);
      srch->game_time.time_per_move = 1000000;
      timestamp();
      iterate(depth, SEARCHING);
      srch->global_search_state = IDLING;
      EXPECT_EQ(iterate_stats.max_depth_reached, 1) << k;
      total += static_cast<long long>(brd.gamestat.search_nps) + brd.gamestat.quies_nps;
    }
    return total;
  }

 protected:
  // The markers and depths of the search lines in text, in order ("3." ...).
  static std::vector<std::string> markers(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(pos, end - pos);
      // Console search lines start with "%2d" and the marker.
      if (line.size() >= 3 && (line[0] == ' ' || std::isdigit(static_cast<unsigned char>(line[0]))) &&
          std::isdigit(static_cast<unsigned char>(line[1])) && std::strchr("&.+-i", line[2]) != nullptr)
        out.push_back(std::to_string(std::atoi(line.substr(0, 2).c_str())) + line[2]);
      pos = end + 1;
    }
    return out;
  }

  // Queues a line on the engine's standard input.
  void type(const std::string& line) const {
    const std::string text = line + "\n";
    ASSERT_EQ(write(pipe_writer_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

 private:
  int saved_stdin_ = -1;
  int pipe_writer_ = -1;
};
