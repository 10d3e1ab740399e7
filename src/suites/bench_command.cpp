/*
 * Parses the arguments, puts the engine into a known state, then searches each listed position in
 * turn and prints one total for all of them. Arguments are checked before any engine state is
 * touched, so a bad one costs nothing but a message. The search kind, evaluation and options are
 * set once and hold for the whole run, while the board, tables and learnt memory are renewed for
 * each position. Any failure returns 1 before the total is printed, so a partial count never
 * appears.
 */
#include "suites/bench_command.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/data.h"
#include "board/init.h"
#include "board/thread_state.h"
#include "eval/network.h"
#include "eval/pawntable.h"
#include "interface/main.h"
#include "search/iterate.h"
#include "search/mstimer.h"
#include "search/record.h"
#include "search/report.h"
#include "search/strong.h"
#include "search/thread_state.h"
#include "search/transref.h"

namespace {

// A few seconds in all on one core of today's machines.
constexpr int BENCH_DEPTH = 13;
constexpr int BENCH_MAX_DEPTH = 40;
// Part of what fixes the node count: the number of slots decides which entries overwrite each
// other, so another size can give another total.
constexpr int BENCH_TT_BITS = 20;

// Positions of the engine's own self-play games, from the opening to bare
// endings, in the proportions those games had.
constexpr std::array bench_positions{
    "r4rk1/1ppb1pp1/p1nq1n1p/8/2BPp3/4P3/PP2NPPP/R1BQ1RK1 b - - 1 16",
    "rn1qr1k1/1pp2pb1/3p1npp/pP3b2/P2P1P2/2N4P/2P1N1P1/R1BQKB1R w KQ - 1 13",
    "r1bqk2r/pp3pp1/3b3n/2pp3p/7P/1PN2PP1/P1PPB3/R1BQK2R w Qkq - 2 12",
    "r2qk1nr/1ppnppb1/3pb2p/p5p1/4P3/Q2P1N2/PPP2PPP/RNB1KB1R w KQkq - 2 10",
    "rnb1k2r/pp1p2p1/1q2pn1p/2b2p2/B7/2P1PN2/PPQ2PPP/RNB1K2R w KQkq - 0 10",
    "r1bq1b1r/ppppp1kp/2n2np1/8/3P4/3QB2P/PPP2PP1/RN2KBNR w KQ - 3 10",
    "r1bqk2r/2ppnppp/p1n5/1p2P3/4P3/4NPP1/PPPQ3P/R3KBNR w KQkq - 3 11",
    "r1b1kb1r/ppn1pp2/3q1n2/2p3pp/3p2P1/P1N1PP1P/1PPPN1B1/R1BQ1RK1 w kq - 0 12",
    "r3r1k1/pp1bqp1p/2p2np1/n2pp1B1/PR1P3N/P1P3PP/4PP2/3QKB1R b K - 0 17",
    "r2qkbnr/p1p3pp/1p6/Q1npp3/8/P1P2NP1/1P1PPP1P/RNB1K2R w KQkq - 0 11",
    "1rr3k1/1bpnq1bR/1pn1p1p1/p2pPpP1/3P1P2/P1NBBN2/1PP1Q2R/6K1 b - - 49 52",
    "r1b1k2r/pp3ppp/1qp1nn2/4p3/1b2P2P/1PN2PP1/PBP1N1B1/R2QK2R b KQ - 4 13",
    "1rb2rk1/2ppqpp1/2n3np/4P3/RpB1PP2/3QNNPP/1PP5/3R2K1 w - - 8 24",
    "r1b2rk1/2p1nppp/ppnq4/8/3PP3/2QB1N2/PPP3PP/R1B1K2R b KQ - 1 11",
    "1r4k1/5p2/p2p2p1/P1p1p1q1/1rP1Bb1p/RPQP3P/5PP1/4R1K1 w - - 32 68",
    "rqr3k1/pp1b1pp1/3b1n1p/3Pp3/8/PQNBB2P/1P3PP1/R1R3K1 b - - 6 21",
    "2b1kbnr/5ppp/rp6/p1p5/P2pPP2/3N4/1PPN2PP/R1B2RK1 b k a3 0 14",
    "4k2r/1p3pp1/pbp1nn1p/4p3/P3P2P/BPN2PPR/2P1N1K1/8 b - - 2 28",
    "4r1k1/1p4b1/p1p1qppr/P2p3p/4nP2/1P1BPQ1P/RBPP3R/6K1 b - - 1 27",
    "r5k1/pp3pp1/5nb1/1r2q2p/1R1pPR2/P2P4/2PQ2PP/2BB2K1 b - - 20 30",
    "1r2r1k1/3b1ppp/5n2/1pBp4/p2P1P1P/2PPpBPq/1R6/R3Q1K1 b - - 7 29",
    "r2r2k1/5pp1/bpn3np/p1b1p3/P1N1P3/2PP1N2/1BK3PP/R4B1R w - - 3 22",
    "1n1r1bk1/RB3p1r/4p3/2p1P2p/1pP2P1p/8/PP1N2PP/1K3R2 w - - 14 34",
    "k7/3n1p1r/p1p1p1p1/R2pP3/1PqP1P2/2P2QPp/1B5P/6K1 b - - 94 160",
    "4b2k/p2r3p/Pp3p2/2qB1p2/4p2P/1QP1P1P1/3R1P2/6K1 w - - 0 45",
    "rr5k/q6p/2pR4/p3n3/P4NP1/1n5N/QP1bB1KP/5R2 b - - 0 41",
    "2b1k1r1/2p4p/p1r1ppp1/4n3/4P2P/1P1N4/P3BPP1/1KR4R b - - 5 28",
    "rn4k1/p7/2p1R1pb/3p1pq1/7p/P4Q2/1PP1N1PP/1K3R2 w - - 2 24",
    "r3b1k1/pr2pp2/3p4/2pP3n/5PqP/1PN1R1P1/R1P4K/4Q3 w - - 9 50",
    "1k2rbnr/p5p1/5p2/3p2Pp/1pNP1P1P/7R/PP2N3/2R1K3 w - - 0 22",
    "r7/pp1r1kpp/2b2p2/8/3P2PP/2BPRP2/5K2/2R5 w - - 1 35",
    "r5k1/3q2pp/8/pp1r4/3b1PP1/5Q1P/P1P1R3/5R1K b - - 1 37",
    "8/pp4k1/4p1pp/n3P3/PQ3P2/B1P3PP/5K2/3q4 b - - 4 39",
    "1rb1k3/pp2npp1/2p5/6P1/3NP3/2P1K3/PP1R4/7B w - - 7 26",
    "2r4k/1p2n2p/2b1Np2/8/P2R3P/1B2P1P1/5P2/5K2 b - - 6 34",
    "r1b3k1/5pp1/3p4/3Pp2p/1bN1P2P/3B1PP1/2R3K1/8 b - - 3 55",
    "8/1pp5/3k3p/p6r/2P5/3KR2P/PP6/8 b - - 6 49",
    "8/2R2p1k/1r1p2p1/3P3p/1b2PP1P/8/4B1K1/8 b - - 1 61",
    "8/6p1/4k3/1R5p/1P2p2P/6P1/2r2bKN/8 b - - 1 53",
    "2b5/r3k3/P1p5/R3p1p1/1P2P3/4KPP1/4B3/8 b - - 10 68",
    "8/8/2k2p2/1p3pp1/4p3/PP2P1P1/5P2/5K2 b - - 9 57",
    "r7/1qk5/2bR4/4Q2p/4P2P/6P1/2P2PB1/6K1 b - - 0 30",
    "8/6rp/8/4k1bR/5p2/2p2K2/2N5/8 w - - 0 57",
    "3n4/8/1P4p1/7k/1K2N3/4P2p/5P2/8 w - - 1 66",
    "8/8/3k1N1p/6p1/2p5/8/1pK1b3/8 b - - 1 68",
    "8/3R4/8/7p/7P/1r4P1/2kp2K1/8 w - - 6 70",
    "5B2/8/2p5/3k4/1P6/4K3/8/5b2 w - - 42 132",
    "1k6/8/6R1/2N5/2K5/8/8/2b5 w - - 27 73",
};

}  // namespace

int bench_command_main(int argc, char** argv) {
  int depth = BENCH_DEPTH;
  strong_eval_kind eval = strong_eval_kind::network;
  bool depth_given = false;
  for (int a = 1; a < argc; ++a) {
    // As the last argument, --eval has no value and falls through to the depth parser, which finds
    // no digits and prints the usage. When it is repeated, the last one wins.
    if (std::strcmp(argv[a], "--eval") == 0 && a + 1 < argc) {
      const char* kind = argv[++a];
      if (std::strcmp(kind, "network") != 0 && std::strcmp(kind, "classic") != 0) {
        std::fprintf(stderr, "bench: the evaluation is network or classic\n");
        return 1;
      }
      eval = std::strcmp(kind, "classic") == 0 ? strong_eval_kind::classic : strong_eval_kind::network;
      continue;
    }
    char* end = nullptr;
    const long d = std::strtol(argv[a], &end, 10);
    // Refuses a second depth, text without digits, trailing characters ("12x" stops at the x) and
    // values out of range. A number too large for long comes back as LONG_MAX and fails the upper
    // bound, so the cast to int below cannot lose anything.
    if (depth_given || end == argv[a] || *end != '\0' || d < 1 || d > BENCH_MAX_DEPTH) {
      std::fprintf(stderr, "usage: brimvaldine bench [DEPTH] [--eval network|classic]; the depth from 1 to %d\n",
                   BENCH_MAX_DEPTH);
      return 1;
    }
    depth = static_cast<int>(d);
    depth_given = true;
  }
  // An empty pipe on standard input: the search's polls find nothing.
  int fds[2];
  // The write end stays open in this process: were it closed, standard input would be at end of
  // file, which a poll reports as readable.
  if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) return 1;
  if (reset_engine_state(BENCH_TT_BITS) != 0) return 1;
  // Clears two bits and keeps the rest. OPT_TRANSREF matters here: without it tt_clear, tt_store
  // and tt_retrieve all leave the table alone.
  brd.gameopt.options &= ~(OPT_POST | OPT_BOOK);
  search_report = search_report_tag{};
  search_kind = SEARCH_STRONG;
  strong_eval = eval;
  std::uint64_t nodes = 0;
  std::uint64_t ms = 0;
  for (const char* fen : bench_positions) {
    std::array<char, 160> buf{};
    std::snprintf(buf.data(), buf.size(), "%s", fen);
    if (setup_board(buf.data()) != 1) return 1;
    // Entries left by one position could change the next search, and the total would then depend
    // on the order of the list.
    tt_clear();
    ph_clear();
    forget_thread_memory();
    srch->game_time.time_per_move = 100000000;  // the depth ends each search, never the clock
    // Read after the clearing, so that only the search is timed.
    const std::uint64_t t0 = get_time();
    timestamp();
    iterate(depth, SEARCHING);
    srch->global_search_state = IDLING;
    ms += get_time() - t0;
    // Despite their names, both fields are summed as node counts, not rates. This relies on their
    // starting afresh with each search.
    nodes += static_cast<std::uint64_t>(brd.gamestat.search_nps) + static_cast<std::uint64_t>(brd.gamestat.quies_nps);
  }
  // Multiplied before dividing to keep precision: 3000000 nodes in 1500 ms give 2000000 nps. A
  // total of 0 ms is divided as 1.
  std::printf("%llu nodes %llu nps\n", static_cast<unsigned long long>(nodes),
              static_cast<unsigned long long>(nodes * 1000 / (ms > 0 ? ms : 1)));
  return 0;
}
