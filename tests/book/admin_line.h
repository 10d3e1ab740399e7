// Drives "book admin" in a test: book_up reads its sub-command from standard
// input, so the line is given to it there.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "book/admin.h"
#include "book/book.h"

namespace book_admin_test {

// What book_up prints for line.
inline std::string admin(const std::string& line) {
  char path[] = "/tmp/brim-admin-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  close(fd);
  EXPECT_NE(std::freopen(path, "r", stdin), nullptr);
  testing::internal::CaptureStdout();
  book_up(DEFAULT_BOOK_NAME);
  const std::string out = testing::internal::GetCapturedStdout();
  std::remove(path);
  return out;
}

}  // namespace book_admin_test
