// Transposition table and pawn hash table.
// (Stub: the evaluation/hash-table work fills in the rest.)
#pragma once

int tt_clear();
int ph_clear();
