// The self-play generator of training positions: the strong search plays
// itself at a fixed node count per move and the positions it passes through
// are written with its score and the game's result (learn/position_record.h).
//   brimvaldine datagen OUT [--games N] [--first-game I] [--nodes K] [--seed S]
//                           [--random-plies P] [--max-start-score C]
// Game i (counted from 0) draws its start from seed S + i alone and starts
// with empty tables, so a run of games I..I+N-1 writes the same records as
// that stretch of one long run: runs side by side in processes, merged in
// game order, give the data of one process.
#pragma once

// 0 on success, 1 on bad arguments or a file that cannot be written.
int datagen_main(int argc, char** argv);
