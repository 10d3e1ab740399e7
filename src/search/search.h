// The full-width alpha-beta search of one node.
#pragma once

// Set just before a null-move search so that the next node does not try one too.
extern int last_ply_null;
// Iterations the running iterative deepening has finished; the clock stops the
// engine's own search only once there is a move to play.
extern int iterations_completed;
// The deepest ply a node of the search has reached, quiescence included; the
// caller clears it before a search (UCI reports it as seldepth).
extern unsigned selective_depth;

// Fail-hard value of the position at current_ply from the side to move's view;
// n is the remaining depth, index the first free entry of move_array.
int search(int alpha, int beta, int n, int index);
