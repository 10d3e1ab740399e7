// "brimvaldine bench": the strong search over a fixed set of positions to a
// fixed depth, ending with the line "N nodes M nps". N depends on the program
// alone (one thread, fresh tables for each position, no clock), so a testing
// framework can tell two builds of the same source apart from two sources.
#pragma once

// argv[0] is "bench"; then, when given, the depth and "--eval classic" (the
// strong search with the classic evaluation, for comparing speeds). The exit status.
int bench_command_main(int argc, char** argv);
