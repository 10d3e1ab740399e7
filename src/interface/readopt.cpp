/*
 * Applies the command line to the engine's settings. read_options walks the arguments with
 * getopt_long and carries out each option as it meets it, so a later option can override an
 * earlier one, and a refused value does not stop the scan. The results go into brd.gameopt, the
 * move time, the book and the strength settings, which must have their defaults before the call.
 * uci_option_given makes a pass of its own over the same tables and changes no setting, so it can
 * run before anything is printed. Both share the parser's global optind and start it from 0.
 */
#include "interface/readopt.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/data.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "eval/network.h"
#include "interface/chessio.h"
#include "interface/settings.h"
#include "log/logger.h"
#include "search/mstimer.h"
#include "search/strength.h"
#include "search/thread_state.h"

namespace {

constexpr const char* SHORT_OPTIONS = "t:hf:pvx";

// Options without a short letter get a code of their own, LONG_ONLY + index:
// the platform parser counts a prefix as ambiguous only between options that
// differ, so "--n" must not find "--nokiller" and "--null" alike.
constexpr int LONG_ONLY = 256;

// The order must be that of long_options: a code less LONG_ONLY is used as the index there, and
// set_setting gets the name found at that place.
enum option_index : int {
  OI_TEST,
  OI_HELP,
  OI_MAXDEPTH,
  OI_TIME,
  OI_VERBOSE,
  OI_FULLEVAL,
  OI_FILE,
  OI_TRANSREF,
  OI_NOKILLER,
  OI_PONDER,
  OI_NULL,
  OI_BOOK,
  OI_VERSION,
  OI_XBOARD,
  OI_BENCH,
  OI_UCI,
  OI_MULTIPV,
  OI_SEARCH,
  OI_ELO,
  OI_SKILL,
  OI_SEED,
  OI_THREADS,
  OI_EVAL,
  OI_NET,
  OI_COUNT
};

// A null flag pointer makes getopt_long return the last field of the entry; codes from LONG_ONLY
// up cannot meet a character code. The entry of nulls ends the table for the parser.
const std::array<option, OI_COUNT + 1> long_options{{
    {"test", required_argument, nullptr, 't'},
    {"help", no_argument, nullptr, 'h'},
    {"maxdepth", required_argument, nullptr, LONG_ONLY + OI_MAXDEPTH},
    {"time", required_argument, nullptr, LONG_ONLY + OI_TIME},
    {"verbose", required_argument, nullptr, LONG_ONLY + OI_VERBOSE},
    {"fulleval", no_argument, nullptr, LONG_ONLY + OI_FULLEVAL},
    {"file", required_argument, nullptr, 'f'},
    {"transref", required_argument, nullptr, LONG_ONLY + OI_TRANSREF},
    {"nokiller", no_argument, nullptr, LONG_ONLY + OI_NOKILLER},
    {"ponder", no_argument, nullptr, 'p'},
    {"null", no_argument, nullptr, LONG_ONLY + OI_NULL},
    {"book", required_argument, nullptr, LONG_ONLY + OI_BOOK},
    {"version", no_argument, nullptr, 'v'},
    {"xboard", no_argument, nullptr, 'x'},
    {"bench", no_argument, nullptr, LONG_ONLY + OI_BENCH},
    {"uci", no_argument, nullptr, LONG_ONLY + OI_UCI},
    {"multipv", required_argument, nullptr, LONG_ONLY + OI_MULTIPV},
    {"search", required_argument, nullptr, LONG_ONLY + OI_SEARCH},
    {"elo", required_argument, nullptr, LONG_ONLY + OI_ELO},
    {"skill", required_argument, nullptr, LONG_ONLY + OI_SKILL},
    {"seed", required_argument, nullptr, LONG_ONLY + OI_SEED},
    {"threads", required_argument, nullptr, LONG_ONLY + OI_THREADS},
    {"eval", required_argument, nullptr, LONG_ONLY + OI_EVAL},
    {"net", required_argument, nullptr, LONG_ONLY + OI_NET},
    {nullptr, 0, nullptr, 0},
}};

struct test_name {
  const char* name;
  int mode;
};
constexpr std::array<test_name, 6> test_names{{
    {"solve", TEST_SOLVE},
    {"see", TEST_SEE},
    {"movegen", TEST_MOVEGEN},
    {"search", TEST_SEARCH},
    {"make", TEST_MAKE},
    {"eval", TEST_EVAL},
}};

// Decimal integer from the start of text; 0 when it does not parse.
int number(const char* text) {
  // strtol stops at the first character that is no digit, so "12ab" gives 12; values beyond int
  // are held at its limits instead of changing in the cast.
  const long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

void set_test(const char* arg) {
  log_msg("option t with arg `%s'\n", arg);
  for (const test_name& t : test_names) {
    if (std::strcmp(arg, t.name) == 0) {
      brd.gameopt.test = t.mode;
      return;
    }
  }
  // An unknown name still selects a test, so the program ends after it and does not go on to the
  // game loop.
  err_msg("Ignoring optional argument for test: %s -- running default test.", arg);
  brd.gameopt.test = TEST_SOLVE;
}

void set_time(const char* arg) {
  // Tenths of a second, cut to an integer, at least one; kept within int.
  const double tenths = std::strtod(arg, nullptr) * 10.0;
  int t = 1;
  // "2.57" gives 25 tenths, while "0.05", infinity, NaN and text that is no number leave t at 1.
  // The cap comes before the cast, since a double beyond the range of int has no defined
  // conversion.
  if (std::isfinite(tenths) && tenths >= 1.0) t = tenths >= INT_MAX / 10.0 ? INT_MAX / 10 : static_cast<int>(tenths);
  srch->game_time.time_per_move = t;
  log_msg("Time per move: %d s.\n", t / 10);
}

void set_transref(const char* arg) {
  // The argument is an exponent: 20 asks for 2^20 = 1048576 entries. Text that is no number reads
  // as 0 and, like 0, leaves the search without a table.
  const int size = number(arg);
  if (size >= 1) {
    brd.gameopt.transref_size = size;
    log_msg("Readopt: Hash table size: 2 exp(%d)\n", size);
  } else {
    brd.gameopt.transref_size = 0;
    brd.gameopt.options &= ~OPT_TRANSREF;
    log_msg("No transposition table.\n");
  }
}

// A limit below one iteration would leave every search without a move.
void set_maxdepth(const char* arg) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(arg, &end, 10);
  // Stricter than number: trailing text is refused, so "12x" keeps the old limit.
  if (end == arg || *end != '\0' || v < 1) {
    err_msg("Ignoring --maxdepth %s: the depth limit is a whole number of 1 or more.", arg);
    return;
  }
  brd.gameopt.maxdepth = v > INT_MAX ? INT_MAX : static_cast<int>(v);
  log_msg("setting maxdepth to %d\n", brd.gameopt.maxdepth);
}

// An option of the table of settings: a whole number for a spin, a choice's
// name for a combo. False, with the setting as it was, when arg is no value of it.
bool set_setting(const char* flag, const char* arg) {
  const setting_tag& s = *setting_of_flag(flag);
  setting_value v;
  bool read = false;
  if (s.type == setting_type::SPIN) {
    char* end = nullptr;
    const long n = std::strtol(arg, &end, 10);
    read = end != arg && *end == '\0';
    // Clamped before the cast, so that with a 64-bit long 4294967297 becomes INT_MAX and is not
    // wrapped to 1, which could pass as a valid value.
    v.number = static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
  } else if (s.type == setting_type::COMBO) {
    read = setting_choice(s, arg, v);
  } else if (s.type == setting_type::STRING) {
    read = true;
    v.text = arg;
  }
  // Text that could not be read does not reach setting_apply; it takes the path of a value out of
  // range and gets the same message.
  const setting_result r = read ? setting_apply(s, v, front_end::COMMAND_LINE) : setting_result::OUT_OF_RANGE;
  if (r == setting_result::DONE) return true;
  if (r == setting_result::NOT_A_NETWORK) {
    err_msg("Ignoring --%s %s: %s; the network stays %s.", flag, arg, setting_refusal(), network_name().c_str());
  } else if (s.type == setting_type::COMBO) {
    char choices[128] = "";
    std::size_t len = 0;
    for (const char* const* c = s.choices; *c != nullptr && len < sizeof choices; ++c) {
      // snprintf returns the length it wanted, so len may pass the end of choices when a name is
      // cut; the loop test then stops before the size left wraps below zero.
      const int n = std::snprintf(choices + len, sizeof choices - len, c == s.choices ? "%s" : " or %s", *c);
      if (n > 0) len += static_cast<std::size_t>(n);
    }
    err_msg("Ignoring --%s %s: the %s is %s.", flag, arg, s.what, choices);
  } else {
    err_msg("Ignoring --%s %s: the %s is a whole number from %d to %d.", flag, arg, s.what, s.min, setting_max(s));
  }
  return false;
}

void set_skill(const char* arg) {
  char* end = nullptr;
  const double v = std::strtod(arg, &end);
  // set_strength_skill comes last in the test, so it is called only with an argument read to its
  // end, and its own refusal leads to the same message.
  if (end == arg || *end != '\0' || !set_strength_skill(v)) {
    err_msg("Ignoring --skill %s: the setting is a number from 0 to %g.", arg, STRENGTH_SKILL_MAX);
    return;
  }
  // The flag also stops pondering: engines_turn skips it while the strength is limited.
  strength_limited = true;
  log_msg("setting skill to %g\n", v);
}

void set_seed(const char* arg) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(arg, &end, 10);
  // strtoull accepts a minus sign and would turn -1 into its largest value, so the sign is looked
  // for in the text. errno is cleared above because a successful call leaves it as it was, and
  // overflow is told from a true maximum only by it.
  if (end == arg || *end != '\0' || errno != 0 || arg[0] == '-') {
    err_msg("Ignoring --seed %s: the seed is a whole number of 0 or more.", arg);
    return;
  }
  set_strength_seed(v);
  log_msg("setting seed to %llu\n", v);
}

// "on" opens nothing here: engine_main tries the default book later if none is open. A file that
// cannot be opened switches the book off, so the default is not tried in its place.
void set_book(const char* arg) {
  if (std::strcmp(arg, "on") == 0) {
    brd.gameopt.options |= OPT_BOOK;
    log_msg("book on\n");
  } else if (std::strcmp(arg, "off") == 0) {
    brd.gameopt.options &= ~OPT_BOOK;
    log_msg("book off\n");
  } else if (const int opened = book_open(arg, book_file); opened == BOOK_OPENED) {
    brd.gameopt.options |= OPT_BOOK;
    log_msg("Book: using %s.\n", arg);
  } else if (opened == BOOK_NOT_OPENED) {
    brd.gameopt.options &= ~OPT_BOOK;
  }  // a file that is no book leaves the earlier one as it was
}

// arg is null for the options declared with no_argument, so their cases must not use it.
void long_only_option(int index, const char* arg) {
  switch (index) {
    case OI_MAXDEPTH: set_maxdepth(arg); break;
    case OI_TIME: set_time(arg); break;
    case OI_VERBOSE: log_msg("verbosity level %s yet ignored.\n", arg); break;
    case OI_FULLEVAL:
      brd.gameopt.options |= OPT_FULLEVAL;
      log_msg("No lazy evals.\n");
      break;
    case OI_TRANSREF: set_transref(arg); break;
    case OI_NOKILLER:
      brd.gameopt.options &= ~OPT_KILLERS;
      log_msg("No killers.\n");
      break;
    case OI_NULL:
      brd.gameopt.options &= ~OPT_NULLMOVE;
      log_msg("Null move disabled.\n");
      break;
    case OI_BOOK: set_book(arg); break;
    case OI_MULTIPV:
    case OI_SEARCH:
    case OI_EVAL:
    case OI_NET:
    case OI_THREADS: set_setting(long_options[static_cast<std::size_t>(index)].name, arg); break;
    // A rating, or the internal setting itself (--skill): either limits the strength.
    case OI_ELO:
      if (set_setting(long_options[static_cast<std::size_t>(index)].name, arg)) strength_limited = true;
      break;
    case OI_SKILL: set_skill(arg); break;
    case OI_SEED: set_seed(arg); break;
    case OI_BENCH:
      brd.gameopt.test = TEST_BENCH;
      log_msg("bench command\n");
      break;
    case OI_UCI: log_msg("UCI mode from the command line.\n"); break;  // taken before: uci_option_given
    default: break;
  }
}

}  // namespace

int read_options(int argc, char** argv) {
  // A result of -1 undoes nothing: the options that were understood stay in force.
  int result = 1;
  optind = 0;  // a fresh scan, also when called more than once
  for (;;) {
    int index = 0;
    const int c = getopt_long(argc, argv, SHORT_OPTIONS, long_options.data(), &index);
    if (c == -1) break;
    if (c >= LONG_ONLY && c < LONG_ONLY + OI_COUNT) {
      const int oi = c - LONG_ONLY;
      log_msg("%s: read_options() %d long option %s\n", "readopt", oi, long_options[static_cast<std::size_t>(oi)].name);
      if (optarg != nullptr) log_msg(" with arg %s\n", optarg);
      long_only_option(oi, optarg);
      continue;
    }
    switch (c) {
      case 't': set_test(optarg); break;
      case 'h':
        print_usage(argv[0]);
        std::fflush(nullptr);
        std::exit(0);
      case 'f':
        std::snprintf(brd.gameopt.testfile, sizeof brd.gameopt.testfile, "%s", optarg);
        // -f alone means the solve test; a test already chosen is kept and a later -t replaces it,
        // so the two may come in either order.
        if (brd.gameopt.test == TEST_NONE) brd.gameopt.test = TEST_SOLVE;
        log_msg("option f with value `%s'\n", optarg);
        break;
      case 'p':
        // Both --ponder and -p switch pondering off.
        brd.gameopt.options &= ~OPT_PONDER;
        log_msg("No pondering allowed\n");
        break;
      case 'v':
        print_version(4);
        std::fflush(nullptr);
        std::exit(0);
      case 'x':
        brd.gameopt.options |= OPT_XBOARD;
        log_msg("XBoard / WinBoard mode forced.\n");
        break;
      case '?':
        // The parser has named it; the options after it still count.
        result = -1;
        break;
      default:
        err_msg("?? getopt returned character code 0%o ??", static_cast<unsigned>(c));
        result = -1;
        break;
    }
  }
  // optind is now at the first argument that is no option. One such argument gives -1 even if
  // every option was understood.
  if (optind < argc) {
    err_msg("non-option ARGV-elements: ");
    for (int i = optind; i < argc; ++i) err_msg("%s ", argv[i]);
    return -1;
  }
  return result;
}

bool uci_option_given(int argc, char** argv) {
  // The same parser as read_options, silent, so that abbreviations and option
  // arguments are read alike; a run that only prints or tests stays as it is.
  const int saved_opterr = opterr;
  opterr = 0;
  optind = 0;
  bool uci = false;
  bool other_run = false;
  for (;;) {
    int index = 0;
    const int c = getopt_long(argc, argv, SHORT_OPTIONS, long_options.data(), &index);
    if (c == -1) break;
    if (c == LONG_ONLY + OI_UCI) uci = true;
    // -f belongs here because it selects a test when none is chosen. With "--uci --bench" the
    // answer is false, and standard output is not given to the protocol.
    if (c == 't' || c == 'f' || c == 'h' || c == 'v' || c == LONG_ONLY + OI_BENCH) other_run = true;
  }
  opterr = saved_opterr;
  optind = 0;
  return uci && !other_run;
}
