// Program entry point; everything else lives in the library.
#include "interface/main.h"

int main(int argc, char** argv) { return engine_main(argc, argv); }
