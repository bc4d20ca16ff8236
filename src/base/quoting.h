// Names and bytes as the tool's messages and reports show them: a line of
// output stays one line, and nothing read from a file or an argument can
// send control sequences to a terminal.
#ifndef OVPACK_BASE_QUOTING_H_
#define OVPACK_BASE_QUOTING_H_

#include <string>

namespace ovpack {

// A file name for an error line, in single quotes. Control bytes are shown
// as octal escapes (a newline as \012), so that the error stays one line
// and a name cannot send control sequences to a terminal.
std::string quoted_name(const char* name);

// The name escaped as quoted_name escapes it, without the quotes: for
// report lines that begin with the name.
std::string escaped_name(const char* name);

// The byte as it stands in a C literal quoted with quote: "\\", the quote
// escaped, other bytes outside printable ASCII as three-digit octal.
std::string escaped_char(unsigned char c, char quote);

}  // namespace ovpack

#endif  // OVPACK_BASE_QUOTING_H_
