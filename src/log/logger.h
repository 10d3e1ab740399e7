// The log file "velko.log" with repeat folding, and the error reports that go
// to standard error and to the log. All functions take printf-style formats.
#pragma once

#include <cstdio>

constexpr const char* LOG_FILE_NAME = "velko.log";

// Diagnostics: written to the log only.
void log_msg(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log_ret(const char* fmt, ...) __attribute__((format(printf, 1, 2)));                // adds "\n"
[[noreturn]] void log_sys(const char* fmt, ...) __attribute__((format(printf, 1, 2)));   // status 2
[[noreturn]] void log_quit(const char* fmt, ...) __attribute__((format(printf, 1, 2)));  // status 2

void log_open();
void log_close();

// Errors: standard error and the log, with a newline added.
void err_msg(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void err_ret(const char* fmt, ...) __attribute__((format(printf, 1, 2)));                // adds the system error text
[[noreturn]] void err_quit(const char* fmt, ...) __attribute__((format(printf, 1, 2)));  // status 1
[[noreturn]] void err_sys(const char* fmt, ...) __attribute__((format(printf, 1, 2)));   // status 1
[[noreturn]] void err_dump(const char* fmt, ...) __attribute__((format(printf, 1, 2)));  // aborts

// Opens a file by name only when it is a regular file, never waiting on a FIFO
// or a device: open(2) flags (O_NONBLOCK is added) and an fdopen mode.
// nullptr on failure, with not_regular set when the name is something other
// than a regular file and errno as the failing call left it otherwise.
std::FILE* open_regular_file(const char* name, int flags, const char* mode, bool& not_regular);

// For tests: forget the repeat state and close the file without the closing line.
void log_reset_for_test();
