// Basic vocabulary of the engine: squares, colours, piece codes, move kinds,
// castling rights, option bits, test modes and the sizes of the shared stacks.
// The numeric values are fixed: book files, the protocol and the tables rely on them.
#pragma once

#include <cstdint>

// 0x88 square index: 16 * rank + file; on the board exactly when (s & 0x88) == 0.
using square_t = std::uint8_t;

constexpr bool on_board(int s) { return (s & 0x88) == 0; }
constexpr int rank_of(int s) { return s >> 4; }
constexpr int file_of(int s) { return s & 7; }

// Colours are compared directly against piece-list indices masked with 32.
constexpr unsigned WHITE = 0;
constexpr unsigned BLACK = 32;
constexpr unsigned opponent(unsigned c) { return c ^ 32U; }

// Piece codes, the same for both colours.
using piece_t = std::uint64_t;
constexpr int NO_PIECE = 0;
constexpr int KING = 1;
constexpr int QUEEN = 2;
constexpr int ROOK = 3;
constexpr int BISHOP = 4;
constexpr int KNIGHT = 5;
constexpr int PAWN = 6;

// Letter of piece code n is character n (lower case; callers pick the case by colour).
constexpr const char* PIECE_LETTERS = " kqrbnp";

// move_t::special
constexpr int SPECIAL_NONE = 0;
constexpr int SPECIAL_DOUBLE_PUSH = 1;
constexpr int SPECIAL_EP = 2;
constexpr int SPECIAL_CASTLING = 4;
constexpr int SPECIAL_PROMOTION = 8;
constexpr int SPECIAL_HASHMOVE = 255;  // known only by from_to; never made

// move_flag_t::castling_flags
constexpr int WHITE_OO = 1;
constexpr int WHITE_OOO = 2;
constexpr int BLACK_OO = 4;
constexpr int BLACK_OOO = 8;

// gameoptions_tag::options
constexpr int OPT_TRANSREF = 0x1;
constexpr int OPT_FULLEVAL = 0x2;
constexpr int OPT_KILLERS = 0x4;
constexpr int OPT_XBOARD = 0x8;
constexpr int OPT_FORCE = 0x10;
constexpr int OPT_POST = 0x20;
constexpr int OPT_PONDER = 0x40;
constexpr int OPT_NULLMOVE = 0x80;
constexpr int OPT_BOOK = 0x100;
constexpr int OPT_FRITZ = 0x200;
// Setting up a position leaves the hash tables alone: in fritz mode, while the
// book builder replays its games and while a UCI position is set up.
constexpr int OPT_KEEP_TABLES = 0x400;
constexpr int OPT_DEFAULT = OPT_TRANSREF | OPT_KILLERS | OPT_POST | OPT_PONDER | OPT_NULLMOVE | OPT_BOOK;
static_assert(OPT_DEFAULT == 485);

// gameoptions_tag::test
constexpr int TEST_NONE = 0;
constexpr int TEST_SOLVE = 1;
constexpr int TEST_SEE = 2;
constexpr int TEST_MOVEGEN = 3;
constexpr int TEST_SEARCH = 4;
constexpr int TEST_MAKE = 5;
constexpr int TEST_EVAL = 6;
constexpr int TEST_BENCH = 7;

// Sizes of the shared stacks.
constexpr int MAX_MOVE_FLAGS = 300;    // per-ply records
constexpr int MOVE_ARRAY_SIZE = 1800;  // shared move stack
constexpr int MAX_PV = 70;             // principal-variation rows and columns
constexpr int PLIST_SIZE = 56;
constexpr int GAME_GROWTH = 80;  // game record grows in steps of this many plies

// The depth limit of every search until the command line or "depth" sets
// another; "new" brings it back.
constexpr int DEFAULT_MAXDEPTH = 35;

// Mate scores: a side mated at ply p scores p - MATE_SCORE.
constexpr int MATE_SCORE = 30000;
constexpr int MATE_BOUND = 29800;

constexpr const char* VERSION_TEXT = "2.16.pl1 KW";
constexpr const char* ENGINE_NAME = "Brimvaldine";
