/*
 * Turns typed move text into a move_t in two ways. Algebraic and pawn text is stripped of its
 * marks, read into a move_pattern and matched against the legal moves of the root position;
 * parse_abbreviated hands out a copy of the generator's move, and nothing while a search runs.
 * parse_move builds the move from the characters and asks the board just for the side to move when
 * castling, so its result still has to be verified. In both, m counts only after a return of 1.
 */
#include "interface/moveread.h"

#include <cstring>

#include "board/data.h"
#include "board/execute.h"
#include "board/movegen.h"
#include "board/thread_state.h"
#include "interface/input.h"
#include "interface/main.h"
#include "search/thread_state.h"

namespace {

// Algebraic texts are read against the root position only.
bool idle() { return srch->global_search_state == IDLING; }

// The index of a letter is its piece code, so the order must follow the piece constants; the blank
// fills place 0, which stands for no piece.
constexpr const char* PIECE_SYMBOLS = " KQRBN";
constexpr int NOT_GIVEN = 8;

bool is_file(char c) { return c >= 'a' && c <= 'h'; }
bool is_rank(char c) { return c >= '1' && c <= '8'; }
bool is_text_end(char c) {
  // Where char is signed, bytes above 127 would be negative and pass as an end of the text without
  // this cast.
  const auto u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}
// Code of an upper-case piece letter K, Q, R, B, N; 0 for anything else.
int piece_symbol(char c) {
  // strchr also finds the terminator, so without this test a NUL would come out as piece 6.
  if (c == ' ' || c == '\0') return 0;
  const char* p = std::strchr(PIECE_SYMBOLS, c);
  return p == nullptr ? 0 : static_cast<int>(p - PIECE_SYMBOLS);
}

// What the text tells of a move: the target is needed, while a start file or rank left at
// NOT_GIVEN and a promo of 0 leave that point open in fits.
struct move_pattern {
  int piece = PAWN;
  int promo = 0;
  int f_file = NOT_GIVEN;
  int f_rank = NOT_GIVEN;
  int t_file = 0;
  int t_rank = 0;
};

// The castling words: 2 the long one, 1 the short one, 0 neither.
int castling_word(const char* s, const char* const (&long_words)[3], const char* const (&short_words)[3]) {
  // The long words go first, since each short one begins a long one: tested earlier, "oo" would
  // take "ooo" for the short side.
  for (const char* w : long_words) {
    if (std::strncmp(s, w, std::strlen(w)) == 0) return 2;
  }
  for (const char* w : short_words) {
    if (std::strncmp(s, w, std::strlen(w)) == 0) return 1;
  }
  return 0;
}

// Reads the text of an algebraic or pawn move into pat; false when it is none.
bool read_pattern(const char* b, move_pattern& pat) {
  constexpr const char* long_castle[3] = {"ooo", "000", "OOO"};
  constexpr const char* short_castle[3] = {"oo", "00", "OO"};
  const int castle = castling_word(b, long_castle, short_castle);
  // Castling is matched as a king move: for White "OO" asks for a king going from e1 to g1, file 4
  // to file 6 on rank 0.
  if (castle != 0) {
    pat.piece = KING;
    pat.f_file = 4;
    pat.f_rank = brd.turn == WHITE ? 0 : 7;
    pat.t_file = castle == 2 ? 2 : 6;
    pat.t_rank = pat.f_rank;
    return true;
  }
  auto file = [](char c) { return c - 'a'; };
  auto rank = [](char c) { return c - '1'; };
  if (const int piece = piece_symbol(b[0]); piece != 0) {
    pat.piece = piece;
    if (is_rank(b[1])) {  // N1d2
      if (!is_file(b[2]) || !is_rank(b[3])) return false;
      pat.f_rank = rank(b[1]);
      pat.t_file = file(b[2]);
      pat.t_rank = rank(b[3]);
      return true;
    }
    if (is_file(b[1]) && is_rank(b[2])) {
      if (is_text_end(b[3])) {  // Nf3
        pat.t_file = file(b[1]);
        pat.t_rank = rank(b[2]);
        return true;
      }
      if (!is_file(b[3]) || !is_rank(b[4])) return false;  // Ng1f3
      pat.f_file = file(b[1]);
      pat.f_rank = rank(b[2]);
      pat.t_file = file(b[3]);
      pat.t_rank = rank(b[4]);
      return true;
    }
    if (is_file(b[1]) && is_file(b[2])) {  // Nbd7
      if (!is_rank(b[3])) return false;
      pat.f_file = file(b[1]);
      pat.t_file = file(b[2]);
      pat.t_rank = rank(b[3]);
      return true;
    }
    return false;
  }
  if (!is_file(b[0])) return false;
  // A promotion letter or the end of the text after the target square.
  auto promotion_at = [&pat](char c) {
    if (is_text_end(c)) return true;
    pat.promo = piece_symbol(c);
    return pat.promo != 0;
  };
  if (is_rank(b[1])) {
    if (is_file(b[2])) {  // e2e4, e7e8Q
      if (!is_rank(b[3])) return false;
      pat.f_file = file(b[0]);
      pat.f_rank = rank(b[1]);
      pat.t_file = file(b[2]);
      pat.t_rank = rank(b[3]);
      return promotion_at(b[4]);
    }
    pat.t_file = file(b[0]);  // e4, e8Q
    pat.t_rank = rank(b[1]);
    return promotion_at(b[2]);
  }
  if (is_file(b[1])) {  // exd5, exd8Q
    if (!is_rank(b[2])) return false;
    pat.f_file = file(b[0]);
    pat.t_file = file(b[1]);
    pat.t_rank = rank(b[2]);
    return promotion_at(b[3]);
  }
  return false;
}

// Squares are 16 * rank + file, so f3 is 16 * 2 + 5 = 37. A pattern without a promotion letter
// fits every promotion on its square, which parse_abbreviated calls ambiguous if more than one is
// legal.
bool fits(const move_t& g, const move_pattern& pat) {
  const int from = move_from(g);
  const int to = move_to(g);
  if (to != 16 * pat.t_rank + pat.t_file) return false;
  const plistentry_t* e = brd.BOARD[static_cast<std::size_t>(from)];
  if (e == nullptr || entry_piece(*e) != pat.piece) return false;
  if (pat.f_file != NOT_GIVEN && file_of(from) != pat.f_file) return false;
  if (pat.f_rank != NOT_GIVEN && rank_of(from) != pat.f_rank) return false;
  return pat.promo == 0 || move_promotion(g) == pat.promo;
}

// The move text without blanks and the capture, check and promotion marks.
void strip_move_marks(const char* inbuf, char (&move_buf)[INBUF_SIZE]) {
  // "Ngxf3+" becomes "Ngf3" and "e8=Q" becomes "e8Q"; the n + 1 keeps a place for the terminator,
  // and longer text is cut.
  std::size_t n = 0;
  for (const char* p = inbuf; *p != '\0' && n + 1 < sizeof move_buf; ++p) {
    if (std::strchr(" \nx-+#=", *p) == nullptr) move_buf[n++] = *p;
  }
  move_buf[n] = '\0';
}

}  // namespace

bool looks_like_algebraic(const char* inbuf) {
  char move_buf[INBUF_SIZE];
  strip_move_marks(inbuf, move_buf);
  move_pattern pat;
  return read_pattern(move_buf, pat);
}

int parse_abbreviated(const char* inbuf, move_t& m) {
  if (!idle()) return 0;
  char move_buf[INBUF_SIZE];
  strip_move_marks(inbuf, move_buf);
  move_pattern pat;
  if (!read_pattern(move_buf, pat)) return 0;

  const int count = generate_moves(brd.turn, 0);
  int found = 0;
  for (int i = 0; i < count; ++i) {
    const move_t& g = brd.move_array[static_cast<std::size_t>(i)];
    if (!fits(g, pat)) continue;
    // A generated move may leave the king in check, so each fitting one is tried on the board and
    // taken back whatever the answer. With knights on b1 and f3 and the one on f3 pinned, "Nd2" is
    // therefore not ambiguous.
    if (make_move(g, 0) != 0) {
      ++found;
      m = g;
    }
    undo_move(g, 0);
  }
  clear_move_list(0, count);
  if (found == 1) return 1;
  if (found > 1) std::printf("Ambiguous move\n");
  return 0;
}

int read_move(const char* buf, move_t& m) { return parse_abbreviated(buf, m); }

int promotion_piece(char letter, bool german_too) {
  switch (letter | 0x20) {  // either case
    case 'q': return QUEEN;
    case 'r': return ROOK;
    case 'b': return BISHOP;
    case 'n': return KNIGHT;
    case 'd': return german_too ? QUEEN : 0;
    case 't': return german_too ? ROOK : 0;
    case 'l': return german_too ? BISHOP : 0;
    case 's': return german_too ? KNIGHT : 0;
    default: return 0;
  }
}

int parse_move(const char* inbuf, move_t& m) {
  const std::size_t len = std::strlen(inbuf);
  if (len == 3 && std::strncmp(inbuf, "a3", 2) == 0) {
    m.from_to = make_from_to(0x10, 0x20);
    m.special = SPECIAL_NONE;
    m.cap_pro = 0;
    return 1;
  }
  if (len <= 3) return 0;
  constexpr const char* long_castle[3] = {"o-o-o", "0-0-0", "O-O-O"};
  constexpr const char* short_castle[3] = {"o-o", "0-0", "O-O"};
  if (const int castle = castling_word(inbuf, long_castle, short_castle); castle != 0) {
    const int rank_base = brd.turn == WHITE ? 0x00 : 0x70;
    m.special = SPECIAL_CASTLING;
    m.from_to = make_from_to(rank_base + 4, rank_base + (castle == 2 ? 2 : 6));
    return 1;
  }
  if (!is_file(inbuf[0]) || !is_rank(inbuf[1]) || !is_file(inbuf[2]) || !is_rank(inbuf[3])) return 0;
  // "e7e8q" gives from = 16 * 6 + 4 = 100 and to = 116; cap_pro then holds QUEEN shifted up by 8
  // bits.
  const int from = 16 * (inbuf[1] - '1') + (inbuf[0] - 'a');
  const int to = 16 * (inbuf[3] - '1') + (inbuf[2] - 'a');
  m.from_to = make_from_to(from, to);
  m.special = SPECIAL_NONE;
  m.cap_pro = 0;
  // With at least four characters, index 4 is at worst the terminator. A fifth that is no letter,
  // such as a newline, leaves a plain move.
  const char c = inbuf[4];
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    const int piece = promotion_piece(c, true);
    if (piece == 0) return 0;
    m.cap_pro = piece << 8;
    m.special = SPECIAL_PROMOTION;
  }
  return 1;
}
