// Warnings about the arguments of a command line that are not options:
// names that the run does not use, names that were meant as the value of
// the option before them, and empty arguments; and on Windows the usage
// error of an option written as a switch ("/v1").
#ifndef OVPACK_CLI_ARGUMENT_CHECKS_H_
#define OVPACK_CLI_ARGUMENT_CHECKS_H_

#include <string>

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

}  // namespace ovpack

#endif  // OVPACK_CLI_ARGUMENT_CHECKS_H_
