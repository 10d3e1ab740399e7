#include "search/search.h"

int last_ply_null = 0;

int search(int alpha, int, int, int) { return alpha; }
