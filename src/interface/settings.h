// The engine's settings, each defined once: its name, type, range, how its
// value is read and how a new one is applied, and the texts each front end
// gives for it. UCI's "setoption" and option list, xboard's "option" command
// and "feature option=" lines, the console and the command line all work from
// this table: a setting added here is announced and set with no other change
// (the command line's parser needs an entry for its flag).
#pragma once

#include <cstdint>
#include <span>

enum class setting_type { SPIN, CHECK, COMBO, STRING, BUTTON };

// A setting's value; the field of its type counts.
struct setting_value {
  int number = 0;         // spin; combo: the index of the choice
  bool on = false;        // check
  const char* text = "";  // string; combo: the choice's name
};

// What applying a value came to.
enum class setting_result { DONE, OUT_OF_RANGE, NO_MEMORY, NO_FILE, NOT_A_BOOK, NOT_A_NETWORK };

// The front ends, each with a log text of its own for a change. XBOARD: the
// commands of xboard mode and of the console, which are the same.
enum class front_end { UCI, XBOARD, COMMAND_LINE, FRONT_ENDS };

struct setting_tag {
  const char* name;  // as UCI and xboard name it
  setting_type type;
  int min = 0;                           // spin
  int (*max)() = nullptr;                // spin: the largest value, which may depend on the machine
  const char* const* choices = nullptr;  // combo: its values, up to a null one
  setting_value (*now)() = nullptr;      // none for a button
  setting_result (*apply)(const setting_value& v) = nullptr;
  // In refusals: "is no <what> from <min> to <max><unit>" (UCI), "the <what>
  // is a whole number from <min> to <max>" (command line).
  const char* what = "";
  const char* unit = "";
  // A check's value in a log text, when it has one.
  const char* on_word = "";
  const char* off_word = "";
  // The number a log text gives, when not the value itself.
  int (*logged)() = nullptr;
  // The log text after a change, per front end (one printf argument: the value
  // as the setting's type shows it); nullptr: none.
  const char* log[static_cast<int>(front_end::FRONT_ENDS)] = {};
  bool uci = false;     // in "uci"'s option list and "setoption"
  bool xboard = false;  // in "feature option=" and "option"
  // xboard: an unchanged value is no change, and a change waits while an
  // analysis runs (it starts again with the new value).
  bool restarts_analysis = false;
  const char* flag = nullptr;  // the command line's option, without "--"
  bool file = false;           // a string that names a file: xboard offers a file chooser
};

std::span<const setting_tag> settings();
// The setting of that name (UCI's: any case), or nullptr.
const setting_tag* setting_named(const char* name, bool any_case);
// The command-line setting of that option, or nullptr.
const setting_tag* setting_of_flag(const char* flag);

// The one range check: whether v is a value of the setting.
bool setting_accepts(const setting_tag& s, const setting_value& v);
// Whether v is the value the setting has now.
bool setting_is_now(const setting_tag& s, const setting_value& v);
// The choice of a combo named word (any case): false when none is.
bool setting_choice(const setting_tag& s, const char* word, setting_value& v);
// Applies v after the range check; logs the front end's text when done.
setting_result setting_apply(const setting_tag& s, const setting_value& v, front_end fe);
// Why the last NOT_A_NETWORK came about, in a few words.
const char* setting_refusal();
// The setting's largest value (spin).
int setting_max(const setting_tag& s);

// "option name ... type ..." of the UCI option list, into buf; its length.
int setting_uci_line(const setting_tag& s, char* buf, int size);
// xboard's feature line for the setting, with its line end, into buf; its length.
int setting_xboard_line(const setting_tag& s, char* buf, int size);
// Hash: the transposition table's size in key bits now.
int setting_hash_key_bits();
