// "book admin": building a book and changing the probe's settings by command.
#pragma once

// "book admin": reads the sub-command from standard input and carries it out.
void book_up(const char* output_filename);
