// The command line.
#pragma once

// 1 when every argument was understood, -1 otherwise (every option that was
// understood has taken effect, also those after the fault). "--help" and
// "--version" end the program.
int read_options(int argc, char** argv);
// True when the command line asks for UCI mode ("--uci") for a game, not for a
// test run or a text that ends the program. It reads the options without acting
// on them, before anything is printed.
bool uci_option_given(int argc, char** argv);
