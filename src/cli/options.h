// The option vocabulary: every option sets a header field or chooses what
// the run does. Options come from the command line and from option files,
// which hold the same options one per line. The options themselves are the
// rows of option_table.h; this is how a word is read as one.
#ifndef OVPACK_CLI_OPTIONS_H_
#define OVPACK_CLI_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/diagnostics.h"
#include "cli/image_options.h"
#include "cli/option_effects.h"
#include "cli/option_table.h"
#include "cli/run_mode.h"
#include "data_file/data_file.h"

namespace ovpack {

// What the user asked of the run besides the header fields. Each default
// keeps the tool's plain behaviour when its option is not given.
struct run_options {
  bool address_given = false;  // -a seen, on the command line or in a file
  uint32_t given_fields = 0;   // the header fields options set (given_field bits), for --verify to check
  bool strict = false;         // --strict: every warning is an error
  std::string output;          // --output=FILE or -oFILE: the file to write; empty: not given
  bool json = false;           // --json: the reports as one JSON object per data file
  bool quiet = false;          // -q: no checksum line after a data file is written
  bool map = false;            // --map: the image's layout, with the report
  image_options image;         // --format, --max-fill, --add, --crop and the like
};

// An option as it was given, and where.
struct given_option {
  const option_row* row;
  std::string word;   // as written: "-v1", "--crop=0,16"
  std::string where;  // "argument 3", "option file 'o.txt' line 2"
  int source = 0;     // 0: the command line; N: the option file of argument N
};

// What reading the options found, apart from what they ask.
struct option_findings {
  diagnostics warnings;  // likely slips, with where they stand
  // An option that was recognised but cannot be used as given (--output
  // without a file name); the run ends with it as a usage error. The first
  // one counts.
  std::string usage_error;
  // The "unknown option: " lines of the options read so far, to be printed
  // on standard output, or on standard error where that must hold only the
  // report.
  std::string unknown_options;
  std::vector<given_option> given;  // every option applied, in order
  int source = 0;                   // where the options being applied come from, as given_option::source
};

// Applies one option (an argument beginning with "-"). An unknown option
// adds "unknown option: " and the argument to found->unknown_options and
// answers kBadOption. A value that stores something else than it says
// (digits with a tail, out of range, cut to its field) adds a warning to
// found->warnings, placed at found->warnings.where.
option_answer parse_option(ov52_header* header, run_options* options, option_findings* found,
                           const char* argument);

// Applies the options on the command line in order; argv[0] is skipped.
// The first unknown option ends the pass with run_mode::none. Warnings are
// placed at "argument N". Answers the mode chosen on top of mode (create
// when nothing chose one).
run_mode read_option_args(ov52_header* header, run_options* options, option_findings* found, run_mode mode,
                          int argc, char** argv);

// An option letter whose value follows it in the same argument and whose
// empty value is most likely a slip (-v, -d, -b, -t, -a, -i, -s, -p).
bool takes_value(char letter);

// For an option that needs a value in its own argument but was given none
// (-f, -o, or a long option such as --format without its '='), the usage
// error that shows it written as meant, with next (the word after it, or
// null) as its value. Empty for any other argument. --output keeps the
// message parse_option gives it.
std::string spaced_value_error(const char* argument, const char* next);

// The long options by their whole names, as a user would write them.
bool is_long_option_name(const std::string& word);

// Whether an argument names a file rather than being an option: it does
// not start with '-', or it is "-" alone, standard input.
bool is_file_argument(const char* argument);

// The argument after argv[i] when it names a file (the value a hint shows
// glued to its option); null when there is none.
const char* name_after(int i, int argc, char** argv);

// Whether an argument is "--strict", which counts wherever it stands, even
// after an unknown option that ends the command-line pass.
bool is_strict_option(const char* argument);

}  // namespace ovpack

#endif  // OVPACK_CLI_OPTIONS_H_
