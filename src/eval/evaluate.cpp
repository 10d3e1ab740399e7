#include "eval/evaluate.h"

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "board/data.h"
#include "board/notation.h"
#include "board/thread_state.h"
#include "eval/pawntable.h"
#include "eval/tables.h"
#include "eval/thread_state.h"
#include "log/logger.h"

namespace {

// The weights of the terms, each named once so that the quiet walk, the traced one
// and both colours' loops cannot drift apart. A pawn's advance is its rank counted
// from its own side, 0 to 7.

// Pawn structure, for the side that owns the pawn.
constexpr int DOUBLED_PAWN_PENALTY = 5;         // each pawn beyond the first on a file
constexpr int ISOLATED_PAWN_PENALTY = 10;       // no own pawn on either adjacent file
constexpr int ISOLATED_HALF_OPEN_PENALTY = 10;  // further, with no enemy pawn on its file
// A backward pawn is credited its advance, then penalised by how it stands.
constexpr int backward_pawn_credit(int advance) { return advance; }
constexpr int BACKWARD_LIGHTLY_FIXED_PENALTY = 5;  // own pawn diagonally ahead, stop square attacked
constexpr int BACKWARD_LIGHTLY_PENALTY = 2;        // own pawn diagonally ahead
constexpr int BACKWARD_FIXED_PENALTY = 10;         // an enemy pawn attacks its stop square
constexpr int BACKWARD_PLAIN_PENALTY = 8;          // neither
constexpr int BACKWARD_HALF_OPEN_PENALTY = 10;     // further, with no enemy pawn on its file
// A passed pawn doubles its worth with each step; a pawn behind it pays it once more.
constexpr int passed_pawn_bonus(int advance) { return 1 << advance; }
constexpr int protected_passer_bonus(int advance) { return passed_pawn_bonus(advance); }
// Passers on two neighbouring files, by the advance (1 to 6) of the less advanced
// of the two leading pawns.
constexpr int CONNECTED_PASSERS_BASE = 6;
constexpr int connected_passers_bonus(int advance) { return CONNECTED_PASSERS_BASE << (advance - 1); }

// Rooks, in the middlegame only.
constexpr int ROOK_HALF_OPEN_FILE_BONUS = 2;    // no own pawn on the file, an enemy one
constexpr int ROOK_OPEN_FILE_BONUS = 5;         // no pawn on the file at all
constexpr int ROOK_SEVENTH_BONUS = 10;          // the first rook on the opponent's second rank
constexpr int ROOK_SEVENTH_FURTHER_BONUS = 50;  // each further one there

// Bare-piece endings: the defending king's placement counts this many times the
// attacking king's, so driving it to the edge comes first.
constexpr int DEFENDER_KING_WEIGHT = 5;

// The terms are printed only in the eval self-test.
bool tracing() { return brd.gameopt.test == TEST_EVAL; }

__attribute__((format(printf, 1, 2))) void trace(const char* fmt, ...) {
  if (!tracing()) return;
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
}

struct square_text {
  char buf[3];
  explicit square_text(int sq) { square_name(sq, buf); }
};

unsigned side_pieces(int index7, std::uint32_t sig) {
  return index7 >= 0 ? mat_dist[static_cast<std::size_t>(index7)].material_value : piece_score_from_sig(sig);
}

int from_mover(int white_score) { return brd.turn == WHITE ? white_score : -white_score; }

// Both the middlegame and the endgame evaluation stop here when material alone,
// widened by the largest positional score seen, falls outside the window.
bool lazy_exit(int material, int alpha, int beta, int& s) {
  if ((brd.gameopt.options & OPT_FULLEVAL) != 0) return false;
  s = from_mover(material);
  return s + evs->max_pos_score < alpha || s - evs->max_pos_score > beta;
}

void raise_margin(int position) {
  if (position < 0) position = -position;
  if (position > evs->max_pos_score) evs->max_pos_score = position;
}

int pst(const table_t& t, int sq) { return t[static_cast<std::size_t>(sq) & 0x7F]; }

// The piece-square table of each piece code in the middlegame walk over the
// pieces; kings (scored apart), rooks (no table), pawns and empty slots get zeros.
constexpr table_t no_table{};
constexpr std::array<const table_t*, 8> piece_table = {
    &no_table,  // empty slot
    &no_table,  // king
    &queen_position,
    &no_table,  // rook
    &bishop_position, &knight_position,
    &no_table,  // pawn
    &no_table,
};

// 128-bit set of squares, bit number = 0x88 square.
using square_set = std::array<std::uint32_t, 4>;

void set_square(square_set& s, int sq) {
  s[static_cast<std::size_t>(sq) >> 5] |= 1U << (static_cast<unsigned>(sq) & 31U);
}

// Squares off the board hold no pawn.
bool has_pawn(const square_set& s, int sq) {
  if (sq < 0 || sq > 127 || !on_board(sq)) return false;
  return (s[static_cast<std::size_t>(sq) >> 5] >> (static_cast<unsigned>(sq) & 31U) & 1U) != 0;
}

bool file_has_pawn_on_ranks(const square_set& s, int file, int from_rank, int to_rank) {
  if (file < 0 || file > 7) return false;
  for (int r = from_rank; r <= to_rank; ++r)
    if (has_pawn(s, 16 * r + file)) return true;
  return false;
}

bool adjacent_has_pawn_on_ranks(const square_set& s, int file, int from_rank, int to_rank) {
  return file_has_pawn_on_ranks(s, file - 1, from_rank, to_rank) ||
         file_has_pawn_on_ranks(s, file + 1, from_rank, to_rank);
}

// The piece terms of one side from its own point of view. The table of a queen,
// bishop or knight gives its bonus, and the zero table of the king, a rook or an
// empty slot nothing, so the quiet walk keeps one branch (for rooks); the traced one,
// for the eval self-test, adds a line per term.
template <bool White, bool Traced>
int piece_terms(unsigned own_files, unsigned their_files) {
  constexpr int seventh = White ? 0x60 : 0x10;  // rank bits of the opponent's second rank
  constexpr const char* colour = White ? "white" : "black";
  const int end = White ? brd.MaxWhitePiece : brd.MaxBlackPiece;
  int s = 0;
  int rooks_on_seventh = 0;
  for (int i = White ? WHITE_PIECE_BASE : BLACK_PIECE_BASE; i < end; ++i) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
    const int p = entry_piece(e) & 7;
    const int sq = entry_square(e);
    const int v = pst(*piece_table[static_cast<std::size_t>(p)], sq);
    s += v;
    if constexpr (Traced) {
      switch (p) {
        case QUEEN: trace("Queen bonus (%s) %d\n", colour, v); break;
        case BISHOP: trace("Bishop bonus (%s) %d\n", colour, v); break;
        case KNIGHT: trace("Knight bonus (%s) %d\n", colour, v); break;
        default: break;
      }
    }
    if (p != ROOK) continue;
    const unsigned bit = 1U << file_of(sq);
    if ((own_files & bit) == 0) {
      const bool half_open = (their_files & bit) != 0;
      const int bonus = half_open ? ROOK_HALF_OPEN_FILE_BONUS : ROOK_OPEN_FILE_BONUS;
      s += bonus;
      if constexpr (Traced)
        trace("%s rook %s %s file bonus %d\n", colour, square_text(sq).buf, half_open ? "half open" : "open", bonus);
    }
    if ((sq & 0x70) == seventh) {
      const bool first = rooks_on_seventh++ == 0;
      const int bonus = first ? ROOK_SEVENTH_BONUS : ROOK_SEVENTH_FURTHER_BONUS;
      s += bonus;
      if constexpr (Traced)
        trace("%s rook %s %s 7th rank bonus %d\n", colour, square_text(sq).buf, first ? "rook" : "rook_pair", bonus);
    }
  }
  return s;
}

}  // namespace

int eval_pawns(std::uint32_t& weak_passed, std::uint8_t& pw_ho, std::uint8_t& pb_ho) {
  const position_hash_t& sig = brd.move_flags[brd.current_ply].phash;
  std::uint32_t stored = 0;
  std::uint32_t wp = 0;
  if (ph_retrieve(sig, stored, wp) == 1) {
    weak_passed = wp;
    pw_ho = static_cast<std::uint8_t>(stored >> 16);
    pb_ho = static_cast<std::uint8_t>(stored >> 24);
    ++brd.gamestat.p_hash_hits;
    return static_cast<int>(stored & 0xFFFU) - 2048;
  }
  weak_passed = 0;
  ++brd.gamestat.p_hash_misses;

  std::array<int, 8> wp_cnt{};
  std::array<int, 8> bp_cnt{};
  square_set wp_mask{};
  square_set bp_mask{};
  unsigned w_ho = 0, b_ho = 0;
  unsigned wp_weak = 0, bp_weak = 0;
  unsigned wp_passed = 0, bp_passed = 0;
  int score = 0;

  for (int i = WHITE_PAWN_BASE; i < brd.MaxWhitePawn; ++i) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
    if (e == 0) continue;
    const int sq = entry_square(e);
    ++wp_cnt[static_cast<std::size_t>(file_of(sq))];
    set_square(wp_mask, sq);
    score += pst(white_pawn_position, sq);
  }
  for (int i = BLACK_PAWN_BASE; i < brd.MaxBlackPawn; ++i) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
    if (e == 0) continue;
    const int sq = entry_square(e);
    ++bp_cnt[static_cast<std::size_t>(file_of(sq))];
    set_square(bp_mask, sq);
    score -= pst(black_pawn_position, sq);
  }
  trace("static pawn score: %d\n", score);

  for (int f = 0; f < 8; ++f) {
    const int wc = wp_cnt[static_cast<std::size_t>(f)];
    const int bc = bp_cnt[static_cast<std::size_t>(f)];
    if (wc > 0) w_ho |= 1U << f;
    if (wc >= 2) {
      score -= DOUBLED_PAWN_PENALTY * (wc - 1);
      trace("Doubled white pawn on %c-file, penalty: %d\n", 'a' + f, DOUBLED_PAWN_PENALTY * (wc - 1));
    }
    if (bc > 0) b_ho |= 1U << f;
    if (bc >= 2) {
      score += DOUBLED_PAWN_PENALTY * (bc - 1);
      trace("Doubled black pawn on %c-file, penalty: %d\n", 'a' + f, DOUBLED_PAWN_PENALTY * (bc - 1));
    }
  }

  const auto count_on = [](const std::array<int, 8>& cnt, int f) {
    return (f < 0 || f > 7) ? 0 : cnt[static_cast<std::size_t>(f)];
  };

  for (int i = WHITE_PAWN_BASE; i < brd.MaxWhitePawn; ++i) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
    if (e == 0) continue;
    const int sq = entry_square(e);
    const int f = file_of(sq);
    const int r = rank_of(sq);
    const square_text name(sq);
    const bool open_for_them = bp_cnt[static_cast<std::size_t>(f)] == 0;

    if (count_on(wp_cnt, f - 1) == 0 && count_on(wp_cnt, f + 1) == 0) {
      score -= ISOLATED_PAWN_PENALTY;
      trace("w pawn on %s isolated [-%d]\n", name.buf, ISOLATED_PAWN_PENALTY);
      wp_weak |= 1U << f;
      if (open_for_them) {
        score -= ISOLATED_HALF_OPEN_PENALTY;
        trace("w isolated pawn half-open %s [-%d]\n", name.buf, ISOLATED_HALF_OPEN_PENALTY);
      }
    } else if (!adjacent_has_pawn_on_ranks(wp_mask, f, 1, r)) {
      wp_weak |= 1U << f;
      score += backward_pawn_credit(r);
      trace("w advanced weak pawn on %s [+%d]\n", name.buf, backward_pawn_credit(r));
      const bool lightly = has_pawn(wp_mask, sq + 15) || has_pawn(wp_mask, sq + 17);
      const bool fixed = has_pawn(bp_mask, sq + 31) || has_pawn(bp_mask, sq + 33);
      if (lightly && fixed) {
        score -= BACKWARD_LIGHTLY_FIXED_PENALTY;
        trace("fixed lightly w backward pawn %s [-%d]\n", name.buf, BACKWARD_LIGHTLY_FIXED_PENALTY);
      } else if (lightly) {
        score -= BACKWARD_LIGHTLY_PENALTY;
        trace("lightly backward w pawn on %s [-%d]\n", name.buf, BACKWARD_LIGHTLY_PENALTY);
      } else if (fixed) {
        score -= BACKWARD_FIXED_PENALTY;
        trace("fixed w backward pawn on %s [-%d]\n", name.buf, BACKWARD_FIXED_PENALTY);
      } else {
        score -= BACKWARD_PLAIN_PENALTY;
        trace("w backward pawn on %s [-%d]\n", name.buf, BACKWARD_PLAIN_PENALTY);
      }
      if (open_for_them) {
        score -= BACKWARD_HALF_OPEN_PENALTY;
        trace("w backward pawn half-open %s [-%d]\n", name.buf, BACKWARD_HALF_OPEN_PENALTY);
      }
    }

    if (!file_has_pawn_on_ranks(bp_mask, f, r + 1, 7) && !adjacent_has_pawn_on_ranks(bp_mask, f, r + 1, 7)) {
      score += passed_pawn_bonus(r);
      trace("white passed pawn on %s, bonus %d\n", name.buf, passed_pawn_bonus(r));
      wp_passed |= 1U << f;
      if (has_pawn(wp_mask, sq - 15) || has_pawn(wp_mask, sq - 17)) {
        score += protected_passer_bonus(r);
        trace("Is protected, bonus %d\n", protected_passer_bonus(r));
      }
    }
  }

  for (int i = BLACK_PAWN_BASE; i < brd.MaxBlackPawn; ++i) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
    if (e == 0) continue;
    const int sq = entry_square(e);
    const int f = file_of(sq);
    const int r = rank_of(sq);
    const square_text name(sq);
    const bool open_for_them = wp_cnt[static_cast<std::size_t>(f)] == 0;

    if (count_on(bp_cnt, f - 1) == 0 && count_on(bp_cnt, f + 1) == 0) {
      score += ISOLATED_PAWN_PENALTY;
      trace("black pawn on %s is isolated [-%d]\n", name.buf, ISOLATED_PAWN_PENALTY);
      bp_weak |= 1U << f;
      if (open_for_them) {
        score += ISOLATED_HALF_OPEN_PENALTY;
        trace("b isolated pawn half-open %s [-%d]\n", name.buf, ISOLATED_HALF_OPEN_PENALTY);
      }
    } else if (!adjacent_has_pawn_on_ranks(bp_mask, f, r, 6)) {
      bp_weak |= 1U << f;
      score -= backward_pawn_credit(7 - r);
      trace("advanced weak b pawn on %s [+%d]\n", name.buf, backward_pawn_credit(7 - r));
      const bool lightly = has_pawn(bp_mask, sq - 17) || has_pawn(bp_mask, sq - 15);
      const bool fixed = has_pawn(wp_mask, sq - 33) || has_pawn(wp_mask, sq - 31);
      if (lightly && fixed) {
        score += BACKWARD_LIGHTLY_FIXED_PENALTY;
        trace("fixed lightly backward b pawn on %s [-%d]\n", name.buf, BACKWARD_LIGHTLY_FIXED_PENALTY);
      } else if (lightly) {
        score += BACKWARD_LIGHTLY_PENALTY;
        trace("lightly backward b pawn on %s [-%d]\n", name.buf, BACKWARD_LIGHTLY_PENALTY);
      } else if (fixed) {
        score += BACKWARD_FIXED_PENALTY;
        trace("fixed backward b pawn on %s [-%d]\n", name.buf, BACKWARD_FIXED_PENALTY);
      } else {
        score += BACKWARD_PLAIN_PENALTY;
        trace("backward b pawn on %s [-%d]\n", name.buf, BACKWARD_PLAIN_PENALTY);
      }
      if (open_for_them) {
        score += BACKWARD_HALF_OPEN_PENALTY;
        trace("backward b pawn half-open %s [-%d]\n", name.buf, BACKWARD_HALF_OPEN_PENALTY);
      }
    }

    if (!file_has_pawn_on_ranks(wp_mask, f, 0, r - 1) && !adjacent_has_pawn_on_ranks(wp_mask, f, 0, r - 1)) {
      score -= passed_pawn_bonus(7 - r);
      trace("black passed pawn on %s [+%d]\n", name.buf, passed_pawn_bonus(7 - r));
      bp_passed |= 1U << f;
      if (has_pawn(bp_mask, sq + 15) || has_pawn(bp_mask, sq + 17)) {
        score -= protected_passer_bonus(7 - r);
        trace("Is protected, bonus %d\n", protected_passer_bonus(7 - r));
      }
    }
  }

  // Connected passers: valued by the less advanced of the two files' leading pawns.
  for (int f = 0; f < 7; ++f) {
    if (((wp_passed >> f) & 3U) != 3U) continue;
    for (int k = 6; k >= 1; --k) {
      if (file_has_pawn_on_ranks(wp_mask, f, k, 6) && file_has_pawn_on_ranks(wp_mask, f + 1, k, 6)) {
        const int bonus = connected_passers_bonus(k);
        score += bonus;
        trace("connected white passed pawns (%d-%d) bonus %d\n", f, f + 1, bonus);
        break;
      }
    }
  }
  for (int f = 0; f < 7; ++f) {
    if (((bp_passed >> f) & 3U) != 3U) continue;
    for (int k = 1; k <= 6; ++k) {
      if (file_has_pawn_on_ranks(bp_mask, f, 1, k) && file_has_pawn_on_ranks(bp_mask, f + 1, 1, k)) {
        const int bonus = connected_passers_bonus(7 - k);
        score -= bonus;
        trace("connected black passed pawns (%d-%d) bonus %d\n", f, f + 1, bonus);
        break;
      }
    }
  }

  trace("white pawn mask %08x %08x %08x %08x\n", wp_mask[0], wp_mask[1], wp_mask[2], wp_mask[3]);
  trace("black pawn mask %08x %08x %08x %08x\n", bp_mask[0], bp_mask[1], bp_mask[2], bp_mask[3]);

  weak_passed = wp_weak | bp_weak << 8 | wp_passed << 16 | bp_passed << 24;
  // The score keeps 12 bits, offset by 2048; the file masks sit above it.
  const std::uint32_t packed = b_ho << 24 | w_ho << 16 | (static_cast<std::uint32_t>(score + 2048) & 0xFFFU);
  ph_store(sig, packed, weak_passed);

  pw_ho = static_cast<std::uint8_t>(w_ho);
  pb_ho = static_cast<std::uint8_t>(b_ho);
  trace("half open files w: %02x b: %02x\n", w_ho, b_ho);
  trace("*******************\nPawn score: %.2f\n", score / 100.0);
  return score;
}

int evaluate(int alpha, int beta) {
  ++brd.gamestat.evals;
  const move_flag_t& mf = brd.move_flags[brd.current_ply];
  evs->wpiece_7sig = make_mat_dist_index(mf.w_material);
  evs->bpiece_7sig = make_mat_dist_index(mf.b_material);

  if (game_phase == ENDGAME || game_phase == PAWNLESS) return evaluate_endgame(alpha, beta);

  const bool tr = tracing();
  const unsigned wpieces = side_pieces(evs->wpiece_7sig, mf.w_material);
  const unsigned bpieces = side_pieces(evs->bpiece_7sig, mf.b_material);
  const long wpawns = static_cast<long>(sig_pawn_material(mf.w_material));
  const long bpawns = static_cast<long>(sig_pawn_material(mf.b_material));
  const int material =
      static_cast<int>(wpieces) + static_cast<int>(wpawns) - static_cast<int>(bpawns) - static_cast<int>(bpieces);
  if (tr)
    trace("Material: %d (wpieces: %u bpieces: %u wpawn %ld bpawn %ld)\n", material, wpieces, bpieces, wpawns, bpawns);

  int lazy = 0;
  if (lazy_exit(material, alpha, beta, lazy)) return lazy;

  std::uint32_t weak_passed = 0;
  std::uint8_t w_ho = 0, b_ho = 0;
  int score = material + eval_pawns(weak_passed, w_ho, b_ho);
  if (tr) trace("total score after pawn eval: %d\n", score);

  if (!tr) {
    score += piece_terms<true, false>(w_ho, b_ho) - piece_terms<false, false>(b_ho, w_ho);
  } else {
    // Two statements: White's lines come first, and the operands of - have no order.
    const int white = piece_terms<true, true>(w_ho, b_ho);
    const int black = piece_terms<false, true>(b_ho, w_ho);
    score += white - black;
  }
  if (tr) trace("total score after static piece eval: %d\n", score);

  ++brd.gamestat.full_evals;
  score += pst(king_position, mf.white_king_square) - pst(king_position, mf.black_king_square);
  if (tr) trace("================\n");

  raise_margin(score - material);
  return from_mover(score);
}

int evaluate_endgame(int alpha, int beta) {
  const move_flag_t& mf = brd.move_flags[brd.current_ply];
  const int wpieces = static_cast<int>(side_pieces(evs->wpiece_7sig, mf.w_material));
  const int bpieces = static_cast<int>(side_pieces(evs->bpiece_7sig, mf.b_material));
  const int wpawns = static_cast<int>(sig_pawn_material(mf.w_material));
  const int bpawns = static_cast<int>(sig_pawn_material(mf.b_material));
  const int material = wpieces + wpawns - bpawns - bpieces;
  trace("Endgame_mat: %d (wpieces: %d bpieces: %d wpawn %d bpawn %d)\n", material, wpieces, bpieces, wpawns, bpawns);

  if (wpawns == 0 && bpawns == 0) return evaluate_mate(wpieces, bpieces);

  int lazy = 0;
  if (lazy_exit(material, alpha, beta, lazy)) return lazy;

  ++brd.gamestat.full_evals;
  std::uint32_t weak_passed = 0;
  std::uint8_t w_ho = 0, b_ho = 0;
  int score = material + eval_pawns(weak_passed, w_ho, b_ho);

  const int wk = pst(king_eg_position, mf.white_king_square);
  const int bk = pst(king_eg_position, mf.black_king_square);
  score += wk - bk;
  trace("Ending: white king position: %d \nblack king position: %d\n", wk, bk);

  const int position = score - material;
  raise_margin(position);
  trace("Total ending score: %d (material: %d, position: %d)\n", score, material, position);
  return from_mover(score);
}

int evaluate_mate(int wpi, int bpi) {
  const move_flag_t& mf = brd.move_flags[brd.current_ply];
  const int wk = pst(king_eg_position, mf.white_king_square);
  const int bk = pst(king_eg_position, mf.black_king_square);
  int s = wpi - bpi;
  trace("Rip-off eval");

  if (wpi != 0 && bpi != 0) {
    // The side ahead drives the other king to the edge.
    if (wpi > bpi)
      s -= DEFENDER_KING_WEIGHT * bk;
    else if (bpi > wpi)
      s += DEFENDER_KING_WEIGHT * wk;
  } else if (wpi == 0 && bpi == 0) {
    return 0;
  } else if (bpi == 0) {
    if (wpi == 2 * KNIGHT_VALUE || wpi < ROOK_VALUE) {
      trace("white has not enoughmaterial to mate (%d)\n", wpi);
      return 0;
    }
    trace("white will mate (bmat = 0)");
    if (wpi == KNIGHT_VALUE + BISHOP_VALUE) return evaluate_bn_mate(wpi, 0);
    s = wpi + wk - DEFENDER_KING_WEIGHT * bk;
  } else {
    if (bpi == 2 * KNIGHT_VALUE || bpi < ROOK_VALUE) {
      trace("black has not enoughmaterial to mate (%d)\n", bpi);
      return 0;
    }
    trace("black will mate (wmat = 0)");
    if (bpi == KNIGHT_VALUE + BISHOP_VALUE) return evaluate_bn_mate(0, bpi);
    s = -bpi + DEFENDER_KING_WEIGHT * wk - bk;
  }
  return from_mover(s);
}

int evaluate_bn_mate(int wpi, int bpi) {
  const move_flag_t& mf = brd.move_flags[brd.current_ply];
  int s = wpi - bpi;

  const int first = wpi != 0 ? WHITE_PIECE_BASE : BLACK_PIECE_BASE;
  const int end = wpi != 0 ? brd.MaxWhitePiece : brd.MaxBlackPiece;
  int bishop_sq = -1;
  for (int i = first; i < end; ++i) {
    const plistentry_t e = brd.PList[static_cast<std::size_t>(i)];
    if (e != 0 && entry_piece(e) == BISHOP) bishop_sq = entry_square(e);
  }
  if (bishop_sq < 0) {
    err_msg("**BUG** no bishop in evaluate_bn_mate.\n");
    return from_mover(s);
  }

  // a1 is dark: (file + rank) odd means a light-squared bishop.
  const int light = (file_of(bishop_sq) + rank_of(bishop_sq)) & 1;
  trace("white_bishop: %d\n", light);
  const table_t& corner = light != 0 ? king_bnw_position : king_bnb_position;

  if (s > 0)
    s += pst(king_eg_position, mf.white_king_square) - DEFENDER_KING_WEIGHT * pst(corner, mf.black_king_square);
  else
    s += DEFENDER_KING_WEIGHT * pst(corner, mf.white_king_square) - pst(king_eg_position, mf.black_king_square);
  trace("bn_mater: %d\n", s);
  return from_mover(s);
}
