#include "interface/uci.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "board/attacks.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/helpers.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "interface/chessio.h"
#include "interface/engine_move.h"
#include "interface/input.h"
#include "interface/main.h"
#include "interface/moveread.h"
#include "log/logger.h"
#include "search/history.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/multipv.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/strong.h"
#include "search/thread_state.h"
#include "search/threads.h"
#include "search/transref.h"

bool uci_mode = false;
std::FILE* uci_out = stdout;
uci_position_tag uci_position{};

namespace {

using wall_clock = std::chrono::steady_clock;

// Room for the longest value of an option (a book file's path).
constexpr std::size_t OPTION_VALUE_SIZE = 1024;
constexpr std::size_t OPTION_NAME_SIZE = 64;

// ------------------------------------------------------------------ output

// Lines sent so far: tells whether a line is still the last one the GUI got.
unsigned long long lines_sent = 0;

void send(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void send(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(uci_out, fmt, ap);
  va_end(ap);
  std::fputc('\n', uci_out);
  std::fflush(uci_out);
  ++lines_sent;
}

// "info string": what the GUI is told about a line the engine did not carry out.
void tell(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tell(const char* fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  send("info string %s", text);
  log_msg("uci: told the GUI: %s\n", text);
}

// One output line built in pieces; cut (never overrun) when it would not fit.
struct text_line {
  std::array<char, 1024> buf{};
  std::size_t len = 0;

  void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (len >= buf.size() - 1) return;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf.data() + len, buf.size() - len, fmt, ap);
    va_end(ap);
    if (n > 0) len = std::min(buf.size() - 1, len + static_cast<std::size_t>(n));
  }
};

// ------------------------------------------------------------------- words

bool is_blank(char c) { return c == ' '; }

// The words of a line, one after the other; an empty view at its end.
struct words {
  const char* p;

  std::string_view next() {
    while (is_blank(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
    return {start, static_cast<std::size_t>(p - start)};
  }
  std::string_view peek() const {
    words copy = *this;
    return copy.next();
  }
  // The rest of the line, blanks before it skipped.
  const char* rest() const {
    const char* q = p;
    while (is_blank(*q)) ++q;
    return q;
  }
};

int text_size(std::string_view s) { return static_cast<int>(std::min<std::size_t>(s.size(), 200)); }

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] | 0x20) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] | 0x20) : b[i];
    if (x != y) return false;
  }
  return true;
}

// A whole word as a decimal number (an optional minus sign and digits only).
bool word_number(std::string_view w, std::int64_t& value) {
  if (w.empty()) return false;
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
  return ec == std::errc{} && end == w.data() + w.size();
}

// ------------------------------------------------------------------- input

std::array<char, UCI_LINE_SIZE> line_buf{};

// Set at the end of the input: nothing more will come.
bool input_ended = false;

// Set when the GUI's last "position" was refused, until one is set up: a search
// of the position before it would answer a question the GUI did not ask.
bool position_refused = false;

// One line of standard input into line_buf in the UCI form: a line longer than
// the buffer is refused whole, and a read error ends the input as its end does.
// bytes: what was taken from the input.
read_result read_uci_line(int& bytes) {
  const read_result r = read_line(stdin, line_buf.data(), line_buf.size(), UCI_LINE, bytes);
  return r == read_result::ERROR ? read_result::END : r;
}

// A line too long to be read is refused whole; when it was a position, the
// position is refused with it.
void refuse_long_line() {
  words w{line_buf.data()};
  if (w.next() == "position") position_refused = true;
  tell("line longer than %d characters ignored", UCI_LINE_SIZE - 1);
}

// --------------------------------------------------------------- the search

// The "go" being carried out, from the command to its "bestmove".
struct search_tag {
  bool running = false;
  bool infinite = false;
  bool ponder = false;     // started as "go ponder"
  bool ponderhit = false;  // ... and the GUI said the expected move came
  bool stop = false;
  wall_clock::time_point started{};
  bool node_limited = false;  // its last info line must give the nodes counted
};
search_tag current_search{};

// The last info line of the running search that had a line: its first move,
// what it said of it, and when it was sent.
struct report_tag {
  move_t move{};
  int depth = 0;
  int score = 0;
  int what = 0;
  unsigned long long stamp = 0;
  bool after_ponderhit = false;
  std::int64_t nodes = 0;
};
report_tag last_report{};

// The line of the last search and its root. When the same position is
// searched again, the table answers the first iterations with the move
// alone, from what that search left; its reply there may be gone from the
// table since, but that search's line still has it.
struct searched_line_tag {
  position_hash_t root{};
  move_t best{};
  move_t reply{};
};
searched_line_tag previous_search_line{};

// The last info line of the running search with an exact score, and the line
// of its last completed iteration: what a search that ends on a bound, or on
// a line of another move, sends again for the move it plays.
struct exact_line_tag {
  int depth = 0;
  int seldepth = 0;
  int score = 0;
  std::array<move_t, MAX_PV> moves{};
};
exact_line_tag last_exact{};
exact_line_tag last_completed{};

// The same move, an underpromotion not taken for the queen's.
bool same_move(const move_t& a, const move_t& b) {
  return a.from_to == b.from_to && move_promotion(a) == move_promotion(b);
}

// The last line the search sent is a bound, or a line of another move (a fail
// low falls back on the move it set out to refute): the latest exact line of
// the move played, when there is one, is sent again.
const exact_line_tag* line_to_send_again(const move_t& best) {
  const report_tag& r = last_report;
  const bool bound = r.what == POST_FAIL_HIGH || r.what == POST_FAIL_LOW;
  if (r.stamp == 0 || (same_move(r.move, best) && !bound)) return nullptr;
  if (same_move(last_exact.moves[0], best)) return &last_exact;
  if (same_move(last_completed.moves[0], best)) return &last_completed;
  return nullptr;
}

// The number of an info line that reports the whole search: under MultiPV
// it is line 1.
int final_line_number() { return multipv_holds_posts() ? 1 : 0; }

// A search that neither its clock nor its depth ends: only "stop" does (and
// "ponderhit" for a ponder search that has run out of depth).
bool waits_for_gui() {
  const search_tag& s = current_search;
  return !s.stop && (s.infinite || (s.ponder && !s.ponderhit));
}

// The reply worth pondering on after best: the search's second move, when legal.
bool ponder_reply(const move_t& best, move_t& reply) {
  if (reply.from_to == 0) return false;
  move_t played = best;
  if (make_root_move(the_game, played) == 0) return false;
  const bool legal = complete_root_move(reply);
  unmake_root_move(the_game);
  return legal;
}

// The table's move for the position after best, when it is legal there: the
// reply to ponder on when the search's line ends with its first move.
move_t table_reply_to(const move_t& best) {
  move_t reply{};
  move_t played = best;
  if (make_root_move(the_game, played) == 0) return reply;
  reply = table_root_move();
  unmake_root_move(the_game);
  return reply;
}

// After a book move the GUI may ponder on the book's most played reply, as
// the engine itself does in a game.
move_t book_reply_to(const move_t& best) {
  move_t reply{};
  move_t played = best;
  if (make_root_move(the_game, played) == 0) return reply;
  book_reply(reply);
  unmake_root_move(the_game);
  return reply;
}

void add_score(text_line& line, int score) {
  if (score > MATE_BOUND || score < -MATE_BOUND) {
    line.add("mate %d", uci_mate_moves(score));
  } else {
    line.add("cp %d", score);
  }
}

void add_search_figures(text_line& line) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(wall_clock::now() - current_search.started).count();
  const long long nodes = static_cast<long long>(search_nodes());
  const long long nps = ms > 0 ? nodes * 1000LL / static_cast<long long>(ms) : 0;
  line.add(" nodes %lld nps %lld time %lld", nodes, nps, static_cast<long long>(ms));
}

// " pv" and the moves as far as they are legal one after the other from the
// root; the search is over, so they may be played on the board to see.
void add_legal_line(text_line& line, const move_t* moves, int count) {
  int played = 0;
  for (; played < count; ++played) {
    move_t probe = moves[played];
    if (probe.from_to == 0 || make_root_move(the_game, probe) == 0) break;
    char text[6];
    line.add("%s %s", played == 0 ? " pv" : "", uci_move_text(probe, text));
  }
  for (int i = 0; i < played; ++i) unmake_root_move(the_game);
}

// Before the bestmove of a search the GUI gets the move played in an info
// line, unless the last line it got says it already. A line sent before the
// engine saw the ponderhit belongs, for the GUI, to the ponder search.
void report_move_played(const move_t& best, const move_t& reply, bool line_is_best, int score) {
  const report_tag& r = last_report;
  const bool reported = r.stamp != 0 && same_move(r.move, best);
  const bool hit = current_search.ponder && current_search.ponderhit;
  // Lines answered by the table count no nodes: a search that went on from
  // them tells what it counted.
  const bool nodes_told =
      (!current_search.node_limited && (r.nodes != 0 || search_nodes() == 0)) || r.nodes == search_nodes();
  // A bound is no evaluation of the move played: the search ends with an exact line.
  const bool bound = r.what == POST_FAIL_HIGH || r.what == POST_FAIL_LOW;
  if (reported && !bound && r.stamp == lines_sent && (!hit || r.after_ponderhit) && nodes_told) return;
  const int number = final_line_number();
  text_line line;
  if (const exact_line_tag* again = line_to_send_again(best)) {
    // The last complete line of this move, with the search's figures of now.
    line.add("info depth %d seldepth %d ", again->depth, again->seldepth);
    if (number > 0) line.add("multipv %d ", number);
    line.add("score ");
    add_score(line, again->score);
    add_search_figures(line);
    int count = 0;
    while (count < MAX_PV && again->moves[static_cast<std::size_t>(count)].from_to != 0) ++count;
    add_legal_line(line, again->moves.data(), count);
    send("%s", line.buf.data());
    return;
  }
  // Without a line of its own the move gets the search's result. A move
  // known only by a fail high has no exact score: its bound is the best
  // estimate there is.
  const int depth = reported ? r.depth : iterations_completed;
  line.add("info depth %d seldepth %d ", depth, std::max(depth, static_cast<int>(srch->selective_depth)));
  if (number > 0) line.add("multipv %d ", number);
  line.add("score ");
  add_score(line, reported ? r.score : score);
  add_search_figures(line);
  std::array<move_t, MAX_PV> moves{};
  int count = 0;
  if (line_is_best) {
    while (count < MAX_PV && brd.principal_variation[0][static_cast<std::size_t>(count)].from_to != 0) {
      moves[static_cast<std::size_t>(count)] = brd.principal_variation[0][static_cast<std::size_t>(count)];
      ++count;
    }
  }
  if (count == 0) moves[static_cast<std::size_t>(count++)] = best;
  if (count == 1 && reply.from_to != 0) moves[static_cast<std::size_t>(count++)] = reply;
  add_legal_line(line, moves.data(), count);
  send("%s", line.buf.data());
}

void send_bestmove(const engine_move_found& found) {
  const move_t& best = found.move;
  char best_text[6];
  if (best.from_to == 0) {
    send("bestmove 0000");
    return;
  }
  uci_move_text(best, best_text);
  move_t reply{};
  if (!found.searched) {
    reply = book_reply_to(best);
  } else if (const exact_line_tag* again = line_to_send_again(best)) {
    // The reply of the line sent again for the move.
    reply = again->moves[1];
  } else if (found.line_is_best) {
    reply = brd.principal_variation[0][1];
  }
  if (!ponder_reply(best, reply)) reply = found.searched ? table_reply_to(best) : move_t{};
  const searched_line_tag& before = previous_search_line;
  if (reply.from_to == 0 && found.searched && before.root == brd.move_flags[0].hash && same_move(before.best, best)) {
    reply = before.reply;
    if (!ponder_reply(best, reply)) reply = move_t{};
  }
  if (found.searched) previous_search_line = searched_line_tag{brd.move_flags[0].hash, best, reply};
  if (found.searched) report_move_played(best, reply, found.line_is_best, found.score);
  char reply_text[6];
  if (reply.from_to != 0) {
    send("bestmove %s ponder %s", best_text, uci_move_text(reply, reply_text));
  } else {
    send("bestmove %s", best_text);
  }
  log_msg("uci: bestmove %s\n", best_text);
}

// Mated or stalemated: the only report there is.
void report_no_move() {
  send("info depth 0 seldepth 0 score %s nodes 0 nps 0 time 0", king_in_check_at(0) != 0 ? "mate 0" : "cp 0");
}

void dispatch(const char* line);

// After a search that may end only by the GUI's word: lines until it comes.
void wait_for_gui() {
  while (waits_for_gui() && !input_ended) {
    int bytes = 0;
    input_pending = 0;
    const read_result r = read_uci_line(bytes);
    if (r == read_result::END) {
      input_ended = true;
      log_msg("uci: the input ended during a search.\n");
    } else if (r == read_result::TOO_LONG) {
      refuse_long_line();
    } else {
      dispatch(line_buf.data());
    }
  }
}

void run_go(const uci_go_tag& go) {
  // As "go" in a game: the engine plays the side to move.
  computer_color = brd.turn;
  uci_set_clock(go);
  current_search = search_tag{true, go.infinite, go.ponder, false, false, wall_clock::now()};
  current_search.node_limited = go.nodes > 0;
  srch->selective_depth = 0;
  last_report = report_tag{};
  last_exact = exact_line_tag{};
  last_completed = exact_line_tag{};
  // Kept out of the stack, as large as it is.
  static std::array<move_t, UCI_MAX_SEARCHMOVES> root_moves{};

  engine_move_request request;
  request.depth = go.depth > 0 ? go.depth : brd.gameopt.maxdepth;
  request.state = go.ponder ? PONDERING : SEARCHING;
  request.book = uci_go_asks_book(go);
  request.nodes = go.nodes;
  request.mate_moves = go.mate;
  request.root_moves = root_moves.data();
  request.root_move_count = uci_root_moves(go, root_moves.data());
  // Mate and stalemate are told apart by the check alone: nothing to search.
  request.search_without_moves = false;
  // An analysis is never limited: say so, since the GUI asked for a limit.
  request.play = !go.infinite;
  if (go.infinite && strength_limited) tell("UCI_LimitStrength holds for play; this analysis runs at full strength");
  const engine_move_found found = find_engine_move(request);
  if (found.move.from_to == 0 && !found.searched) report_no_move();
  if (found.from_book) {
    char text[6];
    tell("book move %s", uci_move_text(found.move, text));
  }
  wait_for_gui();
  current_search.running = false;
  send_bestmove(found);
  reply_sent();
}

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

// A move word of UCI: two squares and a promotion letter, e.g. e2e4, e7e8q.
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

// ------------------------------------------------------------------ options

bool read_flag(std::string_view value, bool& flag) {
  if (same_letters(value, "true")) {
    flag = true;
    return true;
  }
  if (same_letters(value, "false")) {
    flag = false;
    return true;
  }
  return false;
}

// The table holds a power of two entries: its key bits are those of the mask.
int current_key_bits() { return ttable ? static_cast<int>(std::bit_width(tt_sizemask)) : TT_DEFAULT_BITS; }

int set_hash(std::string_view value) {
  std::int64_t mb = 0;
  if (!word_number(value, mb) || mb < UCI_HASH_MIN_MB || mb > UCI_HASH_MAX_MB) {
    tell("Hash: %.*s is no size from %d to %d megabytes", text_size(value), value.data(), UCI_HASH_MIN_MB,
         UCI_HASH_MAX_MB);
    return 0;
  }
  const int bits = uci_hash_key_bits(static_cast<int>(mb));
  if (!ttable || bits != current_key_bits()) {
    // Not shrunk to what fits: the table asked for, or the one there.
    if (resize_transref_table(bits) == -1) {
      if (ttable)
        tell("Hash: no table of %d megabytes could be allocated; the table stays at %d megabytes", static_cast<int>(mb),
             uci_hash_megabytes(current_key_bits()));
      else
        tell("Hash: no table of %d megabytes could be allocated", static_cast<int>(mb));
      return 0;
    }
  }
  brd.gameopt.transref_size = current_key_bits();
  // A GUI that names a size wants the table used.
  brd.gameopt.options |= OPT_TRANSREF;
  tt_clear();
  log_msg("uci: hash table of 2^%d entries.\n", brd.gameopt.transref_size);
  return 1;
}

int set_flag(const char* name, std::string_view value, int bit) {
  bool on = false;
  if (!read_flag(value, on)) {
    tell("%s: %.*s is neither true nor false", name, text_size(value), value.data());
    return 0;
  }
  brd.gameopt.options = on ? (brd.gameopt.options | bit) : (brd.gameopt.options & ~bit);
  return 1;
}

int set_ponder(std::string_view value) { return set_flag("Ponder", value, OPT_PONDER); }
int set_own_book(std::string_view value) { return set_flag("OwnBook", value, OPT_BOOK); }

// The file the book is read from when OwnBook is on; the file alone does not
// switch the book on, which the GUI shows as OwnBook.
int set_book_file(std::string_view value) {
  char path[OPTION_VALUE_SIZE];
  std::snprintf(path, sizeof path, "%.*s", static_cast<int>(value.size()), value.data());
  book_stream f;
  if (const int opened = book_open(path, f); opened != BOOK_OPENED) {
    if (opened == BOOK_NOT_A_BOOK)
      tell("Book File: %.200s is no opening book; the book stays as it was", path);
    else
      tell("Book File: cannot open %.200s; the book stays as it was", path);
    return 0;
  }
  book_file = std::move(f);
  log_msg("uci: book file %s.\n", path);
  return 1;
}

int set_threads(std::string_view value) {
  std::int64_t n = 0;
  if (!word_number(value, n) || n < 1 || n > max_search_threads()) {
    tell("Threads: %.*s is no number of threads from 1 to %d", text_size(value), value.data(), max_search_threads());
    return 0;
  }
  set_search_threads(static_cast<int>(n));
  log_msg("uci: %d threads.\n", search_threads());
  return 1;
}

int set_multipv(std::string_view value) {
  std::int64_t k = 0;
  if (!word_number(value, k) || k < MULTIPV_MIN || k > MULTIPV_MAX || !set_multipv_lines(static_cast<int>(k))) {
    tell("MultiPV: %.*s is no number of lines from %d to %d", text_size(value), value.data(), MULTIPV_MIN, MULTIPV_MAX);
    return 0;
  }
  log_msg("uci: %d lines.\n", multipv_lines);
  return 1;
}

int set_search(std::string_view value) {
  char word[OPTION_VALUE_SIZE];
  std::snprintf(word, sizeof word, "%.*s", static_cast<int>(value.size()), value.data());
  const int kind = search_kind_of(word);
  if (kind < 0) {
    tell("Search: %.*s is neither classic nor strong", text_size(value), value.data());
    return 0;
  }
  search_kind = kind;
  log_msg("uci: %s search.\n", search_kind_name(search_kind));
  return 1;
}

int set_limit_strength(std::string_view value) {
  bool on = false;
  if (!read_flag(value, on)) {
    tell("UCI_LimitStrength: %.*s is neither true nor false", text_size(value), value.data());
    return 0;
  }
  strength_limited = on;
  log_msg("uci: strength %s.\n", on ? "limited" : "full");
  return 1;
}

int set_elo(std::string_view value) {
  std::int64_t elo = 0;
  if (!word_number(value, elo) || elo < STRENGTH_ELO_MIN || elo > STRENGTH_ELO_MAX ||
      !set_strength_elo(static_cast<int>(elo))) {
    tell("UCI_Elo: %.*s is no rating from %d to %d", text_size(value), value.data(), STRENGTH_ELO_MIN,
         STRENGTH_ELO_MAX);
    return 0;
  }
  log_msg("uci: rating %d.\n", strength_elo);
  return 1;
}

int clear_hash(std::string_view) {
  tt_clear();
  ph_clear();
  log_msg("uci: tables cleared.\n");
  return 1;
}

enum class option_kind { SPIN, CHECK, COMBO, STRING, BUTTON };

// What "uci" announces as an option's default: where it stands now. The field
// of the option's kind counts.
struct option_value {
  int number = 0;         // spin
  bool on = false;        // check
  const char* text = "";  // combo, string
};

option_value hash_now() { return {.number = uci_hash_megabytes(current_key_bits())}; }
option_value ponder_now() { return {.on = (brd.gameopt.options & OPT_PONDER) != 0}; }
// The book is off until the GUI asks for it (uci_loop).
option_value own_book_now() { return {.on = false}; }
option_value multipv_now() { return {.number = multipv_lines}; }
option_value threads_now() { return {.number = search_threads()}; }
option_value search_now() { return {.text = search_kind_name(search_kind)}; }
option_value limit_strength_now() { return {.on = strength_limited}; }
option_value elo_now() { return {.number = strength_elo}; }
option_value book_file_now() { return {.text = bookstat.name[0] != '\0' ? bookstat.name : DEFAULT_BOOK_NAME}; }

// Each option once: how it is announced and how it is set. An option added
// here is announced by "uci" and set by "setoption" with no other change.
struct uci_option_tag {
  const char* name;
  option_kind kind;
  int (*set)(std::string_view value);
  option_value (*now)() = nullptr;  // none for a button
  int min = 0;                      // spin
  int max = 0;
  const char* const* vars = nullptr;  // combo: its values, up to a null one
};

constexpr std::array<const char*, 3> search_vars{{"classic", "strong", nullptr}};

// Not constexpr: the most threads depend on the machine.
const std::array<uci_option_tag, 10> uci_options{{
    {.name = "Hash",
     .kind = option_kind::SPIN,
     .set = set_hash,
     .now = hash_now,
     .min = UCI_HASH_MIN_MB,
     .max = UCI_HASH_MAX_MB},
    {.name = "Threads",
     .kind = option_kind::SPIN,
     .set = set_threads,
     .now = threads_now,
     .min = 1,
     .max = max_search_threads()},
    {.name = "Ponder", .kind = option_kind::CHECK, .set = set_ponder, .now = ponder_now},
    {.name = "OwnBook", .kind = option_kind::CHECK, .set = set_own_book, .now = own_book_now},
    {.name = "Book File", .kind = option_kind::STRING, .set = set_book_file, .now = book_file_now},
    {.name = "MultiPV",
     .kind = option_kind::SPIN,
     .set = set_multipv,
     .now = multipv_now,
     .min = MULTIPV_MIN,
     .max = MULTIPV_MAX},
    {.name = "Clear Hash", .kind = option_kind::BUTTON, .set = clear_hash},
    {.name = "Search", .kind = option_kind::COMBO, .set = set_search, .now = search_now, .vars = search_vars.data()},
    {.name = "UCI_LimitStrength", .kind = option_kind::CHECK, .set = set_limit_strength, .now = limit_strength_now},
    {.name = "UCI_Elo",
     .kind = option_kind::SPIN,
     .set = set_elo,
     .now = elo_now,
     .min = STRENGTH_ELO_MIN,
     .max = STRENGTH_ELO_MAX},
}};

// The option's line of the "uci" reply.
void announce(const uci_option_tag& o) {
  const option_value v = o.now != nullptr ? o.now() : option_value{};
  switch (o.kind) {
    case option_kind::SPIN:
      send("option name %s type spin default %d min %d max %d", o.name, v.number, o.min, o.max);
      break;
    case option_kind::CHECK: send("option name %s type check default %s", o.name, v.on ? "true" : "false"); break;
    case option_kind::COMBO: {
      text_line line;
      line.add("option name %s type combo default %s", o.name, v.text);
      for (const char* const* var = o.vars; var != nullptr && *var != nullptr; ++var) line.add(" var %s", *var);
      send("%s", line.buf.data());
      break;
    }
    case option_kind::STRING: send("option name %s type string default %s", o.name, v.text); break;
    case option_kind::BUTTON: send("option name %s type button", o.name); break;
  }
}

// ----------------------------------------------------------------- commands

void identify() {
  send("id name %s %s", ENGINE_NAME, VERSION_TEXT);
  send("id author %s", UCI_AUTHOR);
  for (const uci_option_tag& o : uci_options) announce(o);
  send("uciok");
}

void cmd_uci(const char*) { identify(); }
void cmd_isready(const char*) { send("readyok"); }

void cmd_debug(const char* args) {
  words w{args};
  const std::string_view v = w.next();
  if ((v != "on" && v != "off") || !w.next().empty()) tell("debug: on or off expected");
}

void cmd_setoption(const char* args) { uci_set_option(args); }
void cmd_position(const char* args) { uci_set_position(args); }

// "go" after a refused "position": no search and no move, but the answer the
// GUI waits for, when it would wait for it (after "stop" or "ponderhit").
void answer_refused_go(const uci_go_tag& go) {
  tell("go: the last position was refused; no search until a position is set up");
  current_search = search_tag{true, go.infinite, go.ponder, false, false, wall_clock::now()};
  wait_for_gui();
  current_search.running = false;
  send("bestmove 0000");
}

void cmd_ucinewgame(const char*) {
  // A new game searches as a fresh process would: node-limited searches repeat.
  forget_search_memory();
  if (setup_board(nullptr) == 0) err_quit("setup board");
  if (init_the_game(the_game) == 0) err_quit("init_the_game");
  // The set-up clears the tables unless they are kept: clear them in any case.
  tt_clear();
  ph_clear();
  uci_position.startpos = true;
  uci_position.fen.fill('\0');
  uci_position.count = 0;
  position_refused = false;
  previous_search_line = searched_line_tag{};
  log_msg("uci: new game.\n");
}

void cmd_go(const char* args) {
  uci_go_tag go;
  uci_read_go(args, go);
  if (position_refused) {
    answer_refused_go(go);
  } else {
    run_go(go);
  }
}

void cmd_stop(const char*) {
  // Without a search there is nothing to stop: a "stop" that crossed the
  // bestmove on its way is normal.
  if (!current_search.running) return;
  current_search.stop = true;
  srch->abort_search = 1;
}

void cmd_ponderhit(const char*) {
  if (!current_search.running || !current_search.ponder || current_search.ponderhit) {
    tell("ponderhit ignored: no ponder search is running");
    return;
  }
  current_search.ponderhit = true;
  // The search goes on as the engine's own; the search gives it its budget,
  // counted from the start of pondering.
  if (srch->global_search_state == PONDERING) srch->global_search_state = SEARCHING;
  log_msg("uci: ponder hit.\n");
}

void cmd_quit(const char*) { quit(); }

struct uci_command_tag {
  const char* word;
  void (*handler)(const char* args);
  bool while_searching;  // carried out during a search; the others are refused then
};

constexpr std::array<uci_command_tag, 10> uci_commands{{
    {"uci", cmd_uci, true},
    {"isready", cmd_isready, true},
    {"debug", cmd_debug, true},
    {"setoption", cmd_setoption, false},
    {"ucinewgame", cmd_ucinewgame, false},
    {"position", cmd_position, false},
    {"go", cmd_go, false},
    {"stop", cmd_stop, true},
    {"ponderhit", cmd_ponderhit, true},
    {"quit", cmd_quit, true},
}};

void dispatch(const char* line) {
  words w{line};
  const std::string_view word = w.next();
  if (word.empty()) return;
  for (const uci_command_tag& c : uci_commands) {
    if (word != c.word) continue;
    if (current_search.running && !c.while_searching) {
      tell("%s ignored: the engine is searching", c.word);
      if (c.handler == cmd_position) position_refused = true;
      return;
    }
    c.handler(w.rest());
    return;
  }
  tell("unknown command: %.*s", text_size(word), word.data());
}

}  // namespace

// -------------------------------------------------------------------- entry

bool uci_requested(const char* line) {
  words w{line};
  std::string_view word = w.next();
  while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) word.remove_suffix(1);
  if (word != "uci") return false;
  const std::string_view more = w.next();
  return more.empty() || more == "\n" || more == "\r\n";
}

void uci_take_output() {
  if (uci_mode) return;
  uci_mode = true;
  std::fflush(stdout);
  const int fd = dup(STDOUT_FILENO);
  std::FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (out == nullptr) {
    // Then the protocol shares standard output with whatever else writes there.
    log_msg("uci: could not take standard output over: %s\n", std::strerror(errno));
    if (fd >= 0) close(fd);
    uci_out = stdout;
    return;
  }
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  } else {
    log_msg("uci: could not open /dev/null: %s\n", std::strerror(errno));
  }
  uci_out = out;
}

void uci_loop(bool identify_first) {
  // The console prompt before the "uci" line has no line end: the protocol's
  // first line must start a line of its own.
  if (identify_first && (brd.gameopt.options & OPT_XBOARD) == 0) std::fputc('\n', stdout);
  uci_take_output();
  log_msg("UCI mode.\n");
  // A GUI takes an engine's own book as off unless it switches it on, and
  // analysis asks for the engine's view, not its book: OwnBook is false until
  // set. The book file, once open, stays open for it.
  brd.gameopt.options &= ~OPT_BOOK;
  if (identify_first) identify();
  for (;;) {
    int bytes = 0;
    input_pending = 0;
    const read_result r = read_uci_line(bytes);
    if (r == read_result::END) {
      log_msg("uci: end of input.\n");
      quit();
    }
    if (r == read_result::TOO_LONG) {
      refuse_long_line();
      continue;
    }
    log_msg("uci: %.120s\n", line_buf.data());
    dispatch(line_buf.data());
  }
}

void uci_command(const char* line) { dispatch(line); }

int uci_thinking_input() {
  if (srch->abort_search != 0) return 0;
  if (input_ended) return 1;
  int bytes = 0;
  const read_result r = read_uci_line(bytes);
  input_pending = input_pending > bytes ? input_pending - bytes : 0;
  if (r == read_result::END) {
    input_ended = true;
    log_msg("uci: the input ended during a search.\n");
    // No "stop" can come now: a search without a limit of its own ends here.
    if (current_search.infinite || srch->global_search_state == PONDERING) srch->abort_search = 1;
  } else if (r == read_result::TOO_LONG) {
    refuse_long_line();
  } else {
    dispatch(line_buf.data());
  }
  return srch->abort_search == 0 ? 1 : 0;
}

namespace {

// One info line of the search; multipv 0 for the single-line search, which
// names no number.
void send_info(int depth, int seldepth, int multipv, int what, int score, const std::array<move_t, MAX_PV>& pv) {
  text_line line;
  line.add("info depth %d seldepth %d ", depth, seldepth);
  if (multipv > 0) line.add("multipv %d ", multipv);
  line.add("score ");
  add_score(line, score);
  if (what == POST_FAIL_HIGH) line.add(" lowerbound");
  if (what == POST_FAIL_LOW) line.add(" upperbound");
  add_search_figures(line);
  if (pv[0].from_to != 0) line.add(" pv");
  for (const move_t& m : pv) {
    if (m.from_to == 0) break;
    char text[6];
    line.add(" %s", uci_move_text(m, text));
  }
  send("%s", line.buf.data());
}

}  // namespace

void uci_post(int depth, int what, int score) {
  // The line of an interrupted iteration says nothing the earlier lines did not.
  if (what == POST_ABORTED) return;
  const int seldepth = std::max(depth, static_cast<int>(srch->selective_depth));
  const auto& pv = brd.principal_variation[0];
  send_info(depth, seldepth, 0, what, score, pv);
  if (pv[0].from_to != 0) {
    last_report = report_tag{pv[0], depth, score, what, lines_sent, current_search.ponderhit, search_nodes()};
    if (what == POST_ITERATION || what == POST_BEST_MOVE) last_exact = exact_line_tag{depth, seldepth, score, pv};
    if (what == POST_ITERATION) last_completed = last_exact;
  }
}

void uci_post_lines(const pv_line_tag* lines, int n) {
  for (int i = 0; i < n; ++i)
    send_info(lines[i].depth, lines[i].seldepth, i + 1, POST_ITERATION, lines[i].score, lines[i].moves);
  // The report as a whole is the last line the GUI got: its first line tells
  // the move the engine plays.
  if (n > 0 && lines[0].moves[0].from_to != 0) {
    last_report = report_tag{lines[0].moves[0], lines[0].depth,           lines[0].score, POST_ITERATION,
                             lines_sent,        current_search.ponderhit, search_nodes()};
    last_exact = exact_line_tag{lines[0].depth, lines[0].seldepth, lines[0].score, lines[0].moves};
    last_completed = last_exact;
  }
}

// ------------------------------------------------------------------ commands

namespace {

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

int uci_set_option(const char* args) {
  words w{args};
  if (w.next() != "name") {
    tell("setoption: name expected");
    return 0;
  }
  char name[OPTION_NAME_SIZE];
  std::size_t len = 0;
  bool has_value = false;
  for (std::string_view word = w.next(); !word.empty(); word = w.next()) {
    if (word == "value") {
      has_value = true;
      break;
    }
    if (len + (len != 0 ? 1 : 0) + word.size() >= sizeof name) {
      tell("setoption: unknown option");
      return 0;
    }
    if (len != 0) name[len++] = ' ';
    std::memcpy(name + len, word.data(), word.size());
    len += word.size();
  }
  name[len] = '\0';
  if (len == 0) {
    tell("setoption: an option name is missing");
    return 0;
  }
  std::string_view value = has_value ? std::string_view{w.rest()} : std::string_view{};
  while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
  for (const uci_option_tag& o : uci_options) {
    if (!same_letters(name, o.name)) continue;
    if (o.kind != option_kind::BUTTON && value.empty()) {
      tell("setoption: %s needs a value", o.name);
      return 0;
    }
    if (value.size() >= OPTION_VALUE_SIZE) {
      tell("setoption: the value of %s is too long", o.name);
      return 0;
    }
    return o.set(value);
  }
  tell("setoption: unknown option %s", name);
  return 0;
}

void uci_read_go(const char* args, uci_go_tag& go) {
  struct timed_word {
    const char* word;
    std::int64_t uci_go_tag::*field;
  };
  constexpr std::array<timed_word, 5> times{{{"wtime", &uci_go_tag::wtime},
                                             {"btime", &uci_go_tag::btime},
                                             {"winc", &uci_go_tag::winc},
                                             {"binc", &uci_go_tag::binc},
                                             {"movetime", &uci_go_tag::movetime}}};
  words w{args};
  // The number after word, taken only when it is one, so that a missing value
  // does not swallow the next word.
  auto value_of = [&w](std::string_view word, std::int64_t& v) {
    if (word_number(w.peek(), v)) {
      w.next();
      return true;
    }
    tell("go: %.*s needs a number; ignored", text_size(word), word.data());
    return false;
  };
  for (std::string_view word = w.next(); !word.empty(); word = w.next()) {
    std::int64_t v = 0;
    // Analysis asks for the engine's view of the position, never for its book.
    if (word == "depth" || word == "infinite" || word == "nodes" || word == "mate" || word == "searchmoves") {
      go.analysis = true;
    }
    if (word == "infinite") {
      go.infinite = true;
      continue;
    }
    if (word == "ponder") {
      go.ponder = true;
      continue;
    }
    bool timed = false;
    for (const timed_word& t : times) {
      if (word != t.word) continue;
      timed = true;
      if (!value_of(word, v)) break;
      if (v < 0) {
        tell("go: negative %s ignored", t.word);
      } else {
        go.*t.field = v;
      }
    }
    if (timed) continue;
    if (word == "movestogo" || word == "depth" || word == "mate" || word == "nodes") {
      if (!value_of(word, v)) continue;
      if (v < 1) {
        tell("go: %.*s below 1 ignored", text_size(word), word.data());
        continue;
      }
      if (word == "nodes") {
        go.nodes = v;
        continue;
      }
      const int n = v > INT_MAX ? INT_MAX : static_cast<int>(v);
      (word == "depth" ? go.depth : word == "mate" ? go.mate : go.movestogo) = n;
      continue;
    }
    if (word == "searchmoves") {
      // The list runs to the first word that is no move; a repeat counts once.
      go.searchmoves_given = true;
      bool overflow = false;
      move_t m{};
      while (read_move_word(w.peek(), m)) {
        w.next();
        const auto begin = go.searchmoves.begin();
        const auto end = begin + go.searchmoves_count;
        if (std::any_of(begin, end, [&m](const move_t& seen) { return same_move(seen, m); })) continue;
        if (go.searchmoves_count == UCI_MAX_SEARCHMOVES) {
          overflow = true;
          continue;
        }
        go.searchmoves[static_cast<std::size_t>(go.searchmoves_count++)] = m;
      }
      if (overflow) tell("go: searchmoves: more than %d moves; the rest ignored", UCI_MAX_SEARCHMOVES);
      continue;
    }
    tell("go: unknown word %.*s ignored", text_size(word), word.data());
  }
}

bool uci_go_asks_book(const uci_go_tag& go) { return !go.analysis && !go.ponder; }

int uci_root_moves(const uci_go_tag& go, move_t* moves) {
  int count = 0;
  for (int i = 0; i < go.searchmoves_count; ++i) {
    const move_t& named = go.searchmoves[static_cast<std::size_t>(i)];
    move_t probe = named;
    // As in a position's moves, a pawn reaching the last rank must say what it becomes.
    if (verify_move(probe, 0, brd.turn) == 0 || move_promotion(probe) != move_promotion(named)) {
      char text[6];
      tell("go: searchmoves: %s is not legal here; left out", uci_move_text(named, text));
      continue;
    }
    moves[count++] = probe;
  }
  // The GUI's user asked for a search; with nothing left to choose from, a
  // search of every move answers best what was asked.
  if (go.searchmoves_given && count == 0 && first_legal_move().from_to != 0)
    tell("go: searchmoves: no legal move named; the search takes every move");
  return count;
}

void uci_set_clock(const uci_go_tag& go) {
  // The clock in milliseconds, as the GUI sends it.
  auto ms = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); };
  const bool white = brd.turn == WHITE;
  const std::int64_t own = white ? go.wtime : go.btime;
  const std::int64_t other = white ? go.btime : go.wtime;
  const std::int64_t inc = white ? go.winc : go.binc;
  srch->game_time.fixed_time = 0;
  srch->game_time.moves = 0;
  srch->game_time.increment = 0;
  if (go.infinite) {
    srch->game_time.kind = limit_kind_tag::NO_LIMIT;
  } else if (go.movetime >= 0) {
    // A fixed time per move, as after "st".
    srch->game_time.kind = limit_kind_tag::FIXED_TIME_PER_MOVE;
    std::int64_t fixed = go.movetime;
    // With the clock given as well, the move still comes before the flag:
    // no more than the clock less the reserve any budget of it keeps.
    if (own >= 0) {
      const int left = ms(own);
      fixed = std::min<std::int64_t>(fixed, left - clock_reserve(left));
    }
    srch->game_time.fixed_time = std::max(1, ms(fixed));
  } else if (own >= 0) {
    // The game clock, as after "level" and "time": the same budget as in an xboard game.
    srch->game_time.kind = limit_kind_tag::GAME_CLOCK;
    srch->game_time.left = ms(own);
    if (other >= 0) srch->game_time.o_left = ms(other);
    srch->game_time.increment = inc > 0 ? ms(inc) : 0;
    srch->game_time.moves = go.movestogo;
    srch->game_time.total = srch->game_time.left / 1000;
    clock_reported(srch->game_time.left);
  } else if (go.depth > 0 || go.ponder || go.nodes > 0 || go.mate > 0) {
    // Searches that only "stop", "ponderhit", their depth, nodes or mate may end.
    srch->game_time.kind = limit_kind_tag::NO_LIMIT;
  } else {
    // No limit at all: the engine's own time per move, as in a game without a clock.
    srch->game_time.kind = limit_kind_tag::OWN_TIME_PER_MOVE;
  }
}

int uci_mate_moves(int score) {
  if (score > 0) return (MATE_SCORE - score + 1) / 2;
  return -((MATE_SCORE + score + 1) / 2);
}

int uci_hash_key_bits(int megabytes) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(megabytes) << 20;
  int bits = TT_MIN_BITS;
  while (bits < TT_MAX_BITS && (sizeof(tt_entry_t) << (bits + 1)) <= bytes) ++bits;
  return bits;
}

int uci_hash_megabytes(int key_bits) {
  const std::uint64_t bytes = sizeof(tt_entry_t) << key_bits;
  const auto mb = static_cast<int>((bytes + (1U << 20) - 1) >> 20);
  return mb < 1 ? 1 : mb;
}

char* uci_move_text(const move_t& m, char* buf) {
  if (m.from_to == 0) {
    std::snprintf(buf, 6, "0000");
    return buf;
  }
  square_name(move_from(m), buf);
  square_name(move_to(m), buf + 2);
  const int promo = move_promotion(m);
  buf[4] = promo >= QUEEN && promo <= KNIGHT ? PIECE_LETTERS[promo] : '\0';
  buf[5] = '\0';
  return buf;
}
