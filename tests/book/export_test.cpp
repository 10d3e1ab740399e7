// Writing a book of this engine's format as a Polyglot book: the moves and
// weights of every position against the probe's own candidates, transpositions,
// scaled counts, long lines, the game in progress and the failures.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <regex>
#include <set>

#include "admin_line.h"
#include "board/attacks.h"
#include "board/movegen.h"
#include "board/repeat.h"
#include "board/thread_state.h"
#include "book/admin.h"
#include "book/export.h"
#include "book/polyglot.h"
#include "build_fixture.h"
#include "interface/chessio.h"

using book_build_test::BookBuildTest;
using book_build_test::file_bytes;

namespace {

const std::string SMALL_PGN = std::string(BRIM_FIXTURES) + "/book_small.pgn";
const std::string TRANSPOSED_PGN = std::string(BRIM_FIXTURES) + "/book_transposed.pgn";

// Moves by their text, as the probe lists them, and their counts or weights.
using move_counts = std::map<std::string, std::int64_t>;

// The games of a PGN file as lists of move words: tags, move numbers, results
// and annotations left out.
std::vector<std::vector<std::string>> games_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> games;
  std::vector<std::string> moves;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      if (!moves.empty()) games.push_back(moves);
      moves.clear();
      continue;
    }
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
      if (std::isdigit(static_cast<unsigned char>(w[0])) || w == "*") continue;
      w.erase(std::remove_if(w.begin(), w.end(), [](char c) { return c == '!' || c == '?'; }), w.end());
      moves.push_back(w);
    }
  }
  if (!moves.empty()) games.push_back(moves);
  return games;
}

// What the probe itself lists for the position of the game: each candidate's
// text and count ("%3d%% %d move... {played N times}").
move_counts probe_candidates() {
  // As in a game that has stayed in the book so far.
  the_game->last_in_book = the_game->current_move;
  testing::internal::CaptureStdout();
  book();
  const std::string out = testing::internal::GetCapturedStdout();
  clear_pv();
  move_counts c;
  static const std::regex line(R"(^ *\d+% -?\d+ (\S+).*\{played (-?\d+) times\})");
  std::istringstream lines(out);
  std::string l;
  while (std::getline(lines, l)) {
    std::smatch m;
    if (std::regex_search(l, m, line)) c[m[1].str()] = std::stoll(m[2].str());
  }
  return c;
}

// The legal move of the current position (ply 0) a Polyglot move code names, as text.
std::string move_text_of(std::uint16_t code) {
  const int end = generate_moves(brd.turn, 0);
  std::string text;
  for (int i = 0; i < end && text.empty(); ++i) {
    const move_t m = brd.move_array[static_cast<std::size_t>(i)];
    if (make_move(m, 0) != 0 && polyglot_move_is(code, m)) {
      char buf[MOVE_TEXT_SIZE] = "";
      sprint_move(buf, m);
      text = buf;
      text.erase(text.find_last_not_of(' ') + 1);
    }
    undo_move(m, 0);
  }
  clear_move_list(0, end);
  return text.empty() ? "?" + std::to_string(code) : text;
}

// The entries of the Polyglot book for the current position, by move text;
// a move written twice shows as a count of -1.
move_counts polyglot_moves(std::FILE* f, std::int64_t size) {
  std::array<polyglot_entry, POLYGLOT_MAX_ENTRIES> entries{};
  const int n = read_polyglot_entries(f, size, polyglot_key(0, brd.turn), entries);
  move_counts c;
  for (int i = 0; i < n; ++i) {
    const polyglot_entry& e = entries[static_cast<std::size_t>(i)];
    EXPECT_EQ(e.learn, 0U);
    const std::string text = move_text_of(e.move);
    c[text] = c.count(text) != 0 ? -1 : e.weight;
  }
  return c;
}

std::int64_t size_of(const std::string& path) { return static_cast<std::int64_t>(file_bytes(path).size()); }

struct polyglot_file {
  book_stream f;
  std::int64_t size = 0;
  explicit polyglot_file(const std::string& path) : f(std::fopen(path.c_str(), "rb")), size(size_of(path)) {}
};

// The game of SAN words from the initial position in the game record.
bool play(const std::vector<std::string>& moves, std::size_t count) {
  if (setup_board(nullptr) != 1 || init_the_game(the_game) != 1) return false;
  for (std::size_t i = 0; i < count; ++i) {
    move_t m{};
    if (read_move(moves[i].c_str(), m) != 1 || make_root_move(the_game, m) != 1) return false;
  }
  return true;
}

// Every position of the games, with the probe's candidates there, checked
// against the Polyglot book: a position is one to Polyglot whatever e.p.
// square no pawn can use it has, so the candidates of all the positions of
// one Polyglot key add up. Also no entry the games do not account for.
void expect_book_matches_probe(const std::string& pgn, const std::string& out, const polyglot_export_stats& stats) {
  struct position {
    std::set<std::uint64_t> signatures;  // the engine's positions seen with this key
    move_counts expected;
  };
  std::map<std::uint64_t, position> positions;
  for (const std::vector<std::string>& game : games_of(pgn)) {
    for (std::size_t k = 0; k <= game.size(); ++k) {
      ASSERT_TRUE(play(game, k)) << game[k - 1];
      position& p = positions[polyglot_key(0, brd.turn)];
      const position_hash_t& h = brd.move_flags[0].hash;
      if (!p.signatures.insert(static_cast<std::uint64_t>(h.part_one) << 32 | h.part_two).second) continue;
      for (const auto& [move, count] : probe_candidates()) p.expected[move] += count;
    }
  }
  polyglot_file book(out);
  ASSERT_TRUE(book.f);
  std::int64_t entries = 0;
  std::int64_t with_moves = 0;
  for (const std::vector<std::string>& game : games_of(pgn)) {
    for (std::size_t k = 0; k <= game.size(); ++k) {
      ASSERT_TRUE(play(game, k));
      EXPECT_EQ(polyglot_moves(book.f.get(), book.size), positions[polyglot_key(0, brd.turn)].expected)
          << "after " << k << " moves of the game starting " << game[0] << " " << game[1];
    }
  }
  for (const auto& [key, p] : positions) {
    entries += static_cast<std::int64_t>(p.expected.size());
    with_moves += p.expected.empty() ? 0 : 1;
  }
  EXPECT_EQ(book.size, entries * POLYGLOT_ENTRY_BYTES);
  EXPECT_EQ(stats.entries, entries);
  EXPECT_EQ(stats.positions, with_moves);
}

class PolyglotExportTest : public BookBuildTest {
 protected:
  // Files of the writer's making beside the ones asked for.
  int work_files_left() const {
    int n = 0;
    for (const std::string& name : files_left()) n += name.rfind("old.pg.", 0) == 0 || name.rfind("out.dir.", 0) == 0;
    return n;
  }
  // Exports the open book to name; the entries written.
  static std::vector<polyglot_entry> export_open_book(const std::string& name, polyglot_export_stats& stats) {
    std::vector<polyglot_entry> entries = native_book_entries(book_file.get(), bookstat.size, stats);
    EXPECT_TRUE(write_polyglot_book(name.c_str(), entries));
    return entries;
  }
};

// The key of the position after san from the position on the board (ply 0).
position_hash_t child_key(const char* san) {
  move_t m{};
  EXPECT_EQ(read_move(san, m), 1) << san;
  const std::uint32_t parent = brd.move_flags[0].hash.part_one;
  EXPECT_EQ(make_move(m, 0), 1);
  const position_hash_t key = book_key(parent, brd.move_flags[1].hash);
  undo_move(m, 0);
  return key;
}

// A book of this engine's format holding exactly the records given.
void write_native_book(const std::string& path, std::vector<book_position_t> records) {
  std::sort(records.begin(), records.end(),
            [](const book_position_t& a, const book_position_t& b) { return book_up_compare(a, b) < 0; });
  std::vector<unsigned char> out(static_cast<std::size_t>(BOOK_INDEX_BYTES), 0xFF);
  for (std::size_t i = 0; i < records.size();) {
    const int cluster = book_cluster_of(records[i].position.part_one);
    std::size_t j = i;
    while (j < records.size() && book_cluster_of(records[j].position.part_one) == cluster) ++j;
    put_u32(out.data() + 4 * cluster, static_cast<std::uint32_t>(out.size()));
    out.resize(out.size() + 4 + 16 * (j - i));
    unsigned char* at = out.data() + out.size() - 16 * (j - i) - 4;
    put_u32(at, static_cast<std::uint32_t>(j - i));
    for (std::size_t k = i; k < j; ++k) put_book_record(at + 4 + 16 * (k - i), records[k]);
    i = j;
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// Everything of the engine a game in progress consists of, to compare.
struct game_picture {
  std::array<plistentry_t*, 128> board;
  std::array<plistentry_t, PLIST_SIZE> plist;
  std::array<int, 4> counters;
  std::vector<std::string> flags;  // the per-ply records, field by field
  std::array<move_t, MOVE_ARRAY_SIZE> moves;
  unsigned side, ply, computer;
  unsigned current_move;
  std::vector<std::int32_t> history;
  std::array<position_hash_t, REPETITION_LIST_SIZE> rep_w, rep_b;
  std::ptrdiff_t head_w, head_b;

  static game_picture take() {
    game_picture p{};
    p.board = brd.BOARD;
    p.plist = brd.PList;
    p.counters = {brd.MaxWhitePiece, brd.MaxWhitePawn, brd.MaxBlackPiece, brd.MaxBlackPawn};
    for (const move_flag_t& f : brd.move_flags) {
      std::ostringstream s;
      s << f.castling_flags << ' ' << f.w_material << ' ' << f.b_material << ' ' << f.reverse_cnt << ' '
        << f.hash.part_one << ' ' << f.hash.part_two << ' ' << f.phash.part_one << ' ' << f.phash.part_two << ' '
        << f.just_deleted_entry << ' ' << f.last_promoted << ' ' << f.extension_count << ' ' << int{f.white_king_square}
        << ' ' << int{f.black_king_square} << ' ' << int{f.e_p_square};
      p.flags.push_back(s.str());
    }
    p.moves = brd.move_array;
    p.side = brd.turn;
    p.ply = brd.current_ply;
    p.computer = computer_color;
    p.current_move = the_game->current_move;
    for (unsigned i = 0; i < the_game->current_move; ++i) {
      p.history.push_back(the_game->history[i].m.from_to);
      p.history.push_back(static_cast<std::int32_t>(the_game->history[i].flags.hash.part_one));
    }
    p.rep_w = brd.repetition_list_w;
    p.rep_b = brd.repetition_list_b;
    p.head_w = brd.repetition_head_w;
    p.head_b = brd.repetition_head_b;
    return p;
  }
  void expect_same(const game_picture& o) const {
    EXPECT_TRUE(board == o.board);
    EXPECT_TRUE(plist == o.plist);
    EXPECT_EQ(counters, o.counters);
    EXPECT_EQ(flags, o.flags);
    EXPECT_EQ(std::memcmp(moves.data(), o.moves.data(), sizeof moves), 0);
    EXPECT_EQ(side, o.side);
    EXPECT_EQ(ply, o.ply);
    EXPECT_EQ(computer, o.computer);
    EXPECT_EQ(current_move, o.current_move);
    EXPECT_EQ(history, o.history);
    EXPECT_TRUE(rep_w == o.rep_w);
    EXPECT_TRUE(rep_b == o.rep_b);
    EXPECT_EQ(head_w, o.head_w);
    EXPECT_EQ(head_b, o.head_b);
  }
};

using book_admin_test::admin;

}  // namespace

// Every position of the eight games: the same moves as the probe lists, each
// weighted by its count, and nothing else in the file.
TEST_F(PolyglotExportTest, EveryPositionHasTheProbesMovesWeightedByTheirCounts) {
  ASSERT_EQ(build_file(SMALL_PGN).result, 1);
  polyglot_export_stats stats;
  const std::vector<polyglot_entry> entries = export_open_book("small.pg", stats);
  EXPECT_EQ(stats.entries, static_cast<std::int64_t>(entries.size()));
  EXPECT_EQ(size_of("small.pg"), stats.entries * POLYGLOT_ENTRY_BYTES);
  EXPECT_GT(stats.entries, 150);
  EXPECT_FALSE(stats.scaled);
  EXPECT_FALSE(stats.cut);
  EXPECT_TRUE(looks_like_polyglot(polyglot_file("small.pg").f.get(), size_of("small.pg")));
  expect_book_matches_probe(SMALL_PGN, "small.pg", stats);
}

// Two move orders to one position: walked once, its moves written once with
// the counts of both; where the orders leave different e.p. squares that no
// pawn can use, the engine's two positions are one to Polyglot and their
// counts are added.
TEST_F(PolyglotExportTest, TranspositionsAreWrittenOnceWithTheCountsAdded) {
  ASSERT_EQ(build_file(TRANSPOSED_PGN).result, 1);
  polyglot_export_stats stats;
  const std::vector<polyglot_entry> entries = export_open_book("t.pg", stats);
  for (std::size_t i = 1; i < entries.size(); ++i)
    EXPECT_FALSE(entries[i - 1].key == entries[i].key && entries[i - 1].move == entries[i].move) << i;
  expect_book_matches_probe(TRANSPOSED_PGN, "t.pg", stats);

  polyglot_file book("t.pg");
  struct expected {
    const char* line;
    move_counts moves;
  };
  const expected cases[] = {
      // 1. d4 d5 2. c4 twice (e6 both times), 1. c4 d5 2. d4 twice (dxc4, e6).
      {"d4 d5 c4", {{"e7e6", 3}, {"d5c4", 1}}},
      {"c4 d5 d4", {{"e7e6", 3}, {"d5c4", 1}}},
      // 1. Nf3 Nf6 2. Nc3 Nc6 and 1. Nc3 Nc6 2. Nf3 Nf6, each followed by 3. e4.
      {"Nf3 Nf6 Nc3 Nc6", {{"e2e4", 2}}},
      {"Nc3 Nc6 Nf3 Nf6", {{"e2e4", 2}}},
      {"", {{"d2d4", 2}, {"c2c4", 2}, {"g1f3", 1}, {"b1c3", 1}}},
  };
  for (const expected& e : cases) {
    std::istringstream words(e.line);
    std::vector<std::string> moves{std::istream_iterator<std::string>(words), {}};
    ASSERT_TRUE(play(moves, moves.size())) << e.line;
    EXPECT_EQ(polyglot_moves(book.f.get(), book.size), e.moves) << e.line;
  }
}

// Counts beyond 16 bits are scaled to the largest weight in proportion; a
// move that was played keeps a weight of at least 1.
TEST_F(PolyglotExportTest, LargeCountsAreScaledInProportion) {
  ASSERT_EQ(setup_board(nullptr), 1);
  std::vector<book_position_t> records = {
      {child_key("e4"), {0, 100000}},
      {child_key("d4"), {0, 50000}},
      {child_key("c4"), {0, 1}},
      {child_key("Nf3"), {0, 3}},
      {child_key("b3"), {BOOK_MISTAKE, 200000}},
  };
  move_t e4{};
  ASSERT_EQ(read_move("e4", e4), 1);
  ASSERT_EQ(init_the_game(the_game), 1);
  ASSERT_EQ(make_root_move(the_game, e4), 1);
  records.push_back({child_key("e5"), {0, 7}});
  write_native_book("big.bin", records);

  ASSERT_EQ(book_open("big.bin", book_file), 1);
  polyglot_export_stats stats;
  export_open_book("big.pg", stats);
  EXPECT_TRUE(stats.scaled);
  EXPECT_EQ(stats.entries, 5);
  EXPECT_EQ(stats.positions, 2);
  polyglot_file book("big.pg");
  // The rejected b3 gives no entry, and its count does not set the scale.
  ASSERT_TRUE(play({}, 0));
  EXPECT_EQ(polyglot_moves(book.f.get(), book.size),
            (move_counts{{"e2e4", 65535}, {"d2d4", 32767}, {"c2c4", 1}, {"g1f3", 1}}));
  ASSERT_TRUE(play({"e4"}, 1));
  EXPECT_EQ(polyglot_moves(book.f.get(), book.size), (move_counts{{"e7e5", 4}}));
  EXPECT_EQ(admin("polyglot big2.pg\n"), "wrote 5 entries for 2 positions to big2.pg; counts scaled into 16 bits.\n");
  EXPECT_EQ(file_bytes("big2.pg"), file_bytes("big.pg"));
}

// A move the probe rejects gives no entry, but the positions after it are
// walked: the other side may play it. With the mask changed, the move is written.
TEST_F(PolyglotExportTest, RejectedMovesAreLeftOutButTheirLinesFollowed) {
  ASSERT_EQ(build("[Event \"a\"]\n[Result \"*\"]\n\n1. e4 e5 2. f3? Nc6 3. Nc3 *\n\n"
                  "[Event \"b\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 Nc6 *\n\n")
                .result,
            1);
  polyglot_export_stats stats;
  export_open_book("r.pg", stats);
  {
    polyglot_file book("r.pg");
    ASSERT_TRUE(play({"e4", "e5"}, 2));
    EXPECT_EQ(polyglot_moves(book.f.get(), book.size), (move_counts{{"g1f3", 1}}));
    ASSERT_TRUE(play({"e4", "e5", "f3"}, 3));
    EXPECT_EQ(polyglot_moves(book.f.get(), book.size), (move_counts{{"b8c6", 1}}));
    ASSERT_TRUE(play({"e4", "e5", "f3", "Nc6"}, 4));
    EXPECT_EQ(polyglot_moves(book.f.get(), book.size), (move_counts{{"b1c3", 1}}));
  }
  book_reject_mask = 0;
  export_open_book("r.pg", stats);
  polyglot_file book("r.pg");
  ASSERT_TRUE(play({"e4", "e5"}, 2));
  EXPECT_EQ(polyglot_moves(book.f.get(), book.size), (move_counts{{"g1f3", 1}, {"f2f3", 1}}));
}

// The walk plays on the engine's own board and stacks: a game in progress,
// its record and the side to move are as they were afterwards.
TEST_F(PolyglotExportTest, TheGameInProgressIsLeftAsItWas) {
  ASSERT_EQ(build_file(SMALL_PGN).result, 1);
  const std::vector<std::string> moves = {"d4", "Nf6", "c4", "e6", "Nc3", "Bb4", "Qc2", "O-O", "a3", "Bxc3+", "Qxc3"};
  ASSERT_TRUE(play(moves, moves.size()));
  // Something on the move stack, as the last search or probe leaves it.
  const int end = generate_moves(brd.turn, 0);
  ASSERT_GT(end, 0);
  const game_picture before = game_picture::take();
  polyglot_export_stats stats;
  export_open_book("g.pg", stats);
  EXPECT_GT(stats.walked, 100);
  game_picture::take().expect_same(before);
  std::string why;
  EXPECT_EQ(check_game(&why), 1) << why;
  // The game goes on from where it was.
  move_t m{};
  ASSERT_EQ(read_move("b6", m), 1);
  EXPECT_EQ(make_root_move(the_game, m), 1);
  EXPECT_EQ(check_game(&why), 1) << why;
}

// A line longer than the per-ply records allow is written up to there, and
// the reply says it was cut.
TEST_F(PolyglotExportTest, LinesBeyondThePlyLimitAreCut) {
  // A game of 310 plies without a repeated position: moves picked by a fixed
  // sequence of numbers among those that lead somewhere new, no promotion.
  ASSERT_EQ(setup_board(nullptr), 1);
  ASSERT_EQ(init_the_game(the_game), 1);
  std::set<std::uint64_t> seen;
  std::vector<std::string> game;
  std::uint32_t seed = 12345;
  constexpr int PLIES = 310;
  while (static_cast<int>(game.size()) < PLIES) {
    const int end = generate_moves(brd.turn, 0);
    std::vector<move_t> fresh;
    for (int i = 0; i < end; ++i) {
      const move_t m = brd.move_array[static_cast<std::size_t>(i)];
      if (make_move(m, 0) != 0 && (m.special & SPECIAL_PROMOTION) == 0) {
        // New to Polyglot too, which does not tell e.p. squares no pawn can use.
        if (seen.count(polyglot_key(1, opponent(brd.turn))) == 0) fresh.push_back(m);
      }
      undo_move(m, 0);
    }
    clear_move_list(0, end);
    ASSERT_FALSE(fresh.empty()) << "stuck after " << game.size();
    seed = seed * 1103515245U + 12345U;
    move_t m = fresh[(seed >> 16) % fresh.size()];
    // Written out in full, so that no move is ambiguous.
    char text[MOVE_TEXT_SIZE] = "";
    sprint_move(text, m);
    std::string san;
    const int piece = entry_piece(*brd.BOARD[static_cast<std::size_t>(move_from(m))]);
    if ((m.special & SPECIAL_CASTLING) != 0) {
      san = file_of(move_to(m)) == 6 ? "O-O" : "O-O-O";
    } else if (piece == PAWN) {
      san = move_captured(m) != 0 || m.special == SPECIAL_EP ? std::string{text[0], 'x', text[2], text[3]}
                                                             : std::string{text[2], text[3]};
    } else {
      san =
          std::string(1, " KQRBN"[piece]) + text[0] + text[1] + (move_captured(m) != 0 ? "x" : "") + text[2] + text[3];
    }
    game.push_back(san);
    ASSERT_EQ(make_root_move(the_game, m), 1) << san;
    seen.insert(polyglot_key(0, brd.turn));
  }
  std::string pgn = "[Event \"long\"]\n[Result \"*\"]\n\n";
  for (std::size_t i = 0; i < game.size(); ++i) pgn += game[i] + (i % 10 == 9 ? "\n" : " ");
  pgn += "*\n";
  const build_result b = build(pgn, 1000);
  ASSERT_EQ(b.result, 1);
  ASSERT_EQ(book_build.total_moves, PLIES) << b.out;

  polyglot_export_stats stats;
  export_open_book("long.pg", stats);
  EXPECT_TRUE(stats.cut);
  EXPECT_EQ(stats.entries, EXPORT_MAX_PLY + 1);
  polyglot_file book("long.pg");
  for (std::size_t k : {std::size_t{0}, std::size_t{150}, std::size_t{EXPORT_MAX_PLY}}) {
    ASSERT_TRUE(play(game, k));
    EXPECT_EQ(polyglot_moves(book.f.get(), book.size).size(), 1U) << k;
  }
  for (std::size_t k : {std::size_t{EXPORT_MAX_PLY + 1}, std::size_t{PLIES - 1}}) {
    ASSERT_TRUE(play(game, k));
    EXPECT_TRUE(polyglot_moves(book.f.get(), book.size).empty()) << k;
  }
  EXPECT_EQ(admin("polyglot long2.pg\n"),
            "wrote 299 entries for 299 positions to long2.pg; lines cut after 299 plies.\n");
}

// A failure to write leaves the file of that name as it was, and nothing
// beside it: a name in no directory, a directory, a file too large to write.
TEST_F(PolyglotExportTest, AFailedWriteLeavesTheFileAsItWas) {
  ASSERT_EQ(build_file(SMALL_PGN).result, 1);
  polyglot_export_stats stats;
  std::vector<polyglot_entry> entries = native_book_entries(book_file.get(), bookstat.size, stats);
  ASSERT_GT(entries.size(), 150U);
  const auto bytes = static_cast<std::int64_t>(entries.size()) * POLYGLOT_ENTRY_BYTES;

  EXPECT_FALSE(write_polyglot_book("no/such/dir/out.pg", entries));
  ASSERT_TRUE(std::filesystem::create_directory("out.dir"));
  EXPECT_FALSE(write_polyglot_book("out.dir", entries));
  EXPECT_TRUE(std::filesystem::is_directory("out.dir"));
  EXPECT_TRUE(std::filesystem::is_empty("out.dir"));

  std::ofstream("old.pg") << "the old file";
  // Writes beyond 1000 bytes fail, as on a full disk.
  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  small.rlim_cur = 1000;
  auto* old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = write_polyglot_book("old.pg", entries);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  std::ifstream in("old.pg");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "the old file");
  EXPECT_EQ(work_files_left(), 0);

  // And written when it can be, with the mode of any file the user makes.
  EXPECT_TRUE(write_polyglot_book("old.pg", entries));
  EXPECT_EQ(size_of("old.pg"), bytes);
  struct stat st {};
  ASSERT_EQ(::stat("old.pg", &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(work_files_left(), 0);
}

// A FIFO, a directory or a device is refused and left in its place; a symbolic
// link is written through to the file it leads to and stays a link, as cp
// does; a link that leads nowhere is refused.
TEST_F(PolyglotExportTest, LinksAreWrittenThroughAndOtherFilesRefused) {
  ASSERT_EQ(build_file(SMALL_PGN).result, 1);
  ASSERT_EQ(admin("polyglot plain.pg\n").rfind("wrote ", 0), 0U);
  const std::vector<unsigned char> book = file_bytes("plain.pg");
  ASSERT_FALSE(book.empty());
  ASSERT_EQ(::mkfifo("out.fifo", 0644), 0);
  ASSERT_TRUE(std::filesystem::create_directory("out.dir"));
  ASSERT_TRUE(std::filesystem::create_directory("sub"));
  std::ofstream("sub/real.pg") << "an older book";
  ASSERT_EQ(::chmod("sub/real.pg", 0640), 0);
  std::filesystem::create_symlink("sub/real.pg", "link.pg");
  std::filesystem::create_symlink("link.pg", "link2.pg");
  std::filesystem::create_symlink("/dev/null", "null.pg");
  std::filesystem::create_symlink("out.fifo", "fifo.pg");
  std::filesystem::create_symlink("nowhere.pg", "dangling.pg");

  const std::string not_regular = " is not a regular file; left as it was.\n";
  const std::string nowhere = " is a symbolic link that leads to no file; left as it was.\n";
  const std::pair<const char*, std::string> refused[] = {
      {"out.fifo", not_regular}, {"out.dir", not_regular}, {"null.pg", not_regular},
      {"fifo.pg", not_regular},  {"dangling.pg", nowhere},
  };
  for (const auto& [name, why] : refused) {
    EXPECT_EQ(admin(std::string("polyglot ") + name + "\n"), std::string("polyglot book not written: ") + name + why)
        << name;
    std::vector<polyglot_entry> entries{{1, 1, 1, 0}};
    EXPECT_FALSE(write_polyglot_book(name, entries)) << name;
  }
  struct stat st {};
  EXPECT_TRUE(::lstat("out.fifo", &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_directory("out.dir") && std::filesystem::is_empty("out.dir"));
  EXPECT_TRUE(std::filesystem::is_symlink("null.pg") && std::filesystem::is_symlink("fifo.pg"));
  EXPECT_TRUE(std::filesystem::is_symlink("dangling.pg"));
  EXPECT_FALSE(std::filesystem::exists("nowhere.pg"));

  // Through one link and through two: the file they lead to is the book, with
  // the mode it had; the links stay links, and nothing is left beside them.
  for (const char* name : {"link.pg", "link2.pg"}) {
    std::ofstream("sub/real.pg") << "an older book";
    EXPECT_EQ(admin(std::string("polyglot ") + name + "\n").rfind("wrote ", 0), 0U) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(name)) << name;
    EXPECT_EQ(file_bytes("sub/real.pg"), book) << name;
    ASSERT_EQ(::stat("sub/real.pg", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640U) << name;
  }
  EXPECT_EQ(files_left(), (std::vector<std::string>{"book.bin", "dangling.pg", "fifo.pg", "link.pg", "link2.pg",
                                                    "null.pg", "out.dir", "out.fifo", "plain.pg", "sub"}));
  std::vector<std::string> in_sub;
  for (const auto& e : std::filesystem::directory_iterator("sub")) in_sub.push_back(e.path().filename().string());
  EXPECT_EQ(in_sub, std::vector<std::string>{"real.pg"});
}

// Our format is told from others by its index.
TEST_F(PolyglotExportTest, NativeBooksAreToldByTheirIndex) {
  ASSERT_EQ(build_file(SMALL_PGN).result, 1);
  polyglot_export_stats stats;
  export_open_book("small.pg", stats);
  auto looks_native = [](const std::string& path) {
    book_stream f(std::fopen(path.c_str(), "rb"));
    return book_format_of(f.get(), size_of(path)) == BOOK_FORMAT_OWN;
  };
  EXPECT_TRUE(looks_native(DEFAULT_BOOK_NAME));
  EXPECT_FALSE(looks_native("small.pg"));
  write_native_book("empty.bin", {});
  EXPECT_TRUE(looks_native("empty.bin"));
  EXPECT_EQ(size_of("empty.bin"), BOOK_INDEX_BYTES);
  std::vector<unsigned char> b = file_bytes(DEFAULT_BOOK_NAME);
  b.resize(static_cast<std::size_t>(BOOK_INDEX_BYTES) - 4);
  std::ofstream("short.bin", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), 100);
  EXPECT_FALSE(looks_native("short.bin"));
  // An offset past the end of the file.
  b = file_bytes(DEFAULT_BOOK_NAME);
  put_u32(b.data() + 8, static_cast<std::uint32_t>(b.size()));
  std::ofstream("bad.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  EXPECT_FALSE(looks_native("bad.bin"));
  EXPECT_EQ(book_format_of(nullptr, 0), -1);
}
