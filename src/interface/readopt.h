// The command line.
#pragma once

// 1 when every argument was understood, -1 otherwise (the options before the
// fault have taken effect). "--help" and "--version" end the program.
int read_options(int argc, char** argv);
