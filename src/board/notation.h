// The board's names as text: piece letters and square names, for the core's
// log lines and the front end's output alike. Writing to streams is the front end's.
#pragma once

#include <cstdint>

// Letter of piece code p (" kqrbnp"), '?' above 6.
char piece_name(std::uint64_t p);
// Writes the square's name (3 bytes with the terminator) into buf and returns buf.
char* square_name(int sq, char* buf);
