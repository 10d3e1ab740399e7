// Questions about the material of a position.
#pragma once

// Whether side has a piece besides king and pawns in the position of
// move_flags[ply]: a null move is then very unlikely to stand in for a zugzwang.
bool has_pieces(unsigned ply, unsigned side);
