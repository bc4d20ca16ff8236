// The option table: every option of the tool is one row, and what reads
// options reads the rows: the parser and its prefix matching, the hints for
// a value typed after a space, the words option files and Windows switches
// are recognised by, --help's section on the options the usage leaves out,
// and the bash completion. The short and long usage texts stay as they are
// written (usage_texts.h): they are the tool's fixed texts.
#ifndef OVPACK_CLI_OPTION_TABLE_H_
#define OVPACK_CLI_OPTION_TABLE_H_

#include <cstdint>
#include <span>
#include <string>

#include "cli/run_mode.h"

namespace ovpack {

struct option_context;

// What follows an option's letter, or its long name and '='.
enum class option_value : uint8_t {
  none,       // -c, --json: nothing
  select,     // -v1: one of the small numbers 0 to the row's highest
  number,     // -a0x8000: a number in any form -a takes
  text,       // -t58213: a text, cut to its field
  serial,     // -i0x09AF or -i@TEXT: a number, or '@' and a text
  file_name,  // -oFILE, --output=FILE: a file name, which option files may quote
  format,     // --format=FORMAT: one of the image formats' names
  word,       // --crop=START,END: a value of the option's own form
};

// The modes in which an option means something, as bits of run_mode.
constexpr uint16_t mode_bit(run_mode mode) {
  return static_cast<uint16_t>(1u << static_cast<unsigned>(mode));
}
inline constexpr uint16_t kReadBackModes = mode_bit(run_mode::check) | mode_bit(run_mode::checksum) |
                                           mode_bit(run_mode::verify) | mode_bit(run_mode::extract);
inline constexpr uint16_t kFileModes = mode_bit(run_mode::create) | kReadBackModes;
// --verify with --expect, which reads an image as a create run does: the
// image options mean something there, and not in a --verify without it.
inline constexpr uint16_t kVerifyWithImage = 1u << 15;

// Where --help's section shows an option.
enum class help_group : uint8_t {
  usage,    // the usage text shows it, and only there
  output,   // " output:"
  image,    // " image selection:"
  reading,  // " reading data files:"
  reports,  // " reports:"
  general,  // " general:"
};

// Applies an option: argument is the whole word ("-v1", "--crop=1,2"),
// value what follows the letter, the long name and '=', or, for an option
// matched by a prefix, the rest of the word after the prefix.
using option_effect = option_answer (*)(const option_context& context, const char* argument,
                                        const char* value);

struct option_row {
  char letter = '\0';          // 'v' for -v; '\0' for an option with a long name alone
  const char* name = nullptr;  // "output" for --output; null for a letter alone
  uint8_t prefix = 0;          // a mode option matched by its first `prefix` letters; 0: whole
  option_value value = option_value::none;
  const char* metavar = nullptr;      // the value in a hint: "FILE", "START,END"
  uint8_t highest = 0;                // for a select, its largest value
  run_mode chooses = run_mode::none;  // the mode it chooses; none for a setting
  uint16_t used_in = 0;               // the modes in which it means something (mode_bit)
  bool warns_elsewhere = false;       // given to another mode, it says which mode uses it
  // One value that a second one replaces (--output): given twice in one
  // place, the first is most likely a slip.
  bool last_wins = false;
  // Read from the command line before every other option (-f); a line of
  // it in an option file is taken and does nothing.
  bool command_line_only = false;
  help_group group = help_group::usage;
  const char* help_form = nullptr;  // how --help's section writes it
  const char* help = nullptr;       // its help text; a '\n' continues it on the next line
  const char* text_name = nullptr;  // the field of a text value, in warnings: "target name"
  // The value is never shown: warnings go to build logs (the password).
  bool secret = false;
  // What its value must be, for the usage error of a value it cannot use:
  // "option '--crop=5,1' needs two addresses, ...".
  const char* needs = nullptr;
  // An empty value's error where the option has had its own wording, in
  // place of the hint for a value typed after a space.
  const char* empty_value_error = nullptr;
  option_effect apply = nullptr;
};

std::span<const option_row> option_table();

// The row of an option letter ('v' for "-v1"); null when there is none.
const option_row* letter_option(char letter);

// Whether the option of this letter has a value that is never shown.
bool is_secret_letter(char letter);

// The row of a long option, word being what follows "--": a mode option by
// its prefix or its whole name, one that takes a value by its whole name,
// alone or followed by '=' and the value. *value is set to what follows
// (null for a valued option given bare). Null when no row matches.
const option_row* long_option(const char* word, const char** value);

// The row of a long option by its whole name ("output"); null for none.
const option_row* long_option_named(const std::string& name);

// The format names for a sentence: "auto, raw, ihex, srec, elf and uf2"
// with last_joiner "and".
std::string format_names(const char* last_joiner, const char* after_auto = "");

// --help's section on the options the usage leaves out, grouped.
std::string more_options_help();

}  // namespace ovpack

#endif  // OVPACK_CLI_OPTION_TABLE_H_
