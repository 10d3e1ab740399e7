#include "board/init.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/attacks.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/hash.h"
#include "board/helpers.h"
#include "board/hooks.h"
#include "board/repeat.h"
#include "board/thread_state.h"
#include "eval/tables.h"
#include "eval/thread_state.h"
#include "log/logger.h"

epd_buf_tag epd_buf{};

namespace {

// The root record of a position just set up: material, signatures and its
// place in the repetition list.
void finish_root_record() {
  move_flag_t& mf = brd.move_flags[0];
  get_material_score(&mf.w_material, &mf.b_material);
  mf.extension_count = 0;
  generate_hash_value(mf.hash);
  generate_pawn_hash_value(mf.phash);
  add_rep_entry(brd.turn, mf.hash);
}

// The text of the last successful set-up: the start of the game now played.
std::string start_text = START_POSITION_EPD;

// While a text is tried out on scratch state, only the reasons for rejecting it
// are shown (they cannot come up again in the real set-up that follows); the
// other notes are shown once, by the real set-up.
bool trial_run = false;

void note_err(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void note_err(const char* fmt, ...) {
  if (trial_run) return;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  err_msg("%s", buf);
}

void note_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void note_log(const char* fmt, ...) {
  if (trial_run) return;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  log_msg("%s", buf);
}

// Copies at most size - 1 characters and terminates.
void copy_field(char* dst, std::size_t size, const char* src, std::size_t n) {
  if (n > size - 1) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

constexpr int MAX_MEN_PER_SIDE = 16;

// The first four fields as read by "%s %c %s %s"; false when one is too long.
struct lead_fields_t {
  int count = 0;
  bool too_long = false;
  const char* too_long_name = "";
};

const char* skip_blanks(const char* s) {
  while (*s != '\0' && std::isspace(static_cast<unsigned char>(*s))) ++s;
  return s;
}

// Reads a word of at most size - 1 characters into dst; false at the end of the text.
bool read_word(const char*& s, char* dst, std::size_t size, lead_fields_t& f, const char* name) {
  s = skip_blanks(s);
  if (*s == '\0') return false;
  const char* start = s;
  while (*s != '\0' && !std::isspace(static_cast<unsigned char>(*s))) ++s;
  const auto n = static_cast<std::size_t>(s - start);
  if (n > size - 1 && !f.too_long) {
    f.too_long = true;
    f.too_long_name = name;
  }
  copy_field(dst, size, start, n);
  return true;
}

lead_fields_t read_lead_fields(const char* text) {
  lead_fields_t f;
  const char* s = text;
  if (!read_word(s, epd_buf.fen_buf, sizeof epd_buf.fen_buf, f, "board")) return f;
  f.count = 1;
  s = skip_blanks(s);
  if (*s == '\0') return f;
  epd_buf.turn = *s++;
  f.count = 2;
  if (!read_word(s, epd_buf.castling, sizeof epd_buf.castling, f, "castling")) return f;
  f.count = 3;
  if (!read_word(s, epd_buf.ep_square, sizeof epd_buf.ep_square, f, "en passant")) return f;
  f.count = 4;
  return f;
}

// Operand of an opcode: from the current point to the next ';' or the line end.
// Returns the position after the operand (after its ';').
char* read_operand(char* s, char* dst, std::size_t size) {
  while (*s == ' ') ++s;
  char* start = s;
  while (*s != '\0' && *s != ';' && *s != '\n' && *s != '\r') ++s;
  if (s != start) copy_field(dst, size, start, static_cast<std::size_t>(s - start));
  if (*s != '\0') *s++ = '\0';
  return s;
}

// Only a count written in digits: anything else (an EPD opcode) is no clock.
// A count past the fifty-move draw says no more than the draw, so it is capped.
int read_halfmove_clock(const char* tok) {
  constexpr int MOST = 1000;
  int n = 0;
  for (const char* c = tok; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    n = std::min(MOST, n * 10 + (*c - '0'));
  }
  return n;
}

bool is_token_delim(char c) { return c == ' ' || c == ';' || c == '\n'; }

// strtok over the delimiters blank, ';' and newline, keeping its own cursor.
char* next_token(char*& cursor) {
  char* s = cursor;
  while (*s != '\0' && is_token_delim(*s)) ++s;
  if (*s == '\0') {
    cursor = s;
    return nullptr;
  }
  char* start = s;
  while (*s != '\0' && !is_token_delim(*s)) ++s;
  if (*s != '\0') *s++ = '\0';
  cursor = s;
  return start;
}

inline bool square_ok(int sq) { return sq >= 0 && sq < 128 && on_board(sq); }

bool rook_on(int sq, unsigned side) {
  const plistentry_t* e = brd.BOARD[static_cast<std::size_t>(sq)];
  return e != nullptr && entry_colour(e) == side && entry_piece(*e) == ROOK;
}

bool king_on(int sq, unsigned side) {
  const plistentry_t* e = brd.BOARD[static_cast<std::size_t>(sq)];
  return e != nullptr && entry_colour(e) == side && entry_piece(*e) == KING;
}

// A right whose king or rook is not at home could castle a missing piece.
int sound_castling_rights(int flags) {
  constexpr struct {
    int flag;
    unsigned side;
    int king;
    int rook;
    char letter;
  } rights[] = {{WHITE_OO, WHITE, 0x04, 0x07, 'K'},
                {WHITE_OOO, WHITE, 0x04, 0x00, 'Q'},
                {BLACK_OO, BLACK, 0x74, 0x77, 'k'},
                {BLACK_OOO, BLACK, 0x74, 0x70, 'q'}};
  for (const auto& r : rights) {
    if ((flags & r.flag) && !(king_on(r.king, r.side) && rook_on(r.rook, r.side))) {
      flags &= ~r.flag;
      note_log("castling right %c dropped: king or rook not on its square\n", r.letter);
    }
  }
  return flags;
}

// An e.p. square that a game can reach: the enemy pawn that moved two squares
// stands just beyond it, and both the square it passed over and the one it
// came from are empty. Any other would let a pawn capture what is not there.
bool ep_square_sound(int ep, unsigned mover) {
  const int forward = mover == WHITE ? 16 : -16;  // the mover's pawns go this way
  const int pawn_sq = ep - forward;
  const int from_sq = ep + forward;
  const plistentry_t* pawn = brd.BOARD[static_cast<std::size_t>(pawn_sq)];
  return pawn != nullptr && entry_colour(pawn) != mover && entry_piece(*pawn) == PAWN &&
         brd.BOARD[static_cast<std::size_t>(ep)] == nullptr && brd.BOARD[static_cast<std::size_t>(from_sq)] == nullptr;
}

// Everything that the set-up changes besides the tables it clears.
struct position_snapshot_t {
  std::array<plistentry_t*, 128> board;
  std::array<plistentry_t, PLIST_SIZE> plist;
  int counters[4];
  move_flag_t flags0;
  unsigned side;
  unsigned computer;
  epd_buf_tag epd;
  gamestat_tag stats;
};

void take_snapshot(position_snapshot_t& s) {
  s.board = brd.BOARD;
  s.plist = brd.PList;
  s.counters[0] = brd.MaxWhitePiece;
  s.counters[1] = brd.MaxWhitePawn;
  s.counters[2] = brd.MaxBlackPiece;
  s.counters[3] = brd.MaxBlackPawn;
  s.flags0 = brd.move_flags[0];
  s.side = brd.turn;
  s.computer = computer_color;
  s.epd = epd_buf;
  s.stats = brd.gamestat;
}

void restore_snapshot(const position_snapshot_t& s) {
  brd.BOARD = s.board;
  brd.PList = s.plist;
  brd.MaxWhitePiece = s.counters[0];
  brd.MaxWhitePawn = s.counters[1];
  brd.MaxBlackPiece = s.counters[2];
  brd.MaxBlackPawn = s.counters[3];
  brd.move_flags[0] = s.flags0;
  brd.turn = s.side;
  computer_color = s.computer;
  epd_buf = s.epd;
  brd.gamestat = s.stats;
}

// Tries the text on scratch state; 1 when setup_from_epd accepts it.
int position_text_usable(const char* text) {
  position_snapshot_t saved;
  take_snapshot(saved);
  std::string copy(text);
  reset_board_and_plist();
  trial_run = true;
  const int ok = setup_from_epd(copy.data());
  trial_run = false;
  restore_snapshot(saved);
  return ok;
}

}  // namespace

int setup_board(char* text) {
  char start[FEN_BUF_SIZE];
  if (text == nullptr) {
    std::snprintf(start, sizeof start, "%s", START_POSITION_EPD);
    text = start;
  }
  // Bad text leaves the current position, the game and the clock as they were.
  if (!position_text_usable(text)) return 0;
  start_text = text;

  clear_move_flags();
  reset_board_and_plist();
  // The tables, killers and clock of the previous position belong to the
  // search and the evaluation: whoever installed the hook clears them.
  board_position_reset();
  brd.move_array.fill(move_t{});
  clear_pv();
  brd.current_ply = 0;
  evs->max_pos_score = 100;
  reset_rep_heads();
  reset_gamestats();

  if (!setup_from_epd(text)) err_quit("SetUpBoard failed\n");
  finish_root_record();
  return 1;
}

int setup_from_epd(char* buf) {
  if (buf == nullptr) return 0;
  const lead_fields_t f = read_lead_fields(buf);
  if (f.count < 4) {
    // An empty text is a rejection, so its messages are shown even on trial.
    const bool loud = f.count == 0 || !trial_run;
    if (loud) err_msg("warning: sscanf has wrong number of arguments (%d)", f.count);
    if (loud) log_msg("Assuming no ep_sq.\n");
    std::snprintf(epd_buf.ep_square, sizeof epd_buf.ep_square, "-");
    if (f.count < 3) {
      if (loud) log_msg("Assuming no castling rights.\n");
      std::snprintf(epd_buf.castling, sizeof epd_buf.castling, "-");
    }
    if (f.count < 2) {
      if (loud) log_msg("Assuming white to move.\n");
      epd_buf.turn = 'w';
    }
    if (f.count == 0) {
      err_msg("setup_from_epd - empty string? %s\n", buf);
      return 0;
    }
  }
  if (f.too_long) {
    err_msg("position rejected: %s field too long", f.too_long_name);
    return 0;
  }
  std::snprintf(epd_buf.bm, sizeof epd_buf.bm, "none");
  std::snprintf(epd_buf.am, sizeof epd_buf.am, "none");
  std::snprintf(epd_buf.id, sizeof epd_buf.id, "none");

  // Plies since the last capture or pawn move before the position: the
  // fifty-move rule counts on from there. An EPD line has opcodes in its place.
  int halfmove_clock = 0;
  char* cursor = buf;
  if (next_token(cursor) == nullptr) {
    note_err("empty buf? %s\n", buf);
  } else {
    bool more = true;
    for (int i = 1; i < f.count && more; ++i) more = next_token(cursor) != nullptr;
    enum { EXPECT_HALFMOVE, EXPECT_MOVENUMBER, NUMBERS_DONE } state = EXPECT_HALFMOVE;
    for (char* tok = more ? next_token(cursor) : nullptr; tok != nullptr; tok = next_token(cursor)) {
      if (std::strcmp(tok, "bm") == 0) {
        cursor = read_operand(cursor, epd_buf.bm, sizeof epd_buf.bm);
      } else if (std::strcmp(tok, "am") == 0) {
        cursor = read_operand(cursor, epd_buf.am, sizeof epd_buf.am);
      } else if (std::strcmp(tok, "id") == 0) {
        cursor = read_operand(cursor, epd_buf.id, sizeof epd_buf.id);
      } else if (state == EXPECT_HALFMOVE) {
        state = EXPECT_MOVENUMBER;
        halfmove_clock = read_halfmove_clock(tok);
      } else if (state == EXPECT_MOVENUMBER) {
        state = NUMBERS_DONE;
      }
    }
  }

  if (!setup_from_fen_string(epd_buf.fen_buf, epd_buf.turn, epd_buf.castling, epd_buf.ep_square)) return 0;
  brd.move_flags[0].reverse_cnt = halfmove_clock;
  copy_field(brd.gamestat.testpos_sol, sizeof brd.gamestat.testpos_sol, epd_buf.bm, std::strlen(epd_buf.bm));
  copy_field(brd.gamestat.testpos_avoid, sizeof brd.gamestat.testpos_avoid, epd_buf.am, std::strlen(epd_buf.am));
  copy_field(brd.gamestat.testpos_id, sizeof brd.gamestat.testpos_id, epd_buf.id, std::strlen(epd_buf.id));
  return 1;
}

int setup_from_fen_string(const char* szFen, char t, const char* castling, const char* ep_sq) {
  move_flag_t& mf = brd.move_flags[0];
  int sq = 0x70;
  int kings[2] = {0, 0};
  // Ranks and files are counted so that a rank too short or too long, or a
  // rank too many or too few, is refused instead of shifting the pieces that
  // follow onto other squares.
  int ranks = 1;
  int files = 0;
  const auto bad_shape = [] {
    err_msg("position rejected: the board is not eight ranks of eight squares");
    return 0;
  };
  for (const char* c = szFen; *c != '\0'; ++c) {
    const char ch = *c;
    if (ch >= '1' && ch <= '8') {
      files += ch - '0';
      if (files > 8) return bad_shape();
      sq += ch - '0';
      continue;
    }
    if (ch == '/') {
      if (files != 8 || ranks == 8) return bad_shape();
      ++ranks;
      files = 0;
      sq -= 24;
      continue;
    }
    const char* found = std::strchr("kqrbnp", std::tolower(static_cast<unsigned char>(ch)));
    if (found == nullptr) {
      board_notify(board_note::unexpected_fen_char, ch);
      return 0;
    }
    if (++files > 8) return bad_shape();
    const int piece = static_cast<int>(found - "kqrbnp") + 1;
    const bool white = std::isupper(static_cast<unsigned char>(ch)) != 0;
    if (!square_ok(sq) || brd.BOARD[static_cast<std::size_t>(sq)] != nullptr) {
      err_msg("position rejected: piece %c off the board or on a taken square", ch);
      return 0;
    }
    int& counter =
        piece == PAWN ? (white ? brd.MaxWhitePawn : brd.MaxBlackPawn) : (white ? brd.MaxWhitePiece : brd.MaxBlackPiece);
    const int group_end =
        piece == PAWN ? (white ? WHITE_PAWN_END : BLACK_PAWN_END) : (white ? WHITE_PIECE_END : BLACK_PIECE_END);
    if (counter >= group_end) {
      err_msg("position rejected: too many %s %s", white ? "White" : "Black", piece == PAWN ? "pawns" : "pieces");
      return 0;
    }
    plistentry_t& e = brd.PList[static_cast<std::size_t>(counter++)];
    e = make_entry(piece, sq);
    brd.BOARD[static_cast<std::size_t>(sq)] = &e;
    if (piece == KING) {
      ++kings[white ? 0 : 1];
      (white ? mf.white_king_square : mf.black_king_square) = static_cast<square_t>(sq);
    }
    ++sq;
  }
  if (ranks != 8 || files != 8) return bad_shape();
  // Promotions append to the piece group: more than 16 men could overrun it.
  const int white_men = (brd.MaxWhitePiece - WHITE_PIECE_BASE) + (brd.MaxWhitePawn - WHITE_PAWN_BASE);
  const int black_men = (brd.MaxBlackPiece - BLACK_PIECE_BASE) + (brd.MaxBlackPawn - BLACK_PAWN_BASE);
  if (white_men > MAX_MEN_PER_SIDE || black_men > MAX_MEN_PER_SIDE) {
    err_msg("position rejected: more than %d men on one side", MAX_MEN_PER_SIDE);
    return 0;
  }
  if (kings[0] != 1 || kings[1] != 1) {
    err_msg("position rejected: each side needs exactly one king");
    return 0;
  }
  // No game puts a pawn on the first or last rank: it has promoted there, or
  // it cannot have come from anywhere.
  for (const auto& [base, end] :
       {std::pair{WHITE_PAWN_BASE, brd.MaxWhitePawn}, std::pair{BLACK_PAWN_BASE, brd.MaxBlackPawn}})
    for (int i = base; i < end; ++i) {
      const int rank = entry_square(brd.PList[static_cast<std::size_t>(i)]) >> 4;
      if (rank == 0 || rank == 7) {
        err_msg("position rejected: a pawn on the first or last rank");
        return 0;
      }
    }

  if (t == 'b') {
    brd.turn = BLACK;
    computer_color = WHITE;
  } else {
    brd.turn = WHITE;
    computer_color = BLACK;
  }
  // The side to move could take the king: no game gets there, and the search
  // would capture it.
  const int their_king = brd.turn == WHITE ? mf.black_king_square : mf.white_king_square;
  if (attacks(brd.turn, their_king)) {
    err_msg("position rejected: the side not to move is in check");
    return 0;
  }

  int flags = 0;
  for (const char* c = castling; *c != '\0'; ++c) {
    switch (*c) {
      case 'K': flags |= WHITE_OO; break;
      case 'Q': flags |= WHITE_OOO; break;
      case 'k': flags |= BLACK_OO; break;
      case 'q': flags |= BLACK_OOO; break;
      case '-': break;
      default: note_err("castling flag - unexpected char:(%c)", *c); break;
    }
  }
  mf.castling_flags = sound_castling_rights(flags);

  mf.e_p_square = 0;
  if (ep_sq[0] != '-' && ep_sq[0] != '\0') {
    const int e = (ep_sq[1] - '1') * 16 + (ep_sq[0] - 'a');
    // Only the rank behind the pawn that just moved two squares: rank 6 when
    // White moves, rank 3 when Black does.
    if (!square_ok(e) || (e >> 4) != (brd.turn == WHITE ? 5 : 2))
      note_err("correcting invalid ep_sq: 0x%x\n", static_cast<unsigned>(e));
    else if (!ep_square_sound(e, brd.turn))
      note_log("e.p. square %c%c dropped: no enemy pawn can just have passed it\n", ep_sq[0], ep_sq[1]);
    else
      mf.e_p_square = static_cast<square_t>(e);
  }
  return 1;
}

bool drop_rest_of_long_line(const char* buf, std::size_t size, std::FILE* in) {
  const std::size_t len = std::strlen(buf);
  if (len != size - 1 || buf[len - 1] == '\n') return false;
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') {
  }
  return true;
}

int get_next_position_from_file(std::FILE* testfile) {
  char line[EPD_LINE_MAX + 2];
  while (std::fgets(line, sizeof line, testfile) != nullptr) {
    const std::size_t len = std::strlen(line);
    if (drop_rest_of_long_line(line, sizeof line, testfile))
      log_msg("init: line longer than %d characters cut\n", EPD_LINE_MAX);
    if (len <= 9) {
      log_msg("init:validate_epd_buf:skipped buffer with length %d.", static_cast<int>(len));
      continue;
    }
    if (line[0] == '#') continue;
    std::memset(&epd_buf, 0, sizeof epd_buf);
    if (setup_board(line)) return 1;
    err_msg("skipping a test position that cannot be set up");
  }
  return 0;
}

const char* game_start_text() { return start_text.c_str(); }

namespace {

// The game state that check_game compares: the piece on each square, the
// counters, the root record, the side to move and both repetition lists.
struct game_image_t {
  std::array<int, 128> squares{};  // piece code | colour, -1 empty
  std::array<int, 4> counts{};     // pieces in use per group
  move_flag_t flags{};
  unsigned side = WHITE;
  std::vector<position_hash_t> rep_w, rep_b;
};

game_image_t take_image() {
  game_image_t g;
  for (int sq = 0; sq < 128; ++sq) {
    const plistentry_t* e = brd.BOARD[static_cast<std::size_t>(sq)];
    g.squares[static_cast<std::size_t>(sq)] = e == nullptr ? -1 : entry_piece(*e) | static_cast<int>(entry_colour(e));
  }
  const int bases[4] = {WHITE_PIECE_BASE, WHITE_PAWN_BASE, BLACK_PIECE_BASE, BLACK_PAWN_BASE};
  const int ends[4] = {WHITE_PIECE_END, WHITE_PAWN_END, BLACK_PIECE_END, BLACK_PAWN_END};
  for (int k = 0; k < 4; ++k)
    for (int i = bases[k]; i < ends[k]; ++i)
      if (brd.PList[static_cast<std::size_t>(i)] != 0) ++g.counts[static_cast<std::size_t>(k)];
  g.flags = brd.move_flags[0];
  g.side = brd.turn;
  g.rep_w.assign(brd.repetition_list_w.data(), brd.repetition_list_w.data() + brd.repetition_head_w);
  g.rep_b.assign(brd.repetition_list_b.data(), brd.repetition_list_b.data() + brd.repetition_head_b);
  return g;
}

int game_fail(std::string* why, const std::string& text) {
  if (why != nullptr) *why = text;
  return 0;
}

// The fields of a root record that a position determines.
std::string flags_differ(const move_flag_t& a, const move_flag_t& b) {
  if (a.castling_flags != b.castling_flags) return "castling rights";
  if (a.w_material != b.w_material || a.b_material != b.b_material) return "material";
  if (a.reverse_cnt != b.reverse_cnt) return "reversible-move count";
  if (!(a.hash == b.hash)) return "hash";
  if (!(a.phash == b.phash)) return "pawn hash";
  if (a.white_king_square != b.white_king_square || a.black_king_square != b.black_king_square) return "king squares";
  const int ep_a = (a.e_p_square & 0x70) != 0 ? a.e_p_square : 0;
  const int ep_b = (b.e_p_square & 0x70) != 0 ? b.e_p_square : 0;
  if (ep_a != ep_b) return "en passant square";
  return {};
}

// Sets the game up anew from its start text and replays its moves in a scratch
// record; empty on success, else what went wrong.
std::string replay_game() {
  std::string copy = start_text;
  clear_move_flags();
  reset_board_and_plist();
  reset_rep_heads();
  trial_run = true;  // the notes of the set-up were shown when it was made
  const int ok = setup_from_epd(copy.data());
  trial_run = false;
  if (!ok) return "the start text no longer sets up";
  finish_root_record();
  std::unique_ptr<the_game_tag> scratch;
  if (init_the_game(scratch) == 0) return "no scratch record";
  const unsigned n = the_game ? the_game->current_move : 0;
  for (unsigned i = 0; i < n; ++i) {
    const game_history_t& h = the_game->history[i];
    const std::string d = flags_differ(h.flags, brd.move_flags[0]);
    if (!d.empty()) return "ply " + std::to_string(i) + ": recorded position differs in " + d;
    move_t m = h.m;
    m.key = 0;
    if (make_root_move(scratch, m) == 0) return "ply " + std::to_string(i) + ": recorded move is illegal";
    if (m.from_to != h.m.from_to || m.special != h.m.special || m.cap_pro != h.m.cap_pro)
      return "ply " + std::to_string(i) + ": recorded move differs from the legal one";
  }
  std::string why;
  if (!check_board(&why)) return "replayed board: " + why;
  return {};
}

}  // namespace

int check_game(std::string* why) {
  std::string board_why;
  if (!check_board(&board_why)) return game_fail(why, board_why);
  const game_image_t now = take_image();
  position_snapshot_t saved;
  take_snapshot(saved);
  const auto flags_kept = brd.move_flags;
  const auto moves_kept = brd.move_array;
  const auto rep_w_kept = brd.repetition_list_w;
  const auto rep_b_kept = brd.repetition_list_b;
  const auto head_w = brd.repetition_head_w;
  const auto head_b = brd.repetition_head_b;
  const bool cut_kept = repetition_lists_cut;
  const unsigned ply_kept = brd.current_ply;
  brd.current_ply = 0;

  const std::string replay_why = replay_game();
  const game_image_t fresh = take_image();

  restore_snapshot(saved);
  brd.move_flags = flags_kept;
  brd.move_array = moves_kept;
  brd.repetition_list_w = rep_w_kept;
  brd.repetition_list_b = rep_b_kept;
  brd.repetition_head_w = head_w;
  brd.repetition_head_b = head_b;
  repetition_lists_cut = cut_kept;
  brd.current_ply = ply_kept;

  if (!replay_why.empty()) return game_fail(why, replay_why);
  for (int sq = 0; sq < 128; ++sq)
    if (now.squares[static_cast<std::size_t>(sq)] != fresh.squares[static_cast<std::size_t>(sq)]) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "square 0x%02x differs from the replay", sq);
      return game_fail(why, buf);
    }
  if (now.counts != fresh.counts) return game_fail(why, "piece counts differ from the replay");
  const std::string d = flags_differ(now.flags, fresh.flags);
  if (!d.empty()) return game_fail(why, "root record differs from the replay in " + d);
  if (now.side != fresh.side) return game_fail(why, "side to move differs from the replay");
  if (now.rep_w != fresh.rep_w) return game_fail(why, "White's repetition list differs from the replay");
  if (now.rep_b != fresh.rep_b) return game_fail(why, "Black's repetition list differs from the replay");
  return 1;
}
