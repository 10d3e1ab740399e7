#include "search/quies.h"

int quies(int alpha, int, int) { return alpha; }
