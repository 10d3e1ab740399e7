/*
 * Checks the text the front end writes for moves, search lines, the board, game listings and
 * console notes. Functions that take a stream run inside printed(), which hands them a temporary
 * one and returns its contents; those that write to standard output are caught between
 * CaptureStdout and GetCapturedStdout. Much of the output depends on the global brd: its options,
 * counters, principal variation and move array. No fixture resets it, so a test sets what it
 * relies on before it prints.
 */
#include "interface/chessio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/thread_state.h"

namespace {

// Runs print with a temporary stream and returns what it wrote.
std::string printed(const std::function<void(std::FILE*)>& print) {
  std::FILE* f = std::tmpfile();
  print(f);
  std::fflush(f);
  std::string out;
  std::rewind(f);
  // The int keeps EOF apart from a byte of value 0xFF, and collecting byte by byte keeps a NUL in
  // the output.
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) out.push_back(static_cast<char>(c));
  std::fclose(f);
  return out;
}

move_t mv(int from, int to, int special = 0, int promo = 0) {
  // The promotion piece sits above the low eight bits of its field, so piece code 2 is stored as
  // 0x200.
  return move_t{make_from_to(from, to), special, promo << 8, 0};
}

constexpr int E2 = 0x14, E4 = 0x34, E7 = 0x64, E8 = 0x74, G1 = 0x06, F3 = 0x25;

void set_pv(const std::vector<move_t>& line) {
  // The whole row is emptied first, because printing stops at the first empty move; the tail of a
  // longer earlier line would otherwise follow a shorter one.
  brd.principal_variation[0].fill(move_t{});
  for (std::size_t i = 0; i < line.size(); ++i) brd.principal_variation[0][i] = line[i];
}

}  // namespace

TEST(NameFunctions, PieceLettersAndSquares) {
  // The position in the string is the piece code, with a blank for 0, no piece. Codes above 6 give
  // a question mark.
  const std::string letters = " kqrbnp";
  for (std::uint64_t p = 0; p <= 6; ++p) EXPECT_EQ(piece_name(p), letters[p]);
  EXPECT_EQ(piece_name(7), '?');
  EXPECT_EQ(piece_name(1000), '?');
  char buf[3];
  EXPECT_STREQ(square_name(0x00, buf), "a1");
  EXPECT_STREQ(square_name(0x74, buf), "e8");
  EXPECT_STREQ(square_name(0x77, buf), "h8");
  EXPECT_EQ(square_name(0x25, buf), buf);
  EXPECT_STREQ(buf, "f3");
}

TEST(NameFunctions, HashFlags) {
  EXPECT_STREQ(sprint_hash_flag(0), "EMPTY");
  EXPECT_STREQ(sprint_hash_flag(0x10000), "EXACT VALUE");
  EXPECT_STREQ(sprint_hash_flag(0x20000), "LOWER BOUND");
  EXPECT_STREQ(sprint_hash_flag(0x40000), "UPPER BOUND");
  EXPECT_STREQ(sprint_hash_flag(0x30000), "????");
}

TEST(MoveText, FormsOfMoves) {
  struct Case {
    move_t m;
    const char* text;
  };
  // A plain move fills six columns: four for the squares, one for the promotion letter and one
  // blank. A hash move adds its mark after them, and a promotion to an unknown code, 9, shows a
  // question mark.
  const Case cases[] = {
      {mv(E2, E4, SPECIAL_DOUBLE_PUSH), "e2e4  "},      {mv(0x04, 0x06, SPECIAL_CASTLING), "e1g1  "},
      {mv(E7, E8, SPECIAL_PROMOTION, QUEEN), "e7e8q "}, {mv(E7, E8, SPECIAL_PROMOTION, KNIGHT), "e7e8n "},
      {mv(E7, E8, SPECIAL_PROMOTION, 9), "e7e8? "},     {mv(G1, F3, SPECIAL_HASHMOVE), "g1f3  <HT>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printed([&](std::FILE* f) { EXPECT_EQ(fprint_move(f, c.m), 1); }), c.text);
    char buf[MOVE_TEXT_SIZE] = "";
    EXPECT_EQ(sprint_move(buf, c.m), 1);
    EXPECT_STREQ(buf, c.text);
  }
}

TEST(MoveText, EmptyMovePrintsNothing) {
  move_t empty{0, SPECIAL_PROMOTION, 0x200, 5};  // from_to 0 ends a line whatever else it holds
  EXPECT_EQ(printed([&](std::FILE* f) { EXPECT_EQ(fprint_move(f, empty), 0); }), "");
  char buf[MOVE_TEXT_SIZE] = "untouched";
  EXPECT_EQ(sprint_move(buf, empty), 0);
  // The buffer is left alone when the result is 0, so callers must not take its contents for the
  // move.
  EXPECT_STREQ(buf, "untouched");
}

TEST(MoveText, ComputerMoveNumbering) {
  // The number is half the second argument rounded up: 1 and 2 give 1, 3 and 4 give 2. An empty
  // move leaves just the number and the dots.
  const move_t m = mv(E7, 0x54);
  EXPECT_EQ(printed([&](std::FILE* f) { fprint_computer_move(f, 2, m); }), "1. ... e7e6  \n");
  EXPECT_EQ(printed([&](std::FILE* f) { fprint_computer_move(f, 1, m); }), "1. ... e7e6  \n");
  EXPECT_EQ(printed([&](std::FILE* f) { fprint_computer_move(f, 3, m); }), "2. ... e7e6  \n");
  EXPECT_EQ(printed([&](std::FILE* f) { fprint_computer_move(f, 4, move_t{}); }), "2. ... \n");
}

TEST(PrincipalVariation, ContinuationAfterEveryEighthMove) {
  const std::string cont = "\n" + std::string(31, ' ');
  std::vector<move_t> line;
  // The moves run from a1a2 to h1h2 and then i1i2, which is off the board; only its text matters.
  // None is empty, since even the first has a nonzero target.
  for (int i = 0; i < 9; ++i) line.push_back(mv(i, 0x10 + i));
  std::string eight;
  for (int i = 0; i < 8; ++i) {
    char buf[MOVE_TEXT_SIZE];
    sprint_move(buf, line[static_cast<std::size_t>(i)]);
    eight += buf;
  }
  set_pv({});
  EXPECT_EQ(printed(fprint_pv), "\n");
  set_pv(std::vector<move_t>(line.begin(), line.begin() + 8));
  EXPECT_EQ(printed(fprint_pv), eight + cont + "\n");
  set_pv(line);
  EXPECT_EQ(printed(fprint_pv), eight + cont + "i1i2  \n");
}

TEST(PrincipalVariation, FullRowStopsAtSeventy) {
  // No empty move is left to end the line, so the size of the row has to.
  for (auto& m : brd.principal_variation[0]) m = mv(E2, E4);
  const std::string out = printed(fprint_pv);
  std::size_t moves = 0;
  for (std::size_t pos = out.find("e2e4"); pos != std::string::npos; pos = out.find("e2e4", pos + 1)) ++moves;
  EXPECT_EQ(moves, static_cast<std::size_t>(MAX_PV));
}

TEST(MoveArray, StopsAtEmptyMoveAndEnd) {
  clear_move_list(0, MOVE_ARRAY_SIZE);
  brd.move_array[0] = mv(E2, E4);
  brd.move_array[1] = mv(G1, F3);
  // A last argument of 0 does not cut the list short; the empty move in slot 2 ends it.
  EXPECT_EQ(printed([](std::FILE* f) { fprint_move_array(f, 0, 0); }), "e2e4  g1f3  \n");
  EXPECT_EQ(printed([](std::FILE* f) { fprint_move_array(f, 1, 5); }), "g1f3  \n");
  brd.move_array[MOVE_ARRAY_SIZE - 1] = mv(E2, E4);
  // No empty move follows the last slot, and the last argument points five past the end, so
  // printing must stop at the array's own limit.
  EXPECT_EQ(printed([](std::FILE* f) { fprint_move_array(f, MOVE_ARRAY_SIZE - 1, MOVE_ARRAY_SIZE + 5); }), "e2e4  \n");
  clear_move_list(0, MOVE_ARRAY_SIZE);
}

TEST(SearchLine, ConsoleAndInterfaceForms) {
  struct Case {
    int options;
    int depth;
    int what;
    int score;
    float time;
    int evals;
    const char* text;
  };
  const int console = OPT_POST;
  const int xboard = OPT_POST | OPT_XBOARD;
  // Scores beyond 29800 either way are mates, counted in moves: the distance to 30000 halved and
  // rounded up, so 29801 gives 199 and MAT100, 29998 gives 2 and MAT001. Exactly 29800 is still
  // printed as 298.00. The interface form keeps the raw score and shows time in hundredths, 3.5 as
  // 350. A kind outside 0 to 4 prints a question mark.
  const Case cases[] = {
      {console, 1, 0, 0, 0.0F, 0, " 1&    0.00  0.00    0         \n"},
      {console, 5, 1, 29800, 1.5F, 1234, " 5.  298.00  1.50    1234      \n"},
      {console, 5, 2, -29800, 0.25F, 7, " 5+ -298.00  0.25    7         \n"},
      {console, 12, 3, 29801, 2.0F, 99, "12-  MAT100  2.00    99        \n"},
      {console, 3, 4, 29999, 0.0F, 1, " 3i  MAT001  0.00    1         \n"},
      {console, 3, 1, -29998, 0.0F, 1, " 3. -MAT001  0.00    1         \n"},
      {console, 2, 7, 15, 0.0F, 3, " 2?    0.15  0.00    3         \n"},
      {console, 2, -1, 15, 0.0F, 3, " 2?    0.15  0.00    3         \n"},
      {xboard, 1, 1, 0, 0.0F, 0, "  1.      0    0        0 T1 \n"},
      {xboard, 10, 0, -29998, 3.5F, 4567, " 10& -29998  350     4567 T10 \n"},
      {OPT_XBOARD, 1, 1, 0, 0.0F, 0, ""},
      {0, 1, 1, 0, 0.0F, 0, ""},
  };
  set_pv({});
  for (const Case& c : cases) {
    brd.gameopt.options = c.options;
    brd.gamestat.evals = c.evals;
    EXPECT_EQ(printed([&](std::FILE* f) { fpost(f, c.depth, c.what, c.score, c.time); }), c.text)
        << "score " << c.score << " options " << c.options;
  }
}

TEST(SearchLine, PvFollowsTheColumns) {
  brd.gameopt.options = OPT_POST;
  brd.gamestat.evals = 42;
  set_pv({mv(E2, E4), mv(E7, 0x54)});
  EXPECT_EQ(printed([](std::FILE* f) { fpost(f, 2, 1, -35, 0.5F); }), " 2.   -0.35  0.50    42        e2e4  e7e6  \n");
}

TEST(BoardDiagram, StartOfAGame) {
  reset_board_and_plist();
  // The counter is taken by reference, so that each piece goes to the next slot of its group.
  // BOARD holds a pointer into PList, and both have to be set for one piece.
  auto put = [](int& counter, int piece, int sq) {
    brd.PList[static_cast<std::size_t>(counter)] = make_entry(piece, sq);
    brd.BOARD[static_cast<std::size_t>(sq)] = &brd.PList[static_cast<std::size_t>(counter)];
    ++counter;
  };
  put(brd.MaxWhitePiece, KING, 0x04);
  put(brd.MaxWhitePawn, PAWN, E4);
  put(brd.MaxBlackPiece, KING, E8);
  put(brd.MaxBlackPiece, QUEEN, 0x73);
  put(brd.MaxBlackPawn, PAWN, 0x60);
  brd.gameopt.options = 0;
  const std::string rule = " +----+----+----+----+----+----+----+----+\n";
  const std::string empty = " |    |    |    |    |    |    |    |    |\n" + rule;
  const std::string expected = rule + " |    |    |    | *q | *k |    |    |    |\n" + rule +
                               " | *p |    |    |    |    |    |    |    |\n" + rule + empty + empty +
                               " |    |    |    |    |  p |    |    |    |\n" + rule + empty + empty +
                               " |    |    |    |    |  k |    |    |    |\n" + rule;
  EXPECT_EQ(printed(fprint_board), expected);
  brd.gameopt.options = OPT_XBOARD;
  EXPECT_EQ(printed(fprint_board), "");
  reset_board_and_plist();
}

TEST(IntGrid, HeaderRowsAndSkippedValues) {
  // With a length of 0 the header still appears and the null array is never read.
  EXPECT_EQ(printed([](std::FILE* f) { fprint_int_array(f, nullptr, 0, 3, 4, -1); }),
            "\n\n          0   1   2\n       ------------\n");
  // Three columns of width 4: the value -1 is shown as a dash, and the fourth value starts a
  // second, short row.
  const int a[] = {5, -1, 12, 7};
  EXPECT_EQ(printed([&](std::FILE* f) { EXPECT_EQ(fprint_int_array(f, a, 4, 3, 4, -1), 1); }),
            "\n\n          0   1   2\n       ------------\n   0 |    5   -  12\n   1 |    7\n");
}

TEST(GameListing, EntriesWithTheirState) {
  EXPECT_EQ(printed([](std::FILE* f) { EXPECT_EQ(fprint_game(f, nullptr), 0); }), "");
  ASSERT_EQ(init_the_game(the_game), 1);
  move_flag_t flags{};
  // Fields left at all ones count as unset, which is why the state below has no part for a deleted
  // or promoted piece. Those that are printed get plain values next.
  std::memset(static_cast<void*>(&flags), 0xFF, sizeof flags);
  flags.castling_flags = 15;
  flags.w_material = 0;
  flags.b_material = 0;
  flags.reverse_cnt = 0;
  flags.extension_count = 0;
  flags.white_king_square = 0x04;
  flags.black_king_square = 0x74;
  flags.e_p_square = 0;
  // The third member is the number printed after the closing bracket; the rev inside it comes from
  // the flags.
  the_game->history[0] = game_history_t{mv(E2, E4, SPECIAL_DOUBLE_PUSH), flags, 0};
  the_game->history[1] = game_history_t{mv(E7, 0x54), flags, 1};
  the_game->current_move = 2;
  const std::string state = "[mat: wpi 0 wpa 0 bpi 0 bpa 0] c:0f k(4,74) ep:0 ext: 0 rev:0 ]";
  EXPECT_EQ(printed([](std::FILE* f) { EXPECT_EQ(fprint_game(f, the_game.get()), 1); }),
            "1.e2e4  " + state + " rev: 0\n2.e7e6  " + state + " rev: 1\n");
}

TEST(GameListing, StatePrintsSetPointers) {
  move_flag_t flags{};
  flags.just_deleted_entry = &brd.PList[3];
  std::memset(static_cast<void*>(&flags.last_promoted), 0xFF, sizeof flags.last_promoted);
  const std::string out = printed([&](std::FILE* f) { fprint_move_flags(f, flags); });
  EXPECT_NE(out.find("jde: "), std::string::npos);
  EXPECT_EQ(out.find("pro: "), std::string::npos);
  EXPECT_EQ(out.back(), ']');
}

TEST(ConsoleTexts, UsageLinesKeepTheirTabs) {
  testing::internal::CaptureStdout();
  print_usage("brim");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Usage: brim [options]\nOptions:\n-h | --help                  \t\tThis screen.\n", 0), 0U);
  EXPECT_NE(out.find("\n-t | --test {solve,see,eval,search,movegen,make} \n\tIn conjunction with file.\n"),
            std::string::npos);
  EXPECT_NE(out.find("[1/10s]\n\n--nokiller                  \t\t Killers off.\n"), std::string::npos);
  EXPECT_NE(out.find("\n(options may be abbreviated as long as uniquely identified)\n"), std::string::npos);
}

TEST(ConsoleTexts, CommandListAndHelpRefusal) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(command_help(0), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("commands:\nxboard [Set xboard compatibility]\nbd [Show board]\n", 0), 0U);
  EXPECT_NE(out.find("\nhard [Permanent brain ON ]\n"), std::string::npos);
  const std::string last = "ponder [Toggle permanent brain usage]\nsetup [Set position up from FEN or EPD String]\n";
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
  // The count guards the lines between the checked start and end: a command added or dropped
  // changes it.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 35);
  testing::internal::CaptureStdout();
  EXPECT_EQ(command_help(5), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No help available for command\n");
}

TEST(ConsoleTexts, PromptNamesTheSideToMove) {
  brd.gameopt.options = 0;
  brd.turn = BLACK;
  testing::internal::CaptureStdout();
  prompt();
  brd.turn = WHITE;
  prompt();
  brd.gameopt.options = OPT_XBOARD;
  prompt();
  // The prompts run together, since no newline ends them, and the third call adds nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "black:white:");
}

TEST(ConsoleTexts, BannerAndLicence) {
  testing::internal::CaptureStdout();
  print_version(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Brimvaldine 2.16.pl1 KW, chess playing program.\n\n");
  testing::internal::CaptureStdout();
  print_version(4);
  const std::string licence = testing::internal::GetCapturedStdout();
  EXPECT_NE(licence.find("WARRANTY"), std::string::npos);
  EXPECT_EQ(licence.find("chess playing program"), std::string::npos);
}

TEST(ConsoleTexts, NotesOfTheSearchAndTheBoard) {
  struct Case {
    const char* name;
    std::function<void()> print;
    // A std::string and not a C string, because one expected text contains a NUL; its length, 36,
    // is given explicitly, or the text would end there.
    std::string text;
  };
  const Case cases[] = {
      {"budget", [] { print_time_allocated(750); }, "allocated were 750 1/100 s\n"},
      {"ponder budget", [] { print_time_after_ponder(-3); }, "due to ponder this is -3 1/100 s\n"},
      {"saved move", [] { print_saved_move_used(); }, "using saved move instead\n"},
      {"table move", [] { print_tt_move_missing(2, 31, 0x14, 0x77); },
       "warning: TT move not recognized(ply 2 maxindex:31 0x14-0x77\n"},
      {"special", [] { print_unknown_special_move(); }, "warning: make_move oops\n"},
      {"fifty moves", [] { print_fifty_move_rule(); }, "50 move rule\n"},
      {"fen", [] { print_unexpected_fen_char('X'); }, "char: X unexpected\n"},
      {"edit help", [] { print_edit_help(); }, "edit mode: Nc3 , c (change side), . (end editing) are valid cmds\n"},
      {"edit ignored", [] { print_edit_ignored('1'); }, "ignoring: 1\n"},
      {"edit piece", [] { print_edit_unrecognized('X'); }, "unrecognized: X, returning.\n"},
      {"edit square", [] { print_edit_bad_square('z', '9'); }, "unexpected: inbuf[1]: z inbuf[2]: 9\n"},
      // A line that ends early hands over its terminator, and it is printed.
      {"edit cut", [] { print_edit_bad_square('e', '\0'); }, std::string("unexpected: inbuf[1]: e inbuf[2]: \0\n", 36)},
      {"edited", [] { print_edited_position("8/8/8/8/8/8/8/8 w - - 0 0 "); }, "tmp: 8/8/8/8/8/8/8/8 w - - 0 0 \n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    c.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text) << c.name;
  }
}

TEST(ConsoleTexts, IllegalMoveReply) {
  // Three blanks come out: two pad the move to six columns, and one belongs to the suffix.
  EXPECT_EQ(printed([](std::FILE* f) { fprint_illegal_move(f, mv(E2, E4), " (while pondering)"); }),
            "Illegal move: e2e4   (while pondering)\n");
  EXPECT_EQ(printed([](std::FILE* f) { fprint_illegal_move(f, mv(E7, E8, SPECIAL_PROMOTION, QUEEN), ""); }),
            "Illegal move: e7e8q \n");
  EXPECT_EQ(printed([](std::FILE* f) { fprint_illegal_move(f, move_t{}, ""); }), "Illegal move: \n");
}
