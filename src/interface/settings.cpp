/*
 * Holds one record per setting and drives each change through it. A caller finds the record by
 * name or flag, fills a setting_value and passes it to setting_apply, which checks the range,
 * calls the record's apply function and logs only when that reports DONE. The now functions read
 * the engine's live state instead of a stored copy, so the option lines follow what is in force.
 * The one piece of state kept here is the text of the last network refusal.
 */
#include "interface/settings.h"

#include <strings.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "board/data.h"
#include "board/thread_state.h"
#include "book/book.h"
#include "eval/network.h"
#include "eval/network_builtin.h"
#include "interface/uci.h"
#include "log/logger.h"
#include "search/multipv.h"
#include "search/strength.h"
#include "search/strong.h"
#include "search/threads.h"
#include "search/transref.h"

namespace {

constexpr int fe_index(front_end fe) { return static_cast<int>(fe); }

// ------------------------------------------------------- values as they are

int hash_max() { return UCI_HASH_MAX_MB; }
int threads_max() { return max_search_threads(); }
int multipv_max() { return MULTIPV_MAX; }
int elo_max() { return STRENGTH_ELO_MAX; }

// The megabytes are worked out from the table's real size, so they may be fewer than were asked
// for. If an entry took 16 bytes, 100 megabytes asked would give 2^22 entries, shown as 64.
setting_value hash_now() { return {.number = uci_hash_megabytes(setting_hash_key_bits())}; }
setting_value threads_now() { return {.number = search_threads()}; }
setting_value ponder_now() { return {.on = (brd.gameopt.options & OPT_PONDER) != 0}; }
// UCI takes the book as off until the GUI asks for it (uci_loop).
setting_value own_book_now() { return {.on = false}; }
// Before a book has left its name in bookstat, the default name is shown.
setting_value book_file_now() { return {.text = bookstat.name[0] != '\0' ? bookstat.name : DEFAULT_BOOK_NAME}; }
setting_value multipv_now() { return {.number = multipv_lines}; }
// The number marks the choice in xboard's line and the text gives UCI's default, so the values of
// search_kind must follow the order of search_choices.
setting_value search_now() { return {.number = search_kind, .text = search_kind_name(search_kind)}; }
setting_value limit_strength_now() { return {.on = strength_limited}; }
setting_value elo_now() { return {.number = strength_elo}; }
setting_value eval_file_now() { return {.text = network_name().c_str()}; }
// The 0 and 1 are indexes into evaluation_choices; apply_evaluation turns them back, so the three
// must change together.
setting_value evaluation_now() {
  const int k = strong_eval == strong_eval_kind::network ? 0 : 1;
  return {.number = k, .text = k == 0 ? "network" : "classic"};
}

// Passed to network_load_file by apply_eval_file and read through setting_refusal. The pointer
// given out there holds only until this string changes again.
std::string refusal;

// ------------------------------------------------------------ new values

// The table as large as the megabytes allow (a size between two powers of two
// gets the smaller), or as it was when that cannot be had. A size named is a
// table wanted: the table is switched on and starts empty.
setting_result apply_hash(const setting_value& v) {
  const int bits = uci_hash_key_bits(v.number);
  // A table that already has the size is kept and just cleared. The null test is needed because
  // setting_hash_key_bits gives the default size when there is no table, which could equal the
  // size wanted and skip the allocation. A failure returns before any option is touched.
  if (!ttable || bits != setting_hash_key_bits()) {
    if (resize_transref_table(bits) == -1) return setting_result::NO_MEMORY;
  }
  // Read back from the table after the resize, so the option records the size in use.
  brd.gameopt.transref_size = setting_hash_key_bits();
  brd.gameopt.options |= OPT_TRANSREF;
  tt_clear();
  return setting_result::DONE;
}

// The setter makes a check of its own after setting_accepts has passed the value; its false is
// reported as a range error too. MultiPV and UCI_Elo work the same way.
setting_result apply_threads(const setting_value& v) {
  return set_search_threads(v.number) ? setting_result::DONE : setting_result::OUT_OF_RANGE;
}

// Changes one bit and leaves the other options alone: with options 5, switching bit 4 off gives 5
// & ~4 = 1, and switching it on again gives 5.
void set_option_bit(int bit, bool on) {
  brd.gameopt.options = on ? (brd.gameopt.options | bit) : (brd.gameopt.options & ~bit);
}

setting_result apply_ponder(const setting_value& v) {
  set_option_bit(OPT_PONDER, v.on);
  return setting_result::DONE;
}

setting_result apply_own_book(const setting_value& v) {
  set_option_bit(OPT_BOOK, v.on);
  return setting_result::DONE;
}

// The file the book is read from when OwnBook is on; the file alone does not
// switch the book on, which the GUI shows as OwnBook.
setting_result apply_book_file(const setting_value& v) {
  // The file is opened into a local stream first, and book_file is replaced only once the opening
  // has succeeded. A wrong path therefore does not cost the engine the stream it already had.
  book_stream f;
  if (const int opened = book_open(v.text, f); opened != BOOK_OPENED)
    return opened == BOOK_NOT_A_BOOK ? setting_result::NOT_A_BOOK : setting_result::NO_FILE;
  book_file = std::move(f);
  return setting_result::DONE;
}

setting_result apply_multipv(const setting_value& v) {
  return set_multipv_lines(v.number) ? setting_result::DONE : setting_result::OUT_OF_RANGE;
}

// A button carries no value, so the argument is ignored. Both tables are emptied, while their
// sizes and the options stay.
setting_result apply_clear_hash(const setting_value&) {
  tt_clear();
  ph_clear();
  return setting_result::DONE;
}

// Goes by the text, while the range check looked only at the number. A caller must therefore fill
// both fields consistently, as setting_choice does.
setting_result apply_search(const setting_value& v) {
  search_kind = search_kind_of(v.text);
  return setting_result::DONE;
}

setting_result apply_limit_strength(const setting_value& v) {
  strength_limited = v.on;
  return setting_result::DONE;
}

setting_result apply_elo(const setting_value& v) {
  return set_strength_elo(v.number) ? setting_result::DONE : setting_result::OUT_OF_RANGE;
}

// The built-in network by its name (or by no name); else the file, whose
// refusal keeps the network there was.
setting_result apply_eval_file(const setting_value& v) {
  // The name is compared before any file is tried, and with exact case. A file in the working
  // directory that has the built-in network's name is reached only by another spelling of its
  // path, such as one that starts with "./".
  if (v.text[0] == '\0' || std::strcmp(v.text, builtin_network_bytes().name) == 0) {
    network_use_builtin();
    return setting_result::DONE;
  }
  return network_load_file(v.text, refusal) ? setting_result::DONE : setting_result::NOT_A_NETWORK;
}

setting_result apply_evaluation(const setting_value& v) {
  strong_eval = v.number == 0 ? strong_eval_kind::network : strong_eval_kind::classic;
  return setting_result::DONE;
}

// The position in the list is the choice's number, and the null at the end is what choice_count
// stops at. A new choice needs room in the array for both.
constexpr std::array<const char*, 3> evaluation_choices{{"network", "classic", nullptr}};
constexpr std::array<const char*, 3> search_choices{{"classic", "strong", nullptr}};

// In the order of UCI's option list; xboard's feature lines keep it.
const std::array<setting_tag, 12> setting_table{{
    {.name = "Hash",
     .type = setting_type::SPIN,
     .min = UCI_HASH_MIN_MB,
     .max = hash_max,
     .now = hash_now,
     .apply = apply_hash,
     .what = "size",
     .unit = " megabytes",
     .logged = setting_hash_key_bits,
     .log = {"uci: hash table of 2^%d entries.\n", "memory: hash table of 2^%d entries.\n", nullptr},
     .uci = true},
    {.name = "Threads",
     .type = setting_type::SPIN,
     .min = 1,
     .max = threads_max,
     .now = threads_now,
     .apply = apply_threads,
     .what = "number of threads",
     .log = {"uci: %d threads.\n", "Threads set to: %d\n", "setting threads to %d\n"},
     .uci = true,
     .flag = "threads"},
    {.name = "Ponder", .type = setting_type::CHECK, .now = ponder_now, .apply = apply_ponder, .uci = true},
    {.name = "OwnBook", .type = setting_type::CHECK, .now = own_book_now, .apply = apply_own_book, .uci = true},
    {.name = "Book File",
     .type = setting_type::STRING,
     .now = book_file_now,
     .apply = apply_book_file,
     .log = {"uci: book file %s.\n", nullptr, nullptr},
     .uci = true},
    {.name = "MultiPV",
     .type = setting_type::SPIN,
     .min = MULTIPV_MIN,
     .max = multipv_max,
     .now = multipv_now,
     .apply = apply_multipv,
     .what = "number of lines",
     .log = {"uci: %d lines.\n", "MultiPV set to: %d\n", "setting multipv to %d\n"},
     .uci = true,
     .xboard = true,
     .restarts_analysis = true,
     .flag = "multipv"},
    {.name = "Clear Hash",
     .type = setting_type::BUTTON,
     .apply = apply_clear_hash,
     .log = {"uci: tables cleared.\n", nullptr, nullptr},
     .uci = true},
    {.name = "Search",
     .type = setting_type::COMBO,
     .choices = search_choices.data(),
     .now = search_now,
     .apply = apply_search,
     .what = "search",
     .log = {"uci: %s search.\n", "Search set to: %s\n", "setting search to %s\n"},
     .uci = true,
     .xboard = true,
     .restarts_analysis = true,
     .flag = "search"},
    // The strength holds for the engine's moves only, so an analysis need not start again.
    {.name = "UCI_LimitStrength",
     .type = setting_type::CHECK,
     .now = limit_strength_now,
     .apply = apply_limit_strength,
     .on_word = "limited",
     .off_word = "full",
     .log = {"uci: strength %s.\n", "Strength %s.\n", nullptr},
     .uci = true,
     .xboard = true},
    {.name = "UCI_Elo",
     .type = setting_type::SPIN,
     .min = STRENGTH_ELO_MIN,
     .max = elo_max,
     .now = elo_now,
     .apply = apply_elo,
     .what = "rating",
     .log = {"uci: rating %d.\n", "Rating set to: %d\n", "setting elo to %d\n"},
     .uci = true,
     .xboard = true,
     .flag = "elo"},
    // What the strong search evaluates with; the classic search keeps its own.
    {.name = "Evaluation",
     .type = setting_type::COMBO,
     .choices = evaluation_choices.data(),
     .now = evaluation_now,
     .apply = apply_evaluation,
     .what = "evaluation",
     .log = {"uci: %s evaluation.\n", "Evaluation set to: %s\n", "setting evaluation to %s\n"},
     .uci = true,
     .xboard = true,
     .restarts_analysis = true,
     .flag = "eval"},
    {.name = "EvalFile",
     .type = setting_type::STRING,
     .now = eval_file_now,
     .apply = apply_eval_file,
     .log = {"uci: network %s.\n", "EvalFile set to: %s\n", "setting network to %s\n"},
     .uci = true,
     .xboard = true,
     .restarts_analysis = true,
     .flag = "net",
     .file = true},
}};

// The value in the front end's log text.
void log_change(const setting_tag& s, const setting_value& v, front_end fe) {
  const char* text = s.log[fe_index(fe)];
  // A null text means that this front end logs nothing for the setting.
  if (text == nullptr) return;
  // Read after the change, so the log gives what took effect and not what was asked for.
  const setting_value now = s.now != nullptr ? s.now() : setting_value{};
  switch (s.type) {
    // Hash logs its key bits through this hook, since its text speaks of 2^n entries while its
    // value is in megabytes.
    case setting_type::SPIN: log_msg(text, s.logged != nullptr ? s.logged() : now.number); break;
    case setting_type::CHECK: log_msg(text, now.on ? s.on_word : s.off_word); break;
    case setting_type::COMBO: log_msg(text, now.text); break;
    // The value given, which the setting may show otherwise.
    case setting_type::STRING: log_msg(text, v.text); break;
    // The button's text has no argument to fill, so it is passed as data and not as a format.
    case setting_type::BUTTON: log_msg("%s", text); break;
  }
}

// Gives 0 for a setting without a list, and setting_accepts then refuses every number for a combo.
int choice_count(const setting_tag& s) {
  int n = 0;
  while (s.choices != nullptr && s.choices[n] != nullptr) ++n;
  return n;
}

// What snprintf wrote, cut to the buffer.
int written(int n, int size) { return n < 0 ? 0 : (n >= size ? size - 1 : n); }

}  // namespace

std::span<const setting_tag> settings() { return setting_table; }

// With any_case false the spelling must match exactly: "hash" then finds nothing, while with
// any_case true it finds Hash.
const setting_tag* setting_named(const char* name, bool any_case) {
  for (const setting_tag& s : setting_table) {
    if ((any_case ? ::strcasecmp(name, s.name) : std::strcmp(name, s.name)) == 0) return &s;
  }
  return nullptr;
}

const setting_tag* setting_of_flag(const char* flag) {
  for (const setting_tag& s : setting_table) {
    // Settings without a flag are skipped first, because strcmp must not be given a null pointer.
    if (s.flag != nullptr && std::strcmp(flag, s.flag) == 0) return &s;
  }
  return nullptr;
}

const char* setting_refusal() { return refusal.c_str(); }

// The limit is asked for at each call and not stored, so a limit that varies is current in both
// the range check and the option lines. Without a max function it is 0.
int setting_max(const setting_tag& s) { return s.max != nullptr ? s.max() : 0; }

// A combo is judged by its index alone: Evaluation has two choices, so 0 and 1 pass while -1 and 2
// do not. Checks, strings and buttons pass here; whether a file can be used shows only when it is
// applied.
bool setting_accepts(const setting_tag& s, const setting_value& v) {
  switch (s.type) {
    case setting_type::SPIN: return v.number >= s.min && v.number <= setting_max(s);
    case setting_type::COMBO: return v.number >= 0 && v.number < choice_count(s);
    default: return true;
  }
}

// Combos are compared by index, so the spelling of the choice plays no part. Strings are compared
// exactly, so another path to the same file counts as a different value.
bool setting_is_now(const setting_tag& s, const setting_value& v) {
  const setting_value now = s.now != nullptr ? s.now() : setting_value{};
  switch (s.type) {
    case setting_type::SPIN:
    case setting_type::COMBO: return v.number == now.number;
    case setting_type::CHECK: return v.on == now.on;
    case setting_type::STRING: return std::strcmp(v.text, now.text) == 0;
    // A button has no value to compare, so each press counts as a change.
    case setting_type::BUTTON: return false;
  }
  return false;
}

// On a match v gets both the index and the table's own spelling: "STRONG" for Search gives number
// 1 and text "strong". The text then points into the static list and not into the caller's word,
// so it outlives the caller's buffer. Without a match v is left as it was.
bool setting_choice(const setting_tag& s, const char* word, setting_value& v) {
  // GUIs and users write a combo's value with any case.
  for (int i = 0; i < choice_count(s); ++i) {
    if (::strcasecmp(word, s.choices[i]) == 0) {
      v.number = i;
      v.text = s.choices[i];
      return true;
    }
  }
  return false;
}

// The log comes after apply because log_change reads the new value back. A refusal is not logged
// here: the result goes to the caller, who has to word it for its own front end.
setting_result setting_apply(const setting_tag& s, const setting_value& v, front_end fe) {
  if (!setting_accepts(s, v)) return setting_result::OUT_OF_RANGE;
  const setting_result r = s.apply(v);
  if (r == setting_result::DONE) log_change(s, v, fe);
  return r;
}

// The length returned is that of the text really in buf, not the one snprintf wished for: with a
// size of 10 and a text of 14 characters it is 9. The size must be at least 1.
int setting_uci_line(const setting_tag& s, char* buf, int size) {
  const setting_value v = s.now != nullptr ? s.now() : setting_value{};
  const auto room = static_cast<std::size_t>(size);
  int n = 0;
  switch (s.type) {
    case setting_type::SPIN:
      n = std::snprintf(buf, room, "option name %s type spin default %d min %d max %d", s.name, v.number, s.min,
                        setting_max(s));
      break;
    case setting_type::CHECK:
      n = std::snprintf(buf, room, "option name %s type check default %s", s.name, v.on ? "true" : "false");
      break;
    case setting_type::COMBO:
      // A combo is built piece by piece, each written at offset n. Cutting every piece to the room
      // left keeps n at size - 1 or below, so the next offset stays inside buf. Evaluation set to
      // network gives "option name Evaluation type combo default network var network var classic".
      n = written(std::snprintf(buf, room, "option name %s type combo default %s", s.name, v.text), size);
      for (int i = 0; i < choice_count(s); ++i)
        n += written(std::snprintf(buf + n, room - static_cast<std::size_t>(n), " var %s", s.choices[i]), size - n);
      // Each piece was cut already, so n needs no further cut.
      return n;
    case setting_type::STRING:
      n = std::snprintf(buf, room, "option name %s type string default %s", s.name, v.text);
      break;
    case setting_type::BUTTON: n = std::snprintf(buf, room, "option name %s type button", s.name); break;
  }
  return written(n, size);
}

// Works like setting_uci_line, with the same rule for the length, but the line end is part of the
// text here. A check is written as 1 or 0 instead of true or false.
int setting_xboard_line(const setting_tag& s, char* buf, int size) {
  const setting_value v = s.now != nullptr ? s.now() : setting_value{};
  const auto room = static_cast<std::size_t>(size);
  int n = 0;
  switch (s.type) {
    case setting_type::SPIN:
      n = std::snprintf(buf, room, "feature option=\"%s -spin %d %d %d\"\n", s.name, v.number, s.min, setting_max(s));
      break;
    case setting_type::CHECK:
      n = std::snprintf(buf, room, "feature option=\"%s -check %d\"\n", s.name, v.on ? 1 : 0);
      break;
    case setting_type::COMBO:
      // The choice made is marked with a star.
      n = written(std::snprintf(buf, room, "feature option=\"%s -combo", s.name), size);
      // The separator goes before each choice but the first. Evaluation set to network becomes
      // "Evaluation -combo *network /// classic" between the quotes; the star depends on now()
      // giving the index within this list.
      for (int i = 0; i < choice_count(s); ++i) {
        n += written(std::snprintf(buf + n, room - static_cast<std::size_t>(n), "%s %s%s", i == 0 ? "" : " ///",
                                   i == v.number ? "*" : "", s.choices[i]),
                     size - n);
      }
      n += written(std::snprintf(buf + n, room - static_cast<std::size_t>(n), "\"\n"), size - n);
      return n;
    case setting_type::STRING:
      n = std::snprintf(buf, room, "feature option=\"%s -%s %s\"\n", s.name, s.file ? "file" : "string", v.text);
      break;
    case setting_type::BUTTON: n = std::snprintf(buf, room, "feature option=\"%s -button\"\n", s.name); break;
  }
  return written(n, size);
}

// The table holds a power of two entries: its key bits are those of the mask.
int setting_hash_key_bits() { return ttable ? static_cast<int>(std::bit_width(tt_sizemask)) : TT_DEFAULT_BITS; }
