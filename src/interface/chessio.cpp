/*
 * Turns moves, boards, search lines and game records into text for the console, xboard or UCI.
 * Moves go through one formatter, and a move with from_to 0 prints nothing and returns 0, which
 * the list printers use as their end mark. Search reports enter through fpost or fpost_lines,
 * which hand them to the UCI code or to post_line, and that chooses between xboard and console
 * form. Board, options and main variation are read straight from brd, so the output shows their
 * state at the moment of the call.
 */
#include "interface/chessio.h"

#include <cstdlib>
#include <cstring>

#include "board/data.h"
#include "board/thread_state.h"
#include "eval/tables.h"
#include "interface/uci.h"
#include "search/multipv.h"
#include "search/strength.h"
#include "search/thread_state.h"
#include "search/threads.h"
#include "search/transref.h"

namespace {

// As wide as the squares printed by fprint_board: each cell is " | " plus two characters, so a
// change to one needs the other changed too.
constexpr const char* BOARD_RULE = " +----+----+----+----+----+----+----+----+\n";
// Subscripted by the what argument of a search report, 0 to 4; the order of the characters is
// therefore part of their meaning.
constexpr const char* POST_MARKERS = "&.+-i";
constexpr int PV_PER_LINE = 8;

// "%s%s%c " of the move; the caller has checked from_to != 0.
void move_text(char* buf, const move_t& m) {
  // Two characters for the square and the terminating null.
  char from[3];
  char to[3];
  square_name(move_from(m), from);
  square_name(move_to(m), to);
  const int promo = move_promotion(m);
  // A move without promotion gets a blank here, which keeps the columns of a move list aligned.
  const char pc = promo == 0 ? ' ' : piece_name(static_cast<std::uint64_t>(promo));
  std::snprintf(buf, MOVE_TEXT_SIZE, "%s%s%c %s", from, to, pc, m.special == SPECIAL_HASHMOVE ? "<HT>" : "");
}

}  // namespace

// The flags are separate bits, but only one at a time is recognised: a combination such as 0x30000
// falls through to the question marks.
const char* sprint_hash_flag(int flag) {
  switch (flag) {
    case 0: return "EMPTY";
    case 0x10000: return "EXACT VALUE";
    case 0x20000: return "LOWER BOUND";
    case 0x40000: return "UPPER BOUND";
    default: return "????";
  }
}

// The return value is what callers loop on: 1 after a printed move, 0 for an empty one.
int fprint_move(std::FILE* where, const move_t& m) {
  if (m.from_to == 0) return 0;
  char buf[MOVE_TEXT_SIZE];
  move_text(buf, m);
  std::fputs(buf, where);
  return 1;
}

// The buffer must hold MOVE_TEXT_SIZE bytes. It is left untouched when the result is 0, so check
// the result before reading it.
int sprint_move(char* strbuf, const move_t& m) {
  if (m.from_to == 0) return 0;
  move_text(strbuf, m);
  return 1;
}

int fprint_computer_move(std::FILE* where, unsigned move_number, const move_t& m) {
  // move_number counts half moves from 1: 5 and 6 both give (5 + 1) / 2 = (6 + 1) / 2 = 3.
  std::fprintf(where, "%d. ... ", static_cast<int>((move_number + 1) / 2));
  fprint_move(where, m);
  std::fputc('\n', where);
  std::fflush(where);
  return 1;
}

// Both bounds are inclusive and are clamped to the array. Since 0, 0 stands for the whole array,
// entry 0 cannot be asked for alone this way. An end before start prints just the newline.
int fprint_move_array(std::FILE* where, int start, int end) {
  if (start < 0) start = 0;
  if (start == 0 && end == 0) end = MOVE_ARRAY_SIZE - 1;
  if (end >= MOVE_ARRAY_SIZE) end = MOVE_ARRAY_SIZE - 1;
  for (int i = start; i <= end; ++i) {
    // The first empty entry ends the list, even if used entries follow it.
    if (fprint_move(where, brd.move_array[static_cast<std::size_t>(i)]) == 0) break;
  }
  std::fputc('\n', where);
  return 1;
}

int fprint_pv(std::FILE* where) { return fprint_line(where, brd.principal_variation[0].data()); }

// The line must either contain an empty move or have MAX_PV readable entries, as nothing else
// stops the loop.
int fprint_line(std::FILE* where, const move_t* line) {
  for (int i = 0; i < MAX_PV; ++i) {
    if (fprint_move(where, line[static_cast<std::size_t>(i)]) == 0) break;
    // Long variations continue on lines indented under the first move.
    if ((i + 1) % PV_PER_LINE == 0) std::fputs("\n                               ", where);
  }
  std::fputc('\n', where);
  return 1;
}

void fprint_board(std::FILE* where) {
  // An xboard front end reads this output as protocol and draws its own board, so nothing is
  // printed for it.
  if ((brd.gameopt.options & OPT_XBOARD) != 0) return;
  if (where == nullptr) where = stdout;
  std::fputs(BOARD_RULE, where);
  // Ranks run downwards so that rank 8 is printed first. Squares are 0x88 numbers: e4 is rank 3,
  // file 4, hence 16 * 3 + 4 = 52.
  for (int rank = 7; rank >= 0; --rank) {
    for (int file = 0; file < 8; ++file) {
      const plistentry_t* e = brd.BOARD[static_cast<std::size_t>(16 * rank + file)];
      std::fputs(" | ", where);
      if (e == nullptr) {
        std::fputs("  ", where);
      } else {
        // An asterisk marks a black piece, a blank a white one; the letter itself comes from the
        // piece type alone.
        std::fputc(entry_colour(e) == WHITE ? ' ' : '*', where);
        std::fputc(piece_name(static_cast<std::uint64_t>(entry_piece(*e))), where);
      }
    }
    std::fputs(" |\n", where);
    std::fputs(BOARD_RULE, where);
  }
  std::fflush(where);
}

namespace {

// The xboard or console search line of line (MAX_PV moves at most).
void post_line(std::FILE* where, int full_depth, int what, int score, float time, const move_t* line) {
  // The range test guards the subscript, so an unknown kind of report shows a question mark
  // instead of reading past the string.
  const char marker = what >= 0 && what <= 4 ? POST_MARKERS[what] : '?';
  if ((brd.gameopt.options & OPT_XBOARD) != 0) {
    // In this form time is in whole centiseconds, 12.5 seconds being 1250, and the score stays a
    // plain integer even for a mate.
    std::fprintf(where, " %2d%c %6d %4d %8lld T%d ", full_depth, marker, score, static_cast<int>(time * 100.0F),
                 static_cast<long long>(search_nodes()), full_depth);
    fprint_line(where, line);
    std::fflush(where);
    return;
  }
  // Scores within the bound are ordinary ones and are shown in pawns: 135 prints as 1.35.
  if (score >= -MATE_BOUND && score <= MATE_BOUND) {
    std::fprintf(where, "%2d%c %7.2f  %-7.2f %-9lld ", full_depth, marker, score / 100.0, static_cast<double>(time),
                 static_cast<long long>(search_nodes()));
  } else {
    // Turns a distance in plies into moves. MATE_SCORE - 5 gives (5 + 1) / 2 = 3, a mate in three;
    // on the losing side -MATE_SCORE + 4 gives 4 / 2 = 2. The sign is printed separately, so
    // distance itself is not negative for scores within MATE_SCORE.
    const int distance = score > 0 ? (MATE_SCORE + 1 - score) / 2 : (score + MATE_SCORE) / 2;
    std::fprintf(where, "%2d%c %cMAT%03d  %-7.2f %-9lld ", full_depth, marker, score > 0 ? ' ' : '-', distance,
                 static_cast<double>(time), static_cast<long long>(search_nodes()));
  }
  fprint_line(where, line);
}

}  // namespace

// The order of the tests matters: helpers and held-back reports are dropped for every kind of
// output, and UCI is served before the post option is looked at, so "nopost" does not silence it.
void fpost(std::FILE* where, int full_depth, int what, int score, float time) {
  // Only the main thread reports; the helpers' lines are not the engine's.
  if (srch->search_helper) return;
  // Several lines are reported together once their depth is done.
  if (multipv_holds_posts()) return;
  // UCI mode: the search is reported in the protocol's "info" lines instead.
  if (uci_mode) {
    // where and time are not passed on.
    uci_post(full_depth, what, score);
    return;
  }
  if ((brd.gameopt.options & OPT_POST) == 0) return;
  post_line(where, full_depth, what, score, time, brd.principal_variation[0].data());
}

// Does not ask multipv_holds_posts(), unlike fpost: this is the way the collected lines get out.
// It has no helper test either, so the caller has to be the reporting thread.
void fpost_lines(std::FILE* where, const pv_line_tag* lines, int n, float time) {
  if (uci_mode) {
    uci_post_lines(lines, n);
    return;
  }
  if ((brd.gameopt.options & OPT_POST) == 0) return;
  for (int i = 0; i < n; ++i)
    post_line(where, lines[i].depth, POST_ITERATION, lines[i].score, time, lines[i].moves.data());
}

int fprint_game(std::FILE* where, const the_game_tag* g) {
  if (g == nullptr) return 0;
  // Bounded by the game's length and by the array, so a game that has filled its history is still
  // printed without reading beyond it.
  for (unsigned i = 0; i < g->current_move && i < g->history.size(); ++i) {
    const game_history_t& h = g->history[i];
    std::fprintf(where, "%d.", static_cast<int>((i + 3) / 2));
    fprint_move(where, h.m);
    fprint_move_flags(where, h.flags);
    std::fprintf(where, " rev: %d\n", static_cast<int>(h.reversible));
  }
  return 1;
}

// Expects signatures as described in eval/tables.h: the upper 16 bits are pawn material in
// centipawns, and the lower ones are turned into piece material. Ends without a newline, so that
// the caller can add to the line.
void fprint_move_flags(std::FILE* where, const move_flag_t& mf) {
  std::fprintf(where, "[mat: wpi %u wpa %lu bpi %u bpa %lu] c:%02x k(%x,%x) ep:%x ext: %x rev:%d ",
               get_piece_material(mf.w_material), static_cast<unsigned long>(mf.w_material >> 16),
               get_piece_material(mf.b_material), static_cast<unsigned long>(mf.b_material >> 16),
               static_cast<unsigned>(mf.castling_flags), static_cast<unsigned>(mf.white_king_square),
               static_cast<unsigned>(mf.black_king_square), static_cast<unsigned>(mf.e_p_square),
               static_cast<unsigned>(mf.extension_count), mf.reverse_cnt);
  // The "none" marker is all ones (the per-ply stack is filled with 0xFF bytes).
  constexpr std::uintptr_t NONE32 = 0xFFFFFFFFU;
  // Only the low 32 bits are compared, so a marker of 32 ones and one filling a 64-bit pointer
  // both count as none. A null pointer is not the marker and is printed.
  if ((reinterpret_cast<std::uintptr_t>(mf.just_deleted_entry) & NONE32) != NONE32) {
    std::fprintf(where, "jde: %p ", static_cast<const void*>(mf.just_deleted_entry));
  }
  if ((reinterpret_cast<std::uintptr_t>(mf.last_promoted) & NONE32) != NONE32) {
    std::fprintf(where, "pro: %p ", static_cast<const void*>(mf.last_promoted));
  }
  std::fputc(']', where);
}

// Prints a table with column numbers on top and row numbers at the left; a last row that is not
// full simply ends early. The seven blanks of the heading match the row label, fieldwidth plus
// three characters, when fieldwidth is 4.
int fprint_int_array(std::FILE* where, const int* a, int maxelems, int columns, int fieldwidth, int skip_what) {
  std::fputs("\n\n       ", where);
  for (int c = 0; c < columns; ++c) std::fprintf(where, "%*d", fieldwidth, c);
  std::fputs("\n       ", where);
  for (int c = 0; c < columns * fieldwidth; ++c) std::fputc('-', where);
  for (int i = 0; i < maxelems; ++i) {
    // The test of columns comes first to avoid a division by zero; with no columns all the values
    // run on in one row. With 8 columns element 16 starts the row labelled 2.
    if (columns > 0 && i % columns == 0) std::fprintf(where, "\n%*d | ", fieldwidth, i / columns);
    // Elements equal to skip_what become a dash, so that the others stand out.
    if (a[i] == skip_what) {
      std::fprintf(where, "%*c", fieldwidth, '-');
    } else {
      std::fprintf(where, "%*d", fieldwidth, a[i]);
    }
  }
  std::fputc('\n', where);
  return 1;
}

// An offset outside the list is ignored without a message. Empty slots are printed too, with
// whatever name and square a zero entry yields.
void fprint_plist_entry(std::FILE* where, int offset) {
  if (offset < 0 || offset >= PLIST_SIZE) return;
  const plistentry_t e = brd.PList[static_cast<std::size_t>(offset)];
  char sq[3];
  std::fprintf(where, "%d piece: %c square: %s\n", offset, piece_name(static_cast<std::uint64_t>(entry_piece(e))),
               square_name(entry_square(e), sq));
}

void fprint_plist(std::FILE* where) {
  for (int i = 0; i < PLIST_SIZE; ++i) fprint_plist_entry(where, i);
  std::fflush(where);
}

// The note follows the move directly and must bring its own spacing; an empty move leaves only the
// text around it.
void fprint_illegal_move(std::FILE* where, const move_t& m, const char* note) {
  std::fputs("Illegal move: ", where);
  fprint_move(where, m);
  std::fputs(note, where);
  std::fputc('\n', where);
}

void print_time_allocated(long centiseconds) { std::printf("allocated were %ld 1/100 s\n", centiseconds); }

void print_time_after_ponder(long centiseconds) { std::printf("due to ponder this is %ld 1/100 s\n", centiseconds); }

void print_saved_move_used() { std::printf("using saved move instead\n"); }

void print_tt_move_missing(int ply, int maxindex, int from, int to) {
  std::printf("warning: TT move not recognized(ply %d maxindex:%d 0x%02x-0x%02x\n", ply, maxindex, from, to);
}

void print_unknown_special_move() { std::printf("warning: make_move oops\n"); }

void print_fifty_move_rule() { std::printf("50 move rule\n"); }

void print_unexpected_fen_char(char c) { std::printf("char: %c unexpected\n", c); }

void print_edit_help() { std::printf("edit mode: Nc3 , c (change side), . (end editing) are valid cmds\n"); }

void print_edit_ignored(char c) { std::printf("ignoring: %c\n", c); }

void print_edit_unrecognized(char c) { std::printf("unrecognized: %c, returning.\n", c); }

void print_edit_bad_square(char file, char rank) { std::printf("unexpected: inbuf[1]: %c inbuf[2]: %c\n", file, rank); }

void print_edited_position(const char* fen) { std::printf("tmp: %s\n", fen); }

// Ends without a newline or a flush, so the text may wait in the buffer of stdout until something
// else flushes it.
void prompt() {
  if ((brd.gameopt.options & OPT_XBOARD) != 0) return;
  std::printf("%s:", brd.turn == WHITE ? "white" : "black");
}

// The second text takes its numbers by position: thread limit, lowest and highest line count, the
// lowest again as the default, the two ratings, the top skill. A new option with a number must add
// its argument at the matching place.
void print_usage(const char* progname) {
  std::printf(
      "Usage: %s [options]\n"
      "Options:\n"
      "-h | --help                  \t\tThis screen.\n"
      "-v | --version               \t\tProgram version.\n"
      "-p | --ponder                \t\tPermanent brain off.\n"
      "-x | --xboard                \t\tForce XBoard/WinBoard mode.\n"
      "--uci                        \t\tUCI mode from the start.\n"
      "-f | --file <filename>       \t\tRead from epd testfile.\n"
      "--fulleval                   \t\tNo lazy evals.\n"
      "--null                       \t\tNever use null move.\n"
      "--book {on,off,<book_file_name>}\n"
      "-t | --test {solve,see,eval,search,movegen,make} \n"
      "\tIn conjunction with file.\n"
      "--bench                      \t\tSome standard numbers\n"
      "--maxdepth <max_dep>         \t\tMax. full width search depth.\n"
      "--time <max_time>         \t\ttime per move in [1/10s]\n"
      "\n"
      "--nokiller                  \t\t Killers off.\n"
      "--transref <size>         \tmain size 2exp(size), 0 == off\n"
      "--search {classic,strong}    \t\tSearch: classic (default), or strong (reductions, pruning).\n",
      progname);
  // The options added since, each on a line of its own after the others.
  std::printf(
      "--threads <n>                \t\tSearch threads, 1 to %d (default 1).\n"
      "--multipv <lines>            \t\tShow that many best lines, %d to %d (default %d).\n"
      "--elo <rating>               \t\tPlay at that rating, %d to %d.\n"
      "--skill <setting>            \t\tPlay at that strength setting, 0 to %g.\n"
      "--seed <n>                   \t\tThe same choices of a limited strength with the same n.\n"
      "--eval {network,classic}     \t\tWhat the strong search evaluates with (default network).\n"
      "--net <file>                 \t\tThe network the strong search uses instead of its own.\n"
      "bench [depth]                \t\tAs the only arguments: nodes and speed of the strong search.\n"
      "(options may be abbreviated as long as uniquely identified)\n",
      max_search_threads(), MULTIPV_MIN, MULTIPV_MAX, MULTIPV_MIN, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX,
      STRENGTH_SKILL_MAX);
}

// verbosity is a set of bits: 1 for name and version, 2 for build and processor, 4 for the
// licence; 7 prints all three and 0 none.
void print_version(int verbosity) {
  if ((verbosity & 1) != 0) std::printf("%s %s, chess playing program.\n\n", ENGINE_NAME, VERSION_TEXT);
  if ((verbosity & 2) != 0) {
    std::printf("Last compiled %s %s with g++ %s.\n", __DATE__, __TIME__, __VERSION__);
    // The command below writes to the same output from its own process. Without the flush, its
    // lines could appear ahead of text still buffered here.
    std::fflush(stdout);
    // A fixed command: nothing from outside goes into it.
    if (std::system("cat /proc/cpuinfo | egrep 'model|bogo';date") == -1) {
      // Reached when no child process could be run or waited for; a command that fails inside the
      // shell returns another status and prints no such note.
      std::printf("(processor information not available)\n");
    }
  }
  if ((verbosity & 4) != 0) {
    std::printf(
        "%s %s\n"
        "Copyright (C) 2026 the Brimvaldine developers.\n"
        "This program comes with ABSOLUTELY NO WARRANTY, to the extent permitted by law.\n"
        "You may copy, change and redistribute it, with or without changes, provided\n"
        "this notice is kept with every copy (MIT licence terms).\n",
        ENGINE_NAME, VERSION_TEXT);
  }
}

// Returns 0 in both cases, so the result does not tell whether help was shown.
int command_help(int command) {
  if (command != 0) {
    std::printf("No help available for command\n");
    return 0;
  }
  std::printf(
      "commands:\n"
      "xboard [Set xboard compatibility]\n"
      "bd [Show board]\n"
      "list [Show game moves]\n"
      "undo [Takeback one half move]\n"
      "edit [Input a chess position]\n"
      "switch [Switch sides]\n"
      "white\n"
      "depth\n"
      "post [Show main line]\n"
      "save\n"
      "random\n"
      "quit [Exit program]\n"
      "material\n"
      "easy [Permanent brain OFF]\n"
      "hard [Permanent brain ON ]\n"
      "hash [Toggle transposition table usage]\n"
      "reverse\n"
      "book [admin | on | off | status | <book_file>]\n"
      "remove [Take back one full move]\n"
      "force [Accept moves from both sides]\n"
      "both [Computer vs. computer]\n"
      "black\n"
      "clock\n"
      "hint\n"
      "get\n"
      "new\n"
      "go [Leave force mode. Make computer play a move]\n"
      "help [This screen.]\n"
      "nopost [Do not show main line]\n"
      "otim [Set opponents remaining time in 1/100 s]\n"
      "time [Set computers remaining time in 1/100 s]\n"
      "level [Set game time format, e.g. level 0 5 0]\n"
      "ponder [Toggle permanent brain usage]\n"
      "setup [Set position up from FEN or EPD String]\n");
  return 0;
}
