// The command line as each system hands it over. A Unix shell expands
// wildcards and takes care of the standard streams; on Windows the program
// does both, and "/?" is how its users ask any program for help.
#ifndef OVPACK_PLATFORM_COMMAND_LINE_H_
#define OVPACK_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace ovpack {

// Puts the standard streams in the mode the tool's texts are written for:
// "\n" stays "\n", and UTF-8 shows as the characters it stands for on a
// console (a file or a pipe gets the UTF-8 itself). A write into a closed
// pipe or past the file size limit then fails with its reason (EPIPE,
// EFBIG), to be reported like any other, instead of ending the process
// (SIGPIPE, SIGXFSZ).
void prepare_standard_streams();

// The program's arguments in UTF-8, its own name first, with the wildcard
// patterns among them expanded where the system leaves that to programs.
std::vector<std::string> program_arguments(int argc, char** argv);

// Whether the system's own programs take switches written with '/' ("/v1"),
// so that its users may type them for the tool's '-' options.
bool system_uses_slash_switches();

// Whether the argument is the system's own way to ask for help.
bool is_system_help_switch(const char* argument);

// For a file argument that is a wildcard pattern which matched no file, and
// so reached the program as it was typed, the error line without the
// "ovpack: " in front; empty for any other argument.
std::string unmatched_wildcard_error(const char* argument);

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_COMMAND_LINE_H_
