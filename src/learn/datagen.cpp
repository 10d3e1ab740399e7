#include "learn/datagen.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/data.h"
#include "board/execute.h"
#include "board/movegen.h"
#include "board/repeat.h"
#include "board/thread_state.h"
#include "eval/network.h"
#include "interface/main.h"
#include "learn/position_record.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/record.h"
#include "search/report.h"
#include "search/strong.h"
#include "search/thread_state.h"
#include "search/transref.h"

namespace {

struct datagen_options {
  const char* out = nullptr;
  long games = 1;
  long first_game = 0;
  long nodes = 5000;
  unsigned long long seed = 1;
  int random_plies = 8;
  int max_start_score = 100;
};

// A score this large, held by the side to move and then by its opponent for
// this many plies in a row, ends the game as won.
constexpr int WIN_SCORE = 1000;
constexpr int WIN_PLIES = 8;
// A game this long is a draw.
constexpr unsigned MAX_GAME_PLIES = 400;
// Positions of the first plies after the random start are not written.
constexpr unsigned SKIP_PLIES = 8;
// Nodes of the search that tests a random start for being playable.
constexpr long START_TEST_NODES = 1000;
// Random starts tried before the game gives up on its seed.
constexpr int START_TRIES = 1000;
constexpr int TT_BITS = 16;

// splitmix64: small, and the same sequence on every machine.
struct rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
};

std::vector<move_t> legal_moves() {
  std::vector<move_t> moves;
  const int end = generate_moves(brd.turn, 0);
  for (int i = 0; i < end; ++i) {
    const move_t& g = brd.move_array[static_cast<std::size_t>(i)];
    if (make_move(g, 0) != 0) moves.push_back(g);
    undo_move(g, 0);
  }
  clear_move_list(0, end);
  return moves;
}

// A search of the root position with the node limit; the score for the side to
// move and the best move.
int search_position(long nodes, move_t& best) {
  reset_gamestats();
  timestamp();
  search_goal = search_goal_tag{nodes, 0, true};
  srch->game_time.time_per_move = 100000000;  // the node limit ends each search, never the clock
  const int score = iterate(MAX_PV - 2, SEARCHING);
  srch->global_search_state = IDLING;
  search_goal = search_goal_tag{};
  best = brd.principal_variation[0][0];
  return score;
}

// What --eval chose, kept over each game's fresh start.
strong_eval_kind chosen_eval = strong_eval_kind::network;

bool play_move(move_t m) { return make_root_move(the_game, m) != 0; }

// A fresh start for game g: the tables empty and the search's memory gone.
bool new_game() {
  if (reset_engine_state(TT_BITS) != 0) return false;
  brd.gameopt.options &= ~(OPT_POST | OPT_BOOK);
  // Silent: no thinking lines, no notes, no input read.
  search_report = search_report_tag{};
  search_kind = SEARCH_STRONG;
  strong_eval = chosen_eval;
  forget_thread_memory();
  return true;
}

// Random plies from the start position until a short search finds the
// position playable. False when no start was found.
bool random_start(rng& r, const datagen_options& o) {
  for (int t = 0; t < START_TRIES; ++t) {
    if (!new_game()) return false;
    bool ok = true;
    for (int p = 0; p < o.random_plies && ok; ++p) {
      const std::vector<move_t> moves = legal_moves();
      if (moves.empty()) {
        ok = false;
        break;
      }
      ok = play_move(moves[r.next() % moves.size()]);
    }
    if (!ok || legal_moves().empty()) continue;
    move_t best{};
    const int score = search_position(START_TEST_NODES, best);
    if (score >= -o.max_start_score && score <= o.max_start_score) {
      // The game starts with empty tables all the same.
      tt_clear();
      forget_thread_memory();
      return true;
    }
  }
  return false;
}

// Plays game g and appends its records to out. False when no start was found.
bool play_game(long g, const datagen_options& o, std::vector<std::uint8_t>& out, long& positions) {
  rng r{o.seed + static_cast<std::uint64_t>(g)};
  if (!random_start(r, o)) return false;
  std::vector<position_fields> kept;
  unsigned result = 1;
  int winning_plies = 0;
  int winning_sign = 0;
  for (unsigned p = 0;; ++p) {
    const bool in_check = king_in_check_at(0) != 0;
    if (legal_moves().empty()) {
      // Mated: the side to move lost; else stalemate.
      if (in_check) result = brd.turn == WHITE ? 0U : 2U;
      break;
    }
    if (draw_by_repetition(brd.move_flags[0].hash) != 0 || p >= MAX_GAME_PLIES) break;
    move_t best{};
    const int score = search_position(o.nodes, best);
    if (best.from_to == 0) break;
    const int white_score = brd.turn == WHITE ? score : -score;
    const int sign = white_score >= WIN_SCORE ? 1 : white_score <= -WIN_SCORE ? -1 : 0;
    winning_plies = sign != 0 && sign == winning_sign ? winning_plies + 1 : sign != 0 ? 1 : 0;
    winning_sign = sign;
    if (winning_plies >= WIN_PLIES) {
      result = sign > 0 ? 2U : 0U;
      break;
    }
    const bool quiet_best =
        move_captured(best) == 0 && move_promotion(best) == 0 && (best.special & (SPECIAL_EP | SPECIAL_PROMOTION)) == 0;
    if (p >= SKIP_PLIES && !in_check && quiet_best && score > -MATE_BOUND && score < MATE_BOUND) {
      position_fields f = fields_of_board();
      f.score = score;
      f.fullmove = 1 + the_game->current_move / 2;
      kept.push_back(f);
    }
    if (!play_move(best)) break;
  }
  for (position_fields& f : kept) {
    f.result = result;
    position_record rec{};
    if (!pack_position(f, rec)) continue;
    out.insert(out.end(), rec.begin(), rec.end());
    ++positions;
  }
  return true;
}

bool parse(int argc, char** argv, datagen_options& o) {
  if (argc < 2) return false;
  o.out = argv[1];
  for (int a = 2; a < argc; ++a) {
    if (a + 1 >= argc) return false;
    const char* name = argv[a];
    if (std::strcmp(name, "--eval") == 0) {
      const char* kind = argv[++a];
      if (std::strcmp(kind, "network") == 0)
        chosen_eval = strong_eval_kind::network;
      else if (std::strcmp(kind, "classic") == 0)
        chosen_eval = strong_eval_kind::classic;
      else
        return false;
      continue;
    }
    if (std::strcmp(name, "--net") == 0) {
      std::string why;
      if (!network_load_file(argv[++a], why)) {
        std::fprintf(stderr, "datagen: %s\n", why.c_str());
        return false;
      }
      continue;
    }
    char* end = nullptr;
    const long long v = std::strtoll(argv[++a], &end, 10);
    if (end == nullptr || *end != '\0' || v < 0) return false;
    if (std::strcmp(name, "--games") == 0)
      o.games = static_cast<long>(v);
    else if (std::strcmp(name, "--first-game") == 0)
      o.first_game = static_cast<long>(v);
    else if (std::strcmp(name, "--nodes") == 0 && v > 0)
      o.nodes = static_cast<long>(v);
    else if (std::strcmp(name, "--seed") == 0)
      o.seed = static_cast<unsigned long long>(v);
    else if (std::strcmp(name, "--random-plies") == 0 && v <= 40)
      o.random_plies = static_cast<int>(v);
    else if (std::strcmp(name, "--max-start-score") == 0)
      o.max_start_score = static_cast<int>(v);
    else
      return false;
  }
  return true;
}

}  // namespace

int datagen_main(int argc, char** argv) {
  datagen_options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: brimvaldine datagen OUT [--games N] [--first-game I] [--nodes K] [--seed S] "
                 "[--random-plies P] [--max-start-score C] [--eval network|classic] [--net FILE]\n");
    return 1;
  }
  // An empty pipe on standard input: the search's polls find nothing.
  int fds[2];
  if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) return 1;
  std::FILE* f = std::fopen(o.out, "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "datagen: cannot write %s\n", o.out);
    return 1;
  }
  const auto header = position_file_header();
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  const std::uint64_t t0 = get_time();
  long positions = 0;
  long played = 0;
  for (long g = o.first_game; g < o.first_game + o.games && ok; ++g) {
    std::vector<std::uint8_t> out;
    if (!play_game(g, o, out, positions)) continue;
    ++played;
    ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  }
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "datagen: cannot write %s\n", o.out);
    return 1;
  }
  const double secs = static_cast<double>(get_time() - t0) / 1000.0;
  std::printf("datagen: games %ld positions %ld seconds %.2f\n", played, positions, secs);
  return 0;
}
