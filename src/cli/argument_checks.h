// Warnings about the arguments of a command line that are not options:
// names that the run does not use, names that were meant as the value of
// the option before them, and empty arguments; and on Windows the usage
// error of an option written as a switch ("/v1"); and the usage error of
// an input that can be read once, named twice.
#ifndef OVPACK_CLI_ARGUMENT_CHECKS_H_
#define OVPACK_CLI_ARGUMENT_CHECKS_H_

#include <string>
#include <vector>

#include "cli/diagnostics.h"
#include "cli/options.h"

namespace ovpack {

// Checks argv[1..argc) for a run of the given mode. Only the modes that
// read or write a file are checked: for the banner or a usage text a name
// or an empty argument changes nothing. A name that follows "-p" is never
// shown, since it is most likely the password, nor is a password written
// as a switch ("/pSECRET"). A name given again as the last one loses
// nothing and is not warned about. On Windows an option written as a
// switch ("/v1", "/V1") is a usage error, returned; a name that is there as
// a file or a folder is never taken for a switch. Empty when there is none.
std::string check_arguments(diagnostics* warnings, run_mode mode, int argc, char** argv);

// For an argument written as a Windows switch, '/' and a word that reads
// as an option in any case ("/v1", "/HELP"), the option meant ("-v1",
// "--help");
// empty for any other argument. Whether the system takes such switches,
// and whether a file of the name is there, is for the caller to ask.
std::string slash_switch_option(const char* argument);

// An input a run reads: its name as given, what it is read as ("an
// image"), and whether "-" there is standard input (for an image) or a
// file of that name (for an option file or a data file).
struct run_input {
  const char* name;
  const char* read_as;
  bool dash_reads_standard_input;
};

// Whether the input's bytes come only once: standard input as "-", and a
// name for a pipe, a FIFO, a socket or a character device, whichever name
// it is given by (/dev/stdin, /dev/fd/0, a FIFO's path). Found without
// opening it.
bool reads_once(const run_input& input);

// The usage error for a run that would read one of those inputs twice
// (through the same name or two): the second read would find nothing.
// Empty when there is none; nothing is opened to find out.
std::string read_twice_error(const std::vector<run_input>& inputs);

}  // namespace ovpack

#endif  // OVPACK_CLI_ARGUMENT_CHECKS_H_
