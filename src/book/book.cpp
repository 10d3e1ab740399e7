#include "book/book.h"

#include <cerrno>
#include <cstring>

#include "board/data.h"
#include "log/logger.h"

std::int32_t book_accept_mask = -228;
std::int32_t book_reject_mask = 3;
std::int32_t book_random = 5;
std::int32_t book_lower_bound = 1;
std::int32_t book_absolute_lower_bound = 1;
float book_min_percent_played = 0.005F;
std::int32_t show_book = 1;
bookstat_tag bookstat{{}, {}, -1};
book_stream book_file;

namespace {

void put_u32(unsigned char* out, std::uint32_t v) {
  out[0] = static_cast<unsigned char>(v);
  out[1] = static_cast<unsigned char>(v >> 8);
  out[2] = static_cast<unsigned char>(v >> 16);
  out[3] = static_cast<unsigned char>(v >> 24);
}

std::uint32_t get_u32(const unsigned char* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

// A signed little-endian word at offset, or false when it cannot be read.
bool read_i32_at(std::FILE* f, std::int64_t offset, std::int32_t& value) {
  unsigned char b[4];
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(b, 1, 4, f) != 4) return false;
  value = static_cast<std::int32_t>(get_u32(b));
  return true;
}

}  // namespace

void reset_book_settings() {
  book_accept_mask = -228;
  book_reject_mask = 3;
  book_random = 5;
  book_lower_bound = 1;
  book_absolute_lower_bound = 1;
  book_min_percent_played = 0.005F;
  show_book = 1;
}

std::int32_t book_mask(const char* flags) {
  std::uint32_t mask = 0;
  for (const char* p = flags; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '*') {
      mask = 0xFFFFFFFFU;
    } else if (c == '?') {
      if (p[1] == '?') {
        mask |= BOOK_BLUNDER;
        ++p;
      } else {
        mask |= BOOK_MISTAKE;
      }
    } else if (c == '=') {
      mask |= BOOK_EQUAL;
    } else if (c == '!') {
      if (p[1] == '!') {
        mask |= BOOK_EXCELLENT;
        ++p;
      } else {
        mask |= BOOK_GOOD;
      }
    } else if (c >= '0' && c <= '9') {
      mask |= 1U << (c - '0' + 8);
    } else if (c >= 'a' && c <= 'f') {
      mask |= 1U << (c - 'a' + 18);
    } else if (c >= 'A' && c <= 'F') {
      mask |= 1U << (c - 'A' + 18);
    } else {
      std::printf("unknown book mask character -%c- ignored.\n", c);
    }
  }
  return static_cast<std::int32_t>(mask);
}

int book_open(const char* book_name, book_stream& f) {
  f.reset(std::fopen(book_name, "rb"));
  if (!f) {
    err_msg("Unable to open (%s) book file: %s", "rb", book_name);
    return 0;
  }
  if (std::fseek(f.get(), 0, SEEK_END) != 0) {
    err_ret("ftell");
    f.reset();
    return 0;
  }
  const long size = std::ftell(f.get());
  if (size == -1) {
    err_ret("ftell");
    f.reset();
    return 0;
  }
  bookstat.size = size;
  std::rewind(f.get());
  std::snprintf(bookstat.name, sizeof bookstat.name, "%s", book_name);
  return 1;
}

int book_status() {
  if ((gameopt.options & OPT_BOOK) == 0) {
    std::printf("\tbook is off.\n");
    return 0;
  }
  std::printf("\tUsing: %s, size %ld (about %ld positions)\n", bookstat.name, static_cast<long>(bookstat.size),
              static_cast<long>((bookstat.size - BOOK_INDEX_BYTES) / BOOK_RECORD_BYTES));
  std::printf("%s\n", bookstat.book_buf);
  return gameopt.options & OPT_BOOK;
}

int book_up_compare(const book_position_t& pos1, const book_position_t& pos2) {
  if (pos1.position.part_one != pos2.position.part_one) return pos1.position.part_one < pos2.position.part_one ? -1 : 1;
  if (pos1.position.part_two != pos2.position.part_two) return pos1.position.part_two < pos2.position.part_two ? -1 : 1;
  return 0;
}

void put_book_record(unsigned char* out, const book_position_t& r) {
  put_u32(out, r.position.part_one);
  put_u32(out + 4, r.position.part_two);
  put_u32(out + 8, r.status.part_one);
  put_u32(out + 12, r.status.part_two);
}

book_position_t get_book_record(const unsigned char* in) {
  return {{get_u32(in), get_u32(in + 4)}, {get_u32(in + 8), get_u32(in + 12)}};
}

int read_book_cluster(std::FILE* f, std::int64_t file_size, std::uint32_t part_one,
                      std::array<book_position_t, MAX_CLUSTER_RECORDS>& out) {
  if (f == nullptr || file_size < BOOK_INDEX_BYTES + 4) return 0;
  std::int32_t offset = 0;
  if (!read_i32_at(f, 4LL * book_cluster_of(part_one), offset)) return 0;
  // A cluster starts after the index, on a word boundary, with room for its count.
  if (offset < BOOK_INDEX_BYTES || (offset - BOOK_INDEX_BYTES) % 4 != 0 || offset > file_size - 4) return 0;
  std::int32_t count = 0;
  if (!read_i32_at(f, offset, count) || count <= 0) return 0;
  std::int64_t n = count;
  const std::int64_t whole = (file_size - offset - 4) / BOOK_RECORD_BYTES;
  if (n > whole) n = whole;
  if (n > MAX_CLUSTER_RECORDS) n = MAX_CLUSTER_RECORDS;
  std::array<unsigned char, MAX_CLUSTER_RECORDS * BOOK_RECORD_BYTES> bytes{};
  const std::size_t got = std::fread(bytes.data(), BOOK_RECORD_BYTES, static_cast<std::size_t>(n), f);
  for (std::size_t i = 0; i < got; ++i) out[i] = get_book_record(bytes.data() + i * BOOK_RECORD_BYTES);
  return static_cast<int>(got);
}
