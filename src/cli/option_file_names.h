// The file names on option-file lines (--output, -o, --add, --expect: the
// rows whose value is a file name). An option ends at the first blank and
// the rest of its line is a comment, but a name with a space in it, as
// Notepad lets anyone type, would then be cut without a word: a file named
// "line" for "line 3.ovp". So a name may be quoted, and the words after an
// unquoted one are an error unless they are marked as a comment.
#ifndef OVPACK_CLI_OPTION_FILE_NAMES_H_
#define OVPACK_CLI_OPTION_FILE_NAMES_H_

#include <string>

#include "cli/option_table.h"

namespace ovpack {

// The option that starts a line, as parse_option gets it, and the words
// after it.
struct line_option {
  std::string word;
  const char* rest = "";
};

// The row of an option that takes a file name in its own word
// ("--output=x.ovp", "-ox.ovp"), and in *value where the name starts; null
// for any other option, and for -f, which in a file does nothing.
const option_row* file_name_option(const char* option, const char** value);

// Cuts such an option (value as file_name_option set it) from its line.
// A name that starts with '"' runs to the closing quote, with \" for a
// quote and \\ for a backslash, and text right after the quote continues
// it (--add="my dir/app.bin"@0x8000). Words after the name must start with
// '#', ';' or "//". False with *error, which shows the line as it should be
// written, for an unclosed quote, for words after the name, and for a name
// in curly or other typographic quotes.
bool cut_file_name(const char* option, const char* value, line_option* out, std::string* error);

// The value as a quoted name that cut_file_name reads back as it is.
std::string quoted_file_name(const std::string& name);

}  // namespace ovpack

#endif  // OVPACK_CLI_OPTION_FILE_NAMES_H_
