/*
 * Formats printf-style messages into a fixed buffer and appends them to the log, which the first
 * message opens if need be. The public functions pass their arguments to one of two formatters,
 * which take log_mutex and hand the text on to the opening check and then to repeat folding. The
 * inner helpers expect the mutex to be held and must not lock it again, as it is not recursive.
 * Functions that end the process do so after the formatter has released it, so an exit handler may
 * still call log_close.
 */
#include "log/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "board/chess.h"

namespace {

constexpr std::size_t MESSAGE_SIZE = 512;
constexpr std::size_t COMPARED = 127;  // repeats are judged on this many characters

// A search thread may report a fault while the main thread logs.
std::mutex log_mutex;
std::FILE* logfile = nullptr;
char last_message[COMPARED + 1] = "";
unsigned message_count = 0;
// velko.log is no regular file (a FIFO, a directory): the run goes on without
// a log, and says so once.
bool log_refused = false;

void write_to_log(const char* msg);

void write_line(const char* msg) {
  // Three equal messages in a row give one line; the other two are just counted, and the next
  // different message first writes "repeated 2 times".
  if (std::strncmp(msg, last_message, COMPARED) == 0) {
    ++message_count;
    return;
  }
  if (message_count != 0) {
    std::fprintf(logfile, "V2: Last message repeated %u times.\n", message_count);
    message_count = 0;
  }
  std::strncpy(last_message, msg, COMPARED);
  last_message[COMPARED] = '\0';
  const std::time_t now = std::time(nullptr);
  char when[32] = "";
  if (const char* t = std::ctime(&now)) {
    std::snprintf(when, sizeof when, "%.24s", t);  // drop ctime's newline
  }
  if (std::fprintf(logfile, "V2: %s: %s", when, msg) < 0) {
    std::fprintf(stderr, "Error writing log message: %s\n", std::strerror(errno));
  }
}

void refuse_log() {
  log_refused = true;
  std::fprintf(stderr, "Could not open log file %s: not a regular file; running without a log file\n", LOG_FILE_NAME);
}

bool open_log_file() {
  bool not_regular = false;
  logfile = open_regular_file(LOG_FILE_NAME, O_WRONLY | O_APPEND | O_CREAT, "a", not_regular);
  if (logfile == nullptr) {
    if (not_regular)
      refuse_log();
    else
      std::fprintf(stderr, "Could not open log file %s: %s\n", LOG_FILE_NAME, std::strerror(errno));
    // Only a name that is not a regular file sets log_refused; after another failure the next
    // message tries to open the log again.
    return false;
  }
  // Unbuffered, so that lines already logged have left the process even if it aborts.
  std::setvbuf(logfile, nullptr, _IONBF, 0);
  char version[MESSAGE_SIZE];
  std::snprintf(version, sizeof version, "%s %s (%s %s).\n", ENGINE_NAME, VERSION_TEXT, __DATE__, __TIME__);
  write_line(version);
  return true;
}

void write_to_log(const char* msg) {
  if (logfile == nullptr && (log_refused || !open_log_file())) return;
  write_line(msg);
}

void log_format(bool newline, const char* fmt, va_list ap) {
  const std::lock_guard lock(log_mutex);
  char buf[MESSAGE_SIZE];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  if (newline) {
    const std::size_t len = std::strlen(buf);
    // Room is needed for the newline and the terminator: a text of 510 characters still gets its
    // newline, one cut off at 511 goes out without.
    if (len + 1 < sizeof buf) {
      buf[len] = '\n';
      buf[len + 1] = '\0';
    }
  }
  write_to_log(buf);
}

void err_format(bool with_errno, const char* fmt, va_list ap) {
  // Taking the lock and formatting may change errno, so the caller's value is read first.
  const int saved = errno;
  const std::lock_guard lock(log_mutex);
  char buf[MESSAGE_SIZE];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  std::size_t len = std::strlen(buf);
  if (with_errno) {
    // Appends within what is left of buf; after a text of 511 characters that is one byte, which
    // takes just the terminator.
    std::snprintf(buf + len, sizeof buf - len, ": %s", std::strerror(saved));
    len = std::strlen(buf);
  }
  if (len + 1 < sizeof buf) {
    buf[len] = '\n';
    buf[len + 1] = '\0';
  }
  std::fflush(stdout);
  write_to_log(buf);
  // Reached even when the log could not be opened or the message was folded as a repeat.
  std::fputs(buf, stderr);
  std::fflush(nullptr);
}

}  // namespace

void log_msg(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  log_format(false, fmt, ap);
  va_end(ap);
}

void log_ret(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  log_format(true, fmt, ap);
  va_end(ap);
}

void log_sys(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  log_format(true, fmt, ap);
  va_end(ap);
  std::exit(2);
}

void log_quit(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  log_format(false, fmt, ap);
  va_end(ap);
  std::exit(2);
}

void log_open() {
  const std::lock_guard lock(log_mutex);
  if (logfile == nullptr && !log_refused) open_log_file();
}

void log_close() {
  const std::lock_guard lock(log_mutex);
  if (logfile == nullptr) return;
  // logfile is set here, so this does not reopen the log; a pending repeat count is written before
  // the closing line.
  write_to_log("Closing log.\n");
  if (std::fclose(logfile) != 0) {
    std::fprintf(stderr, "Close failed.: %s\n", std::strerror(errno));
  }
  logfile = nullptr;
}

void err_msg(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  err_format(false, fmt, ap);
  va_end(ap);
}

void err_ret(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  err_format(true, fmt, ap);
  va_end(ap);
}

void err_quit(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  err_format(false, fmt, ap);
  va_end(ap);
  std::exit(1);
}

void err_sys(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  err_format(true, fmt, ap);
  va_end(ap);
  std::exit(1);
}

void err_dump(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  err_format(true, fmt, ap);
  va_end(ap);
  std::abort();
}

void log_reset_for_test() {
  const std::lock_guard lock(log_mutex);
  if (logfile != nullptr) std::fclose(logfile);
  logfile = nullptr;
  last_message[0] = '\0';
  message_count = 0;
  log_refused = false;
}

std::FILE* open_regular_file(const char* name, int flags, const char* mode, bool& not_regular) {
  not_regular = false;
  // Without O_NONBLOCK opening a FIFO would hold the engine until its other end
  // is opened.
  const int fd = ::open(name, flags | O_NONBLOCK, 0666);
  struct stat st {};
  if (fd < 0) {
    // A directory opened for writing fails; it is no regular file all the same.
    const int e = errno;
    not_regular = ::stat(name, &st) == 0 && !S_ISREG(st.st_mode);
    // open_log_file prints errno as the reason, and stat may have changed it.
    errno = e;
    return nullptr;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    not_regular = true;
    ::close(fd);
    return nullptr;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  // The flag was wanted for the open alone; later reads and writes through the stream block as
  // usual.
  if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, mode);
  // On success the stream owns fd and fclose closes it; on failure it must be closed here.
  if (f == nullptr) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}
