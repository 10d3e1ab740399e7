#include "search/transref.h"

int tt_clear() { return 1; }
int ph_clear() { return 0; }
