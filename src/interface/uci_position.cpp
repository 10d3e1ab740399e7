#include <cstring>
#include <string_view>

#include "board/data.h"
#include "board/execute.h"
#include "board/helpers.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "interface/chessio.h"
#include "interface/main.h"
#include "interface/moveread.h"
#include "interface/uci.h"
#include "interface/uci_parts.h"
#include "log/logger.h"

uci_position_tag uci_position{};

namespace uci_parts {

bool position_refused = false;

bool same_move(const move_t& a, const move_t& b) {
  return a.from_to == b.from_to && move_promotion(a) == move_promotion(b);
}

bool read_move_word(std::string_view w, move_t& m) {
  if (w.size() != 4 && w.size() != 5) return false;
  auto file_ok = [](char c) { return c >= 'a' && c <= 'h'; };
  auto rank_ok = [](char c) { return c >= '1' && c <= '8'; };
  if (!file_ok(w[0]) || !rank_ok(w[1]) || !file_ok(w[2]) || !rank_ok(w[3])) return false;
  m = move_t{};
  m.from_to = make_from_to(16 * (w[1] - '1') + (w[0] - 'a'), 16 * (w[3] - '1') + (w[2] - 'a'));
  if (w.size() == 5) {
    const int piece = promotion_piece(w[4], false);
    if (piece == 0) return false;
    m.special = SPECIAL_PROMOTION;
    m.cap_pro = piece << 8;
  }
  return true;
}

}  // namespace uci_parts

using namespace uci_parts;

namespace {

// --------------------------------------------------------------- positions

// Set-ups of UCI positions keep the tables, as a game does from move to move:
// the GUI sends the whole game before every move. "ucinewgame" clears them.
struct tables_kept {
  int before = brd.gameopt.options;
  tables_kept() { brd.gameopt.options |= OPT_KEEP_TABLES; }
  ~tables_kept() { brd.gameopt.options = (brd.gameopt.options & ~OPT_KEEP_TABLES) | (before & OPT_KEEP_TABLES); }
  tables_kept(const tables_kept&) = delete;
  tables_kept& operator=(const tables_kept&) = delete;
};

// Plays the move at the root when legal; a pawn reaching the last rank must say
// what it becomes.
bool play_move(move_t& m) {
  move_t probe = m;
  if (verify_move(probe, 0, brd.turn) == 0) return false;
  if (move_promotion(probe) != move_promotion(m)) return false;
  if (make_root_move(the_game, probe) == 0) return false;
  m = probe;
  return true;
}

bool setup_base(const uci_position_tag& p) {
  std::array<char, UCI_FEN_SIZE> text = p.fen;
  int ok = 0;
  {
    const tables_kept keep;
    ok = p.startpos ? setup_board(nullptr) : setup_board(text.data());
  }
  if (ok == 0) return false;
  // A new position starts a new record of moves, as "setboard" does.
  the_game->current_move = 0;
  the_game->last_in_book = 0;
  return true;
}

void take_back(int n) {
  for (int i = 0; i < n; ++i) unmake_root_move(the_game);
}

// Plays from.moves[first..count) or none of them: the index of the move that
// was not legal, or -1.
int play_moves(uci_position_tag& from, int first) {
  for (int i = first; i < from.count; ++i) {
    if (!play_move(from.moves[static_cast<std::size_t>(i)])) {
      take_back(i - first);
      return i;
    }
  }
  return -1;
}

[[noreturn]] void lost_position() { log_quit("uci: the previous position cannot be set up again.\n"); }

// The GUI's position in place of the current one; false, with the current one
// kept, when a move is not legal there.
bool change_position(uci_position_tag& next, int& bad_move) {
  uci_position_tag& now = uci_position;
  const bool same_base = next.startpos == now.startpos && (next.startpos || next.fen == now.fen);
  if (same_base) {
    // The usual case in a game: the same game with a move or two more.
    int common = 0;
    while (common < now.count && common < next.count &&
           same_move(now.moves[static_cast<std::size_t>(common)], next.moves[static_cast<std::size_t>(common)])) {
      ++common;
    }
    take_back(now.count - common);
    bad_move = play_moves(next, common);
    if (bad_move < 0) {
      for (int i = common; i < next.count; ++i)
        now.moves[static_cast<std::size_t>(i)] = next.moves[static_cast<std::size_t>(i)];
      now.count = next.count;
      return true;
    }
    if (play_moves(now, common) >= 0) lost_position();
    return false;
  }
  if (!setup_base(next)) {
    bad_move = -1;
    return false;
  }
  bad_move = play_moves(next, 0);
  if (bad_move < 0) {
    now = next;
    return true;
  }
  if (!setup_base(now) || play_moves(now, 0) >= 0) lost_position();
  return false;
}

// The fields of a FEN in the forms the set-up reads: the board of eight ranks
// of eight squares, the side to move, castling rights, e.p. square and the two
// counters. What the set-up checks itself (kings, counts, check) is left to it.
bool fen_fields_sound(const char* fen, const char*& why) {
  words w{fen};
  const std::string_view board = w.next();
  int ranks = 1;
  int squares = 0;
  for (const char c : board) {
    if (c == '/') {
      if (squares != 8) break;
      ++ranks;
      squares = 0;
    } else if (c >= '1' && c <= '8') {
      squares += c - '0';
    } else if (std::strchr("kqrbnpKQRBNP", c) != nullptr) {
      ++squares;
    } else {
      squares = 99;
    }
    if (squares > 8) break;
  }
  if (ranks != 8 || squares != 8) {
    why = "the board is not eight ranks of eight squares";
    return false;
  }
  const std::string_view side = w.next();
  if (side != "w" && side != "b") {
    why = "the side to move is not w or b";
    return false;
  }
  const std::string_view castling = w.next();
  if (!castling.empty() && castling != "-") {
    for (std::size_t i = 0; i < castling.size(); ++i) {
      if (std::strchr("KQkq", castling[i]) == nullptr || castling.find(castling[i], i + 1) != std::string_view::npos) {
        why = "the castling rights are not written with K, Q, k, q or -";
        return false;
      }
    }
  }
  // A square no capture could go to (wrong rank, no pawn that just passed it)
  // is dropped by the set-up as in every other reader; only what names no
  // square at all is refused.
  const std::string_view ep = w.next();
  if (!ep.empty() && ep != "-" && (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] < '1' || ep[1] > '8')) {
    why = "the e.p. square is no square";
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    std::int64_t n = 0;
    const std::string_view counter = w.next();
    if (!counter.empty() && (!word_number(counter, n) || n < 0)) {
      why = "the move counters are not numbers";
      return false;
    }
  }
  if (!w.next().empty()) {
    why = "there is more than a FEN's six fields";
    return false;
  }
  return true;
}

int set_position(const char* args) {
  // Large: kept out of the stack.
  static uci_position_tag next;
  next = uci_position_tag{};
  words w{args};
  const std::string_view kind = w.next();
  std::string_view word;
  if (kind == "startpos") {
    word = w.next();
  } else if (kind == "fen") {
    text_line fen;
    int fields = 0;
    for (word = w.next(); !word.empty() && word != "moves"; word = w.next()) {
      fen.add(fields++ == 0 ? "%.*s" : " %.*s", text_size(word), word.data());
    }
    if (fields == 0) {
      tell("position fen: no FEN given; the position stays as it was");
      return 0;
    }
    if (fen.len >= next.fen.size()) {
      tell("position fen: the FEN is too long; the position stays as it was");
      return 0;
    }
    const char* why = "";
    if (!fen_fields_sound(fen.buf.data(), why)) {
      tell("position fen: %s; the position stays as it was", why);
      return 0;
    }
    next.startpos = false;
    std::memcpy(next.fen.data(), fen.buf.data(), fen.len + 1);
  } else if (kind.empty()) {
    tell("position: startpos or fen expected; the position stays as it was");
    return 0;
  } else {
    tell("position: %.*s is neither startpos nor fen; the position stays as it was", text_size(kind), kind.data());
    return 0;
  }
  if (!word.empty() && word != "moves") {
    tell("position: %.*s where moves was expected; the position stays as it was", text_size(word), word.data());
    return 0;
  }
  if (word == "moves") {
    for (word = w.next(); !word.empty(); word = w.next()) {
      if (next.count == UCI_MAX_MOVES) {
        tell("position: more than %d moves; the position stays as it was", UCI_MAX_MOVES);
        return 0;
      }
      if (!read_move_word(word, next.moves[static_cast<std::size_t>(next.count)])) {
        tell("position: %.*s is no move; the position stays as it was", text_size(word), word.data());
        return 0;
      }
      ++next.count;
    }
  }
  int bad = -1;
  if (change_position(next, bad)) return 1;
  if (bad < 0) {
    tell("position fen: no legal position; the position stays as it was");
  } else {
    char text[6];
    tell("position: move %d (%s) is not legal; the position stays as it was", bad + 1,
         uci_move_text(next.moves[static_cast<std::size_t>(bad)], text));
  }
  return 0;
}

}  // namespace

int uci_set_position(const char* args) {
  const int done = set_position(args);
  position_refused = done == 0;
  return done;
}

bool uci_position_refused() { return position_refused; }
