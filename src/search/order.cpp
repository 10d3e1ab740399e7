#include "search/order.h"

int order_moves(int, int, std::int32_t, std::uint32_t, int) { return 0; }

void pick(int, int) {}
