#include "eval/evaluate.h"

int evaluate(int, int) { return 0; }
int eval_pawns(std::uint32_t& weak_passed, std::uint8_t& pw_ho, std::uint8_t& pb_ho) {
  weak_passed = 0;
  pw_ho = 0;
  pb_ho = 0;
  return 0;
}
int evaluate_endgame(int, int) { return 0; }
int evaluate_mate(int, int) { return 0; }
int evaluate_bn_mate(int, int) { return 0; }
