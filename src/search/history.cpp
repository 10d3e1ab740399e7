#include "search/history.h"

void reset_killers() {}
