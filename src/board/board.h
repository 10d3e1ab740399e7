// Shared records: moves, signatures, the per-ply state, the game record,
// the options record and the search statistics.
#pragma once

#include <cstdint>
#include <vector>

#include "board/chess.h"
#include "board/plist.h"

// from_to: from in bits 0..7, to in bits 8..15; 0 ends a line of moves.
// cap_pro: captured piece code in bits 0..7, promotion piece code in bits 8..15.
// key: move-ordering score, higher first; the generators leave it 0.
struct move_t {
  std::int32_t from_to;
  std::int32_t special;
  std::int32_t cap_pro;
  std::int32_t key;
};
static_assert(sizeof(move_t) == 16);

constexpr int move_from(const move_t& m) { return m.from_to & 0xFF; }
constexpr int move_to(const move_t& m) { return (m.from_to >> 8) & 0xFF; }
constexpr int move_captured(const move_t& m) { return m.cap_pro & 0xFF; }
constexpr int move_promotion(const move_t& m) { return (m.cap_pro >> 8) & 0xFF; }
constexpr std::int32_t make_from_to(int from, int to) { return from | (to << 8); }

struct position_hash_t {
  std::uint32_t part_one;
  std::uint32_t part_two;
  friend constexpr bool operator==(const position_hash_t&, const position_hash_t&) = default;
};
static_assert(sizeof(position_hash_t) == 8);

// The state of the position at one ply. Making a move copies ply p into p + 1.
// w_material/b_material: pawns in centipawns in bits 16..31, queens bits 12..15,
// rooks 8..11, bishops 4..7, knights 0..3.
struct move_flag_t {
  int castling_flags;
  std::uint32_t w_material;
  std::uint32_t b_material;
  int reverse_cnt;
  position_hash_t hash;
  position_hash_t phash;
  plistentry_t* just_deleted_entry;
  plistentry_t* last_promoted;
  int extension_count;
  square_t white_king_square;
  square_t black_king_square;
  square_t e_p_square;  // present when (e_p_square & 0x70) != 0
};
static_assert(sizeof(move_flag_t) == 56);

struct game_history_t {
  move_t m;
  move_flag_t flags;        // the position in which m was played
  std::uint8_t reversible;  // low 8 bits of reverse_cnt after m (255 for a multiple of 256); 0 = irreversible
};

struct the_game_tag {
  unsigned size;          // entries allocated in history
  unsigned current_move;  // plies played since set-up; next entry to write
  unsigned last_in_book;
  std::vector<game_history_t> history;  // always exactly size entries
  char my_name[64];
  char opponent_name[64];
  int my_elo;
  int opponent_elo;
};

struct gameoptions_tag {
  int maxdepth;
  int options;
  int transref_size;
  int test;
  char testfile[1024];
};

struct gamestat_tag {
  // 64-bit: a long analysis or ponder passes 2^31 evaluations, and the polling
  // of clock and input compares against this count.
  std::int64_t full_evals;
  std::int64_t evals;
  std::int64_t search_nps;
  std::int64_t quies_nps;
  std::uint64_t moves_generated_in_search;
  std::uint64_t moves_looked_at_in_search;
  char testpos_id[32];
  char testpos_sol[64];
  char testpos_avoid[64];
  std::uint32_t p_hash_hits;
  std::uint32_t p_hash_misses;
};
