#include "board/execute.h"

#include "board/data.h"

int make_move(const move_t&, unsigned) { return 0; }
int undo_move(const move_t&, unsigned) { return 1; }
int make_null_move(unsigned) { return 1; }
int adjust_castling_flags(unsigned, int, int, int) { return 0; }
void update_material(int) {}
void update_material_on_promotion(int, int) {}
int verify_move(move_t&, unsigned, unsigned, int) { return 0; }
int make_root_move(std::unique_ptr<the_game_tag>&, move_t&) { return 0; }
int unmake_root_move(std::unique_ptr<the_game_tag>&, const move_t*) { return 0; }
int rebuild_rep_list(std::unique_ptr<the_game_tag>&, unsigned) { return 0; }
