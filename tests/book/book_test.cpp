/*
 * Checks the reading side of the opening book: annotation masks, keys and record bytes, cluster
 * reads, opening a file and the status text. Most file tests build an image in memory as an index
 * of offsets followed by a count and 16-byte records, damage it where the case needs it, write it
 * to a temporary directory and hand it to the reader. Results come back partly through the globals
 * bookstat and book_file, which outlive a test, so tests that change the format put it back.
 * Refused files matter as much as good ones: the tests also check what remains of the book that
 * was open before.
 */
#include "book/book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/thread_state.h"

namespace {

// A book file built byte by byte in a temporary directory.
class BookFile {
 public:
  // mkdtemp replaces the X's in place, so the template must be a writable array rather than a
  // string literal. The book itself does not exist until write() is called.
  explicit BookFile(const std::string& name = "book.bin") {
    char dir[] = "/tmp/brim-book-XXXXXX";
    dir_ = mkdtemp(dir);
    path_ = dir_ + "/" + name;
  }
  ~BookFile() {
    // The file has to go first, since rmdir removes only an empty directory. If nothing was
    // written, remove simply fails and the directory still goes.
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  // The object owns its directory: a copy would delete it while the other one still used it.
  BookFile(const BookFile&) = delete;
  BookFile& operator=(const BookFile&) = delete;

  const std::string& path() const { return path_; }
  void write(const std::vector<unsigned char>& bytes) const {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    // A failed ASSERT returns from write() only, and the calling test carries on with its next
    // line. It also needs a void function, which is why cluster() reports a failed opening as -1
    // instead.
    ASSERT_NE(f, nullptr);
    // An empty image skips fwrite, but the "wb" opening has already created the file, so the
    // caller still gets a file of 0 bytes.
    if (!bytes.empty()) {
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
  }
  // Reads the cluster of part_one from the file, whatever its index holds: the
  // reader must cope with files that opening a book would refuse.
  int cluster(std::uint32_t part_one, std::array<book_position_t, MAX_CLUSTER_RECORDS>& out) const {
    book_stream f(std::fopen(path_.c_str(), "rb"));
    if (!f) return -1;
    std::fseek(f.get(), 0, SEEK_END);
    // The size goes through the global because a test reads it there afterwards. It is also the
    // bound given to the reader, so it must be measured on each call.
    bookstat.size = std::ftell(f.get());
    return read_book_cluster(f.get(), bookstat.size, part_one, out);
  }

 private:
  std::string dir_;
  std::string path_;
};

// Stores v at byte at, lowest byte first whatever the host's order, overwriting what is there or
// growing the vector with zeros. For example, 0x20002 becomes 02 00 02 00.
void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// An index with every entry -1 and one cluster k holding records.
std::vector<unsigned char> book_with_cluster(int k, const std::vector<book_position_t>& records,
                                             std::int32_t count_field) {
  // Four 0xFF bytes read as -1, the entry of a cluster without records.
  std::vector<unsigned char> b(static_cast<std::size_t>(BOOK_INDEX_BYTES), 0xFF);
  // The entry is the file offset of the cluster's count, which comes straight after the index: for
  // k = 3, bytes 12 to 15 hold 131072.
  put32(b, static_cast<std::size_t>(4 * k), static_cast<std::uint32_t>(BOOK_INDEX_BYTES));
  // The count is taken from the caller and not from records.size(), so that a test can store one
  // that disagrees with the records present.
  put32(b, static_cast<std::size_t>(BOOK_INDEX_BYTES), static_cast<std::uint32_t>(count_field));
  for (const book_position_t& r : records) {
    unsigned char rec[16];
    put_book_record(rec, r);
    b.insert(b.end(), rec, rec + 16);
  }
  return b;
}

// The cluster number is the top 15 bits of part_one: 0x0006ABCD >> 17 = 3. Both records below
// share it and stand in increasing key order, as a cluster requires.
constexpr std::uint32_t PARENT = 0x0006ABCDU;  // cluster 3
const book_position_t FIRST{{0x0006000AU, 0x11111111U}, {0x20U, 30U}};
const book_position_t SECOND{{0x0006000BU, 0x22222222U}, {0x80U, 10U}};

}  // namespace

TEST(BookMask, CharactersNameTheirBits) {
  // Each character adds its own bit: 0x10 for "!!", 0x2 for "?", 0x4 for "=", 0x800 for "3" and
  // 0x800000 for "f". A doubled mark is taken as one sign, not as the single one twice.
  EXPECT_EQ(book_mask("!!?=3f"), 0x800816);
  EXPECT_EQ(book_mask("??"), BOOK_BLUNDER);
  EXPECT_EQ(book_mask("?"), BOOK_MISTAKE);
  EXPECT_EQ(book_mask("!"), BOOK_GOOD);
  EXPECT_EQ(book_mask("0"), 0x100);
  EXPECT_EQ(book_mask("9"), 0x20000);
  // Letters ignore case, so both of these set the same bit.
  EXPECT_EQ(book_mask("aA"), 0x40000);
  EXPECT_EQ(book_mask("F"), BOOK_PLAYER_MARK);
  EXPECT_EQ(book_mask("*"), -1);
  EXPECT_EQ(book_mask(""), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(book_mask("!x"), BOOK_GOOD);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unknown book mask character -x- ignored.\n");
}

TEST(BookFormat, KeysClustersOrderAndLittleEndianRecords) {
  EXPECT_EQ(book_cluster_of(0xFFFFFFFFU), 32767);
  EXPECT_EQ(book_cluster_of(0x0001FFFFU), 0);
  // The upper half, 0x1234, comes from the parent's signature, and the lower half, 0xDEF0, from
  // the child's; part_two is the child's unchanged. That lets a single cluster read find all the
  // successors of a position.
  const position_hash_t key = book_key(0x12345678U, {0x9ABCDEF0U, 0x0BADF00DU});
  EXPECT_EQ(key.part_one, 0x1234DEF0U);
  EXPECT_EQ(key.part_two, 0x0BADF00DU);
  // Every child's key stays in its parent's cluster.
  EXPECT_EQ(book_cluster_of(key.part_one), book_cluster_of(0x12345678U));

  // Unsigned order: a high bit sorts last.
  const book_position_t low{{0x7FFFFFFFU, 5U}, {}};
  // Compared as signed numbers, 0x80000000 would sort before 0x7FFFFFFF. The last two keys tie on
  // part_one, so part_two decides, and there 0xFFFFFFFF must not count as -1.
  const book_position_t high{{0x80000000U, 0U}, {}};
  const book_position_t high2{{0x80000000U, 0xFFFFFFFFU}, {}};
  EXPECT_EQ(book_up_compare(low, high), -1);
  EXPECT_EQ(book_up_compare(high, low), 1);
  EXPECT_EQ(book_up_compare(high, high2), -1);
  EXPECT_EQ(book_up_compare(high2, high2), 0);

  unsigned char bytes[16];
  // The values are chosen so that byte i of the record holds i + 1, which pins both the order of
  // the four words and the order of bytes within each.
  put_book_record(bytes, {{0x04030201U, 0x08070605U}, {0x0C0B0A09U, 0x100F0E0DU}});
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], i + 1) << i;
  const book_position_t back = get_book_record(bytes);
  EXPECT_EQ(back.position.part_one, 0x04030201U);
  EXPECT_EQ(back.status.part_two, 0x100F0E0DU);
}

TEST(BookFormat, ClusterIsReadFromItsIndexEntry) {
  BookFile book;
  book.write(book_with_cluster(3, {FIRST, SECOND}, 2));
  std::array<book_position_t, MAX_CLUSTER_RECORDS> out{};
  ASSERT_EQ(book.cluster(PARENT, out), 2);
  EXPECT_EQ(out[0].position, FIRST.position);
  EXPECT_EQ(out[1].status, SECOND.status);
  EXPECT_EQ(bookstat.size, BOOK_INDEX_BYTES + 4 + 32);
  EXPECT_EQ(book.cluster(0x00080000U, out), 0);  // cluster 4 has entry -1
}

// A damaged or foreign file gives no records, or only the whole ones inside it.
TEST(BookFormat, DamagedFilesNeverReadOutsideThemselves) {
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    int records;
  };
  // Only the index entry of cluster 3, at byte 12, is replaced. The count and records stay intact
  // behind it, so any record returned would mean that a bad offset had been followed.
  auto with_entry = [](std::uint32_t entry) {
    std::vector<unsigned char> b = book_with_cluster(3, {FIRST, SECOND}, 2);
    put32(b, 12, entry);
    return b;
  };
  std::vector<unsigned char> truncated = book_with_cluster(3, {FIRST, SECOND}, 2);
  // The second record keeps 11 of its 16 bytes, so only the first is whole.
  truncated.resize(truncated.size() - 5);
  std::vector<unsigned char> short_index(1000, 0);
  // Each case spoils one thing. Offset 0x20002 lies inside the file but is no multiple of 4, and
  // 0xFFFFFFFE is -2, negative without being the -1 of an empty cluster. A count of 100000 yields
  // just the 2 records present, and 700 real records stop at the size of the output array.
  const Case cases[] = {
      {"empty file", {}, 0},
      {"index cut short", short_index, 0},
      {"entry 0 points into the index", with_entry(0), 0},
      {"entry inside the index", with_entry(0x100), 0},
      {"entry past the end", with_entry(0x7FFFFFF0U), 0},
      {"entry not on a word boundary", with_entry(0x20002), 0},
      {"negative entry", with_entry(0xFFFFFFFEU), 0},
      {"count 0", book_with_cluster(3, {FIRST, SECOND}, 0), 0},
      {"negative count", book_with_cluster(3, {FIRST, SECOND}, -5), 0},
      {"count beyond the file", book_with_cluster(3, {FIRST, SECOND}, 100000), 2},
      {"last record cut off", truncated, 1},
      {"more than a probe reads", book_with_cluster(3, std::vector<book_position_t>(700, FIRST), 700),
       MAX_CLUSTER_RECORDS},
  };
  for (const Case& c : cases) {
    BookFile book;
    book.write(c.bytes);
    std::array<book_position_t, MAX_CLUSTER_RECORDS> out{};
    EXPECT_EQ(book.cluster(PARENT, out), c.records) << c.what;
  }
}

TEST(BookOpen, MissingFileIsReportedAndLongNamesAreCut) {
  book_stream f;
  testing::internal::CaptureStderr();
  EXPECT_EQ(book_open("/nonexistent/book.bin", f), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open (rb) book file: /nonexistent/book.bin\n");
  EXPECT_FALSE(f);

  BookFile book(std::string(150, 'b') + ".bin");
  book.write(book_with_cluster(3, {FIRST}, 1));
  // Guards the test itself: if the name buffer grew beyond this path, nothing would be cut and the
  // check below would prove nothing.
  ASSERT_GT(book.path().size(), sizeof bookstat.name);
  EXPECT_EQ(book_open(book.path().c_str(), f), 1);
  EXPECT_TRUE(f);
  EXPECT_EQ(std::string(bookstat.name), book.path().substr(0, sizeof bookstat.name - 1));
}

TEST(BookStatus, OffOrWhatIsOpen) {
  reset_gameoptions();
  brd.gameopt.options &= ~OPT_BOOK;
  testing::internal::CaptureStdout();
  EXPECT_EQ(book_status(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tbook is off.\n");

  brd.gameopt.options |= OPT_BOOK;
  // An empty temporary file is enough here, because the status text is made from bookstat and the
  // stream only has to be open.
  book_file.reset(std::tmpfile());
  ASSERT_TRUE(book_file);
  std::snprintf(bookstat.name, sizeof bookstat.name, "book.bin");
  // 131072 bytes of index, one 4-byte count and ten records make the 131236 expected below.
  bookstat.size = BOOK_INDEX_BYTES + 4 + 16 * 10;
  bookstat.format = BOOK_FORMAT_OWN;
  std::snprintf(bookstat.book_buf, sizeof bookstat.book_buf, "\t3 games, 1 different moves.\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(book_status(), OPT_BOOK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\tUsing: book.bin, size 131236 (about 10 positions)\n\t3 games, 1 different moves.\n\n");

  // A Polyglot book counts entries, not positions.
  bookstat.format = BOOK_FORMAT_POLYGLOT;
  bookstat.size = 16 * 25;
  std::snprintf(bookstat.book_buf, sizeof bookstat.book_buf, "\tweight 7, 2 different moves.\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(book_status(), OPT_BOOK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\tUsing: book.bin, size 400 (25 Polyglot entries)\n\tweight 7, 2 different moves.\n\n");
  bookstat.format = BOOK_FORMAT_OWN;

  // On, but the file was closed ("book admin" "off"): the old name is no book.
  book_file.reset();
  testing::internal::CaptureStdout();
  EXPECT_EQ(book_status(), OPT_BOOK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tbook is on, but no book file is open.\n");
}

// A FIFO would block the opening until something wrote to it, and a directory
// "opens" with a nonsense size: neither is a book, and the open book is gone
// as for a missing file.
TEST(BookOpen, OnlyRegularFilesAreBooks) {
  char dir[] = "/tmp/brim-book-odd-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/pipe";
  const std::string sub = std::string(dir) + "/sub";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  for (const std::string& name : {fifo, sub}) {
    SCOPED_TRACE(name);
    // Starts with an open stream and a marker size, to show that this refusal closes the stream
    // yet leaves bookstat.size untouched.
    book_stream f(std::tmpfile());
    bookstat.size = 4711;
    alarm(20);  // a blocked opening ends the test instead of hanging it
    testing::internal::CaptureStderr();
    EXPECT_EQ(book_open(name.c_str(), f), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to open (rb) book file: " + name + ": not a regular file\n");
    // Cancels the pending alarm, which would otherwise end the process during a later test.
    alarm(0);
    EXPECT_FALSE(f);
    EXPECT_EQ(bookstat.size, 4711);
  }
  std::remove(fifo.c_str());
  rmdir(sub.c_str());
  rmdir(dir);
}

// Our format is known by its index (which names a position, unless the file is
// the empty build's index alone), a Polyglot book by whole entries in key
// order; anything else is refused and leaves the open book as it was.
TEST(BookOpen, RecognisesTheFormatOrRefusesTheFile) {
  std::vector<unsigned char> polyglot;
  for (std::uint64_t k = 1; k <= 40; ++k) {
    unsigned char e[16] = {};
    // Polyglot keys are stored highest byte first. The key grows with k, so the 40 entries are in
    // order: k = 1 gives 00 00 00 01 01 01 01 01.
    for (int i = 0; i < 8; ++i) e[i] = static_cast<unsigned char>((k * 0x0101010101ULL) >> (56 - 8 * i));
    e[9] = 1;
    polyglot.insert(polyglot.end(), e, e + 16);
  }
  std::vector<unsigned char> unsorted = polyglot;
  // Exchanges the first and third entries, so the keys run 3, 2, 1, 4 while the size stays a whole
  // number of entries.
  std::swap_ranges(unsorted.begin(), unsorted.begin() + 16, unsorted.begin() + 32);
  std::vector<unsigned char> truncated = book_with_cluster(3, {FIRST, SECOND}, 2);
  // Takes the second record and 4 bytes of the first, leaving no whole record. The file still
  // counts as our format, since the index decides that.
  truncated.resize(truncated.size() - 20);
  std::vector<unsigned char> backwards = book_with_cluster(3, {FIRST, SECOND}, 2);
  // Cluster 7's entry receives 131072, the very offset cluster 3 has, so the offsets do not rise
  // from one cluster to the next.
  put32(backwards, 4 * 7, static_cast<std::uint32_t>(BOOK_INDEX_BYTES - 4 + 4));  // before cluster 3's
  std::vector<unsigned char> inside_index = book_with_cluster(3, {FIRST}, 1);
  put32(inside_index, 4 * 9, 0x100);
  std::vector<unsigned char> empty_index_and_more(static_cast<std::size_t>(BOOK_INDEX_BYTES), 0xFF);
  // Room for a count and one record, which no index entry points to.
  empty_index_and_more.resize(empty_index_and_more.size() + 4 + 16, 0);
  std::string text;
  while (text.size() < 200000) text += "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 {the Spanish game, as every book has it}\n";
  text.resize(200000);  // a multiple of 16 bytes, as a Polyglot book's size is
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    int format;
  };
  // Format -1 means refused. Several of the refused files, such as the text, the repeated byte and
  // the 300000-byte fills, are whole multiples of 16 bytes, so their size alone cannot rule out a
  // Polyglot book; their contents have to.
  const Case cases[] = {
      {"our book", book_with_cluster(3, {FIRST, SECOND}, 2), BOOK_FORMAT_OWN},
      {"our empty book", std::vector<unsigned char>(static_cast<std::size_t>(BOOK_INDEX_BYTES), 0xFF), BOOK_FORMAT_OWN},
      {"our book cut off at the end", truncated, BOOK_FORMAT_OWN},
      {"a Polyglot book", polyglot, BOOK_FORMAT_POLYGLOT},
      {"entries out of order", unsorted, -1},
      {"a Polyglot book cut in an entry", std::vector<unsigned char>(polyglot.begin(), polyglot.end() - 3), -1},
      {"clusters out of order", backwards, -1},
      {"an index entry inside the index", inside_index, -1},
      {"text", std::vector<unsigned char>(text.begin(), text.end()), -1},
      {"one byte repeated", std::vector<unsigned char>(4096, 'x'), -1},
      {"empty", {}, -1},
      // An index that names no position, with or without bytes after it, is
      // no book; only the index alone of -1 entries is (the empty build).
      {"zeros", std::vector<unsigned char>(300000, 0), -1},
      {"0xFF bytes", std::vector<unsigned char>(300000, 0xFF), -1},
      {"an index of zeros alone", std::vector<unsigned char>(static_cast<std::size_t>(BOOK_INDEX_BYTES), 0), -1},
      {"an empty index with bytes after it", empty_index_and_more, -1},
  };
  for (const Case& c : cases) {
    BookFile book;
    book.write(c.bytes);
    book_stream probe(std::fopen(book.path().c_str(), "rb"));
    ASSERT_TRUE(probe);
    EXPECT_EQ(book_format_of(probe.get(), static_cast<std::int64_t>(c.bytes.size())), c.format) << c.what;

    // Opening it: a refusal keeps the book that was open, and what is known of it.
    BookFile earlier;
    earlier.write(book_with_cluster(3, {FIRST}, 1));
    book_stream f;
    ASSERT_EQ(book_open(earlier.path().c_str(), f), BOOK_OPENED);
    std::FILE* const before = f.get();
    testing::internal::CaptureStderr();
    const int opened = book_open(book.path().c_str(), f);
    const std::string err = testing::internal::GetCapturedStderr();
    // Unlike a missing file or a FIFO, a regular file of the wrong format must leave the stream,
    // name, size and format of the earlier book in place.
    if (c.format < 0) {
      EXPECT_EQ(opened, BOOK_NOT_A_BOOK) << c.what;
      EXPECT_EQ(err, "Not an opening book: " + book.path() + " (neither this engine's book nor a Polyglot book)\n");
      EXPECT_EQ(f.get(), before) << c.what;
      EXPECT_EQ(std::string(bookstat.name), earlier.path()) << c.what;
      EXPECT_EQ(bookstat.size, BOOK_INDEX_BYTES + 4 + 16) << c.what;
      EXPECT_EQ(bookstat.format, BOOK_FORMAT_OWN) << c.what;
    } else {
      EXPECT_EQ(opened, BOOK_OPENED) << c.what;
      EXPECT_EQ(bookstat.format, c.format) << c.what;
      EXPECT_EQ(bookstat.size, static_cast<std::int64_t>(c.bytes.size())) << c.what;
    }
  }
  bookstat.format = BOOK_FORMAT_OWN;
}
