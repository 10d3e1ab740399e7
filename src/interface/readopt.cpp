#include "interface/readopt.h"

int read_options(int, char**) { return 1; }
