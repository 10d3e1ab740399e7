// Book building tests: a fresh working directory for the run files, builds from
// text or from a file, a whole-book reader that checks the layout, and the
// stored record of the position a line of moves leads to.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/execute.h"
#include "board/hash.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "book/build.h"
#include "interface/main.h"
#include "interface/moveread.h"

namespace book_build_test {

// The whole book as read back, and whether it is laid out as the probe expects.
struct book_contents {
  std::string fault;  // empty: well formed
  std::vector<book_position_t> records;
  int clusters = 0;
  int max_cluster = 0;
};

inline std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Reads every cluster in index order; the clusters must follow the index and
// one another without gaps, each holding records of its own number in strictly
// increasing order, each counted at least once.
inline book_contents read_whole_book(const std::string& path) {
  book_contents c;
  const std::vector<unsigned char> b = file_bytes(path);
  auto fail = [&c](const std::string& why) {
    c.fault = why;
    return c;
  };
  if (b.size() < static_cast<std::size_t>(BOOK_INDEX_BYTES)) return fail("shorter than the index");
  std::size_t next = static_cast<std::size_t>(BOOK_INDEX_BYTES);
  for (int k = 0; k < BOOK_INDEX_ENTRIES; ++k) {
    const auto entry = static_cast<std::int32_t>(le32(b, 4U * static_cast<std::size_t>(k)));
    if (entry == -1) continue;
    if (entry < 0 || static_cast<std::size_t>(entry) != next)
      return fail("cluster " + std::to_string(k) + " misplaced");
    if (next + 4 > b.size()) return fail("count of cluster " + std::to_string(k) + " outside the file");
    const auto n = static_cast<std::int32_t>(le32(b, next));
    if (n <= 0) return fail("cluster " + std::to_string(k) + " counts " + std::to_string(n));
    next += 4;
    if (next + 16U * static_cast<std::size_t>(n) > b.size()) return fail("cluster " + std::to_string(k) + " cut short");
    for (int i = 0; i < n; ++i, next += 16) {
      const book_position_t r = get_book_record(b.data() + next);
      if (book_cluster_of(r.position.part_one) != k) return fail("record of another cluster in " + std::to_string(k));
      if (i > 0 && book_up_compare(c.records.back(), r) >= 0)
        return fail("records out of order in " + std::to_string(k));
      if (r.status.part_two == 0) return fail("record counted 0 times");
      c.records.push_back(r);
    }
    ++c.clusters;
    c.max_cluster = std::max(c.max_cluster, n);
  }
  if (next != b.size()) return fail("bytes after the last cluster");
  return c;
}

// Every test starts from the initial position in an empty working directory,
// since the builder writes its run files there.
class BookBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(reset_engine_state(), 0);
    old_dir_ = std::filesystem::current_path();
    char dir[] = "/tmp/brim-build-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    book_file.reset();
    std::filesystem::current_path(old_dir_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  struct build_result {
    int result;
    std::string out;
  };

  static build_result build_from(std::FILE* in, int max_ply, bool interactive) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int r = book_create(in, interactive, DEFAULT_BOOK_NAME, max_ply);
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return {r, out};
  }
  // Builds book.bin from PGN text.
  static build_result build(const std::string& pgn, int max_ply = DEFAULT_BOOK_MAX_PLY, bool interactive = false) {
    std::FILE* in = std::tmpfile();
    EXPECT_NE(in, nullptr);
    if (in == nullptr) return {-1, ""};
    std::fputs(pgn.c_str(), in);
    std::rewind(in);
    build_result r = build_from(in, max_ply, interactive);
    std::fclose(in);
    return r;
  }
  static build_result build_file(const std::string& path, int max_ply = DEFAULT_BOOK_MAX_PLY) {
    std::FILE* in = std::fopen(path.c_str(), "r");
    EXPECT_NE(in, nullptr) << path;
    if (in == nullptr) return {-1, ""};
    build_result r = build_from(in, max_ply, false);
    std::fclose(in);
    return r;
  }

  // Plays a line of SAN moves ("e4 e5 Nf3") from the initial position in the
  // game record; false when one of them is not legal. parent receives the
  // signature of the position before the last move.
  static bool play_line(const std::string& line, std::uint32_t& parent) {
    if (setup_board(nullptr) != 1 || init_the_game(the_game) != 1) return false;
    parent = brd.move_flags[0].hash.part_one;
    std::istringstream words(line);
    std::string san;
    while (words >> san) {
      move_t m{};
      parent = brd.move_flags[0].hash.part_one;
      if (read_move(san.c_str(), m) != 1 || make_root_move(the_game, m) != 1) return false;
    }
    return true;
  }

  // The book's record of the position the line leads to, or none.
  static std::optional<book_position_t> stored(const std::string& line) {
    std::uint32_t parent = 0;
    const bool played = play_line(line, parent);
    EXPECT_TRUE(played) << line;
    const position_hash_t key = book_key(parent, brd.move_flags[0].hash);
    setup_board(nullptr);
    init_the_game(the_game);
    if (!played || !book_file) return std::nullopt;
    std::array<book_position_t, MAX_CLUSTER_RECORDS> cluster{};
    const int n = read_book_cluster(book_file.get(), bookstat.size, parent, cluster);
    for (int i = 0; i < n; ++i)
      if (cluster[static_cast<std::size_t>(i)].position == key) return cluster[static_cast<std::size_t>(i)];
    return std::nullopt;
  }
  // Times the position arose, 0 when it is not in the book.
  static std::uint32_t count_of(const std::string& line) {
    const std::optional<book_position_t> r = stored(line);
    return r ? r->status.part_two : 0U;
  }
  static std::uint32_t flags_of(const std::string& line) {
    const std::optional<book_position_t> r = stored(line);
    return r ? r->status.part_one : 0xFFFFFFFFU;
  }

  // Names left in the working directory.
  std::vector<std::string> files_left() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path old_dir_;
  std::filesystem::path dir_;
};

}  // namespace book_build_test
