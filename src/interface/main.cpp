#include "interface/main.h"

#include <cstdio>

int engine_main(int, char**) {
  std::printf("Brimvaldine 2.16.pl1 KW, chess playing program.\n\n");
  return 0;
}
