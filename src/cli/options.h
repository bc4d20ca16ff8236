// The option vocabulary: every option sets a header field or chooses what
// the run does. Options come from the command line and from option files,
// which hold the same options one per line.
#ifndef OVPACK_CLI_OPTIONS_H_
#define OVPACK_CLI_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "cli/diagnostics.h"
#include "cli/image_options.h"
#include "cli/option_values.h"
#include "data_file/data_file.h"
#include "data_file/expectations.h"
#include "image/formats.h"

namespace ovpack {

enum run_mode : int {
  MODE_NONE = 0,        // nothing chosen: the short usage
  MODE_CREATE = 1,      // write the data file
  MODE_VERSION = 2,     // the version banner
  MODE_USAGE = 3,       // the banner and the long usage
  MODE_CHECK = 4,       // dump the header of a data file
  MODE_CHECKSUM = 5,    // print the stored program checksum of a data file
  MODE_BAD_OPTION = 6,  // an option was not recognised: the short usage
  MODE_KEEP = 7,        // an option was applied and chose no mode
  MODE_VERIFY = 8,      // check a data file against its header
  MODE_HELP = 9,        // the banner, the long usage and the options it leaves out
  MODE_EXTRACT = 10,    // write the image of a data file back out
};

// The settings of a run that are not header fields. Each default keeps the
// tool's plain behaviour when its option is not given.
struct run_settings {
  bool address_given = false;  // -a seen, on the command line or in a file
  uint32_t given_fields = 0;   // the header fields options set (given_field bits), for --verify to check
  bool strict = false;         // --strict: every warning is an error
  diagnostics warnings;        // likely slips, with where they stand
  std::string output;          // --output=FILE or -oFILE: the data file to write; empty: ovpack.bin
  bool json = false;           // --json: the reports as one JSON object per data file
  bool quiet = false;          // -q: no checksum line after a data file is written
  image_options image;         // --format, --max-fill, --add, --crop and the like
  // An option that was recognised but cannot be used as given (--output
  // without a file name); the driver ends the run with it as a usage error.
  // The first one counts.
  std::string usage_error;
  // The "unknown option: " lines of the options read so far, for the driver
  // to print: on standard output, or on standard error where that must hold
  // only the report.
  std::string unknown_options;
};

// A long option is "--" and a word that starts with the first `length`
// characters of `name`, or, when length is 0, a word that is `name` whole;
// the table is tried in order and the first match wins. An option that
// sets something has apply, which gets the word after those characters
// (the value of a "name=" option).
struct long_option {
  const char* name;
  size_t length;
  run_mode mode;
  void (*apply)(run_settings* settings, const char* value);
};

std::span<const long_option> long_options();

// Applies one option (an argument beginning with "-") to the header.
// An unknown option adds "unknown option: " and the argument to
// settings->unknown_options and answers MODE_BAD_OPTION. A value that stores something else
// than it says (digits with a tail, out of range, cut to its field) adds a
// warning to settings->warnings, placed at settings->warnings.where.
run_mode parse_option(ov52_header* header, run_settings* settings, const char* argument);

// Applies the options on the command line in order; argv[0] is skipped.
// The first unknown option ends the pass with MODE_BAD_OPTION. Warnings
// are placed at "argument N".
run_mode read_option_args(ov52_header* header, run_settings* settings, run_mode mode, int argc, char** argv);

// An option letter whose value follows it in the same argument (-v, -d,
// -b, -t, -a, -i, -s, -p).
bool takes_value(char letter);

// For an option that needs a value in its own argument but was given none
// (-f, -o, or a long option such as --format without its '='), the usage
// error that shows it written as meant, with next (the word after it, or
// null) as its value. Empty for any other argument. --output keeps the
// message parse_option gives it.
std::string spaced_value_error(const char* argument, const char* next);

// Whether the long option of this name takes a file name as its value.
bool takes_file_name(const std::string& name);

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
