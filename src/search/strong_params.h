// The strong search's tuning numbers in one place: depths in plies, margins in
// centipawns. A change here changes the tree searched, and so the node counts
// and the strength, which only games measure.
#pragma once

namespace strong_params {

// Late move reductions: LMR_BASE + ln(depth) * ln(move number) / LMR_DIVISOR plies.
constexpr double LMR_BASE = 0.75;
constexpr double LMR_DIVISOR = 2.25;
// Reduced only from this depth, and only moves after the first few searched.
constexpr int LMR_MIN_DEPTH = 3;
constexpr int LMR_MIN_SEARCHED = 2;
constexpr int LMR_MIN_SEARCHED_PV = 3;
// History points that take one ply off a quiet move's reduction.
constexpr int LMR_HISTORY_DIVISOR = 4096;

// Quiescence leaves out a capture that, winning its victim outright, stays this far short of alpha.
constexpr int QS_DELTA_MARGIN = 200;

// The static value correction: at most this many centipawns, learning from a
// search at most this weight (in 1/256, one more per ply of depth) and from a
// difference clamped to this many centipawns.
constexpr int CORRECTION_LIMIT_CP = 200;
constexpr int CORRECTION_MAX_WEIGHT = 16;
constexpr int CORRECTION_MAX_DIFF = 400;

// Razoring: this close to the leaves, this far below alpha per ply, only a capture could help.
constexpr int RAZOR_MAX_DEPTH = 3;
constexpr int RAZOR_MARGIN = 250;

// Reverse futility: this close to the leaves, this far above beta per ply (one
// ply fewer when improving), a move will hold beta.
constexpr int RFP_MAX_DEPTH = 6;
constexpr int RFP_MARGIN = 80;

// Null move: from this depth; reduced NMP_BASE_REDUCTION plies, one more for
// each NMP_DEPTH_DIVISOR of depth and for each NMP_EVAL_DIVISOR centipawns above
// beta up to NMP_EVAL_MAX_REDUCTION; verified without null moves from NMP_VERIFY_DEPTH.
constexpr int NMP_MIN_DEPTH = 3;
constexpr int NMP_BASE_REDUCTION = 3;
constexpr int NMP_DEPTH_DIVISOR = 4;
constexpr int NMP_EVAL_DIVISOR = 200;
constexpr int NMP_EVAL_MAX_REDUCTION = 3;
constexpr int NMP_VERIFY_DEPTH = 12;

// ProbCut: from this depth, a capture clearing beta by the margin in a search
// PROBCUT_REDUCTION plies shallower cuts; a table entry that deep below
// beta + margin says it would not.
constexpr int PROBCUT_MIN_DEPTH = 5;
constexpr int PROBCUT_MARGIN = 200;
constexpr int PROBCUT_REDUCTION = 3;

// Without a table move a node from this depth is searched one ply shallower.
constexpr int IIR_MIN_DEPTH = 4;

// Singular extension: from this depth, with a table entry at most
// SINGULAR_TT_DEPTH_SLACK plies shallower; the others must stay below the
// table's value less SINGULAR_MARGIN per ply.
constexpr int SINGULAR_MIN_DEPTH = 8;
constexpr int SINGULAR_TT_DEPTH_SLACK = 3;
constexpr int SINGULAR_MARGIN = 2;

// Late move pruning: to this depth, quiet moves past (LMP_BASE + depth^2),
// halved when not improving, are not made.
constexpr int LMP_MAX_DEPTH = 8;
constexpr int LMP_BASE = 3;

// Futility: to this depth, a quiet move is pruned when the static value plus
// FUTILITY_BASE + FUTILITY_MARGIN per ply stays at or below alpha.
constexpr int FUTILITY_MAX_DEPTH = 6;
constexpr int FUTILITY_BASE = 100;
constexpr int FUTILITY_MARGIN = 100;

// Exchange pruning: to this depth, a quiet move losing more than SEE_QUIET_MARGIN
// per ply, or a capture not keyed good losing more than SEE_CAPTURE_MARGIN per ply.
constexpr int SEE_PRUNE_MAX_DEPTH = 6;
constexpr int SEE_QUIET_MARGIN = 60;
constexpr int SEE_CAPTURE_MARGIN = 100;

// Aspiration windows: from this depth, ASPIRATION_DELTA either side of the last
// score, widened by half plus ASPIRATION_GROWTH on each failure.
constexpr int ASPIRATION_MIN_DEPTH = 4;
constexpr int ASPIRATION_DELTA = 20;
constexpr int ASPIRATION_GROWTH = 5;

// Time under a game clock. The plan: the clock over this many moves when the
// control names none; the hard limit HARD_FACTOR times the target, at most a
// HARD_SHARE-th of the clock.
constexpr int TIME_MOVES_TO_GO = 30;
constexpr int TIME_HARD_FACTOR = 4;
constexpr int TIME_HARD_SHARE = 5;
// The soft limit after an iteration, from this depth: a share of the target,
// by how many iterations the best move has stayed, more when the score fell by
// more than TIME_SCORE_DROP.
constexpr int TIME_MIN_DEPTH = 4;
constexpr int TIME_STABLE_LONG = 3;
constexpr int TIME_STABLE_SHORT = 1;
constexpr double TIME_SHARE_STABLE_LONG = 0.45;
constexpr double TIME_SHARE_STABLE_SHORT = 0.65;
constexpr double TIME_SHARE_CHANGED = 1.1;
constexpr int TIME_SCORE_DROP = 30;
constexpr double TIME_DROP_FACTOR = 1.5;

}  // namespace strong_params
