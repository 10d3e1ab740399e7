#include <algorithm>
#include <chrono>
#include <climits>

#include "board/attacks.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/helpers.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "interface/chessio.h"
#include "interface/engine_move.h"
#include "interface/main.h"
#include "interface/uci.h"
#include "interface/uci_parts.h"
#include "log/logger.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/multipv.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/thread_state.h"
#include "search/threads.h"
#include "search/transref.h"

using namespace uci_parts;

namespace {

using wall_clock = std::chrono::steady_clock;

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

// What answer finds in the position after best; none when best cannot be played.
move_t reply_after(const move_t& best, void (*answer)(move_t& reply)) {
  move_t reply{};
  move_t played = best;
  if (make_root_move(the_game, played) == 0) return reply;
  answer(reply);
  unmake_root_move(the_game);
  return reply;
}

// The table's move for the position after best, when it is legal there: the
// reply to ponder on when the search's line ends with its first move.
void table_answer(move_t& reply) { reply = table_root_move(); }

// After a book move the GUI may ponder on the book's most played reply, as
// the engine itself does in a game.
void book_answer(move_t& reply) { book_reply(reply); }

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
    reply = reply_after(best, book_answer);
  } else if (const exact_line_tag* again = line_to_send_again(best)) {
    // The reply of the line sent again for the move.
    reply = again->moves[1];
  } else if (found.line_is_best) {
    reply = brd.principal_variation[0][1];
  }
  if (!ponder_reply(best, reply)) reply = found.searched ? reply_after(best, table_answer) : move_t{};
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

// "go" after a refused "position": no search and no move, but the answer the
// GUI waits for, when it would wait for it (after "stop" or "ponderhit").
void answer_refused_go(const uci_go_tag& go) {
  tell("go: the last position was refused; no search until a position is set up");
  current_search = search_tag{true, go.infinite, go.ponder, false, false, wall_clock::now()};
  wait_for_gui();
  current_search.running = false;
  send("bestmove 0000");
}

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

namespace uci_parts {

bool search_running() { return current_search.running; }

void forget_searched_line() { previous_search_line = searched_line_tag{}; }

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

}  // namespace uci_parts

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
