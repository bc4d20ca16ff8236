// Warnings about the arguments of a command line that are not options:
// names that the run does not use, names that were meant as the value of
// the option before them, and empty arguments.
#ifndef OVPACK_CLI_ARGUMENT_CHECKS_H_
#define OVPACK_CLI_ARGUMENT_CHECKS_H_

#include "cli/diagnostics.h"
#include "cli/options.h"

namespace ovpack {

// Checks argv[1..argc) for a run of the given mode. Only the modes that
// read or write a file are checked: for the banner or a usage text a name
// or an empty argument changes nothing. A name that follows "-p" is never
// shown, since it is most likely the password. A name given again as the
// last one loses nothing and is not warned about.
void check_arguments(diagnostics* warnings, run_mode mode, int argc, char** argv);

}  // namespace ovpack

#endif  // OVPACK_CLI_ARGUMENT_CHECKS_H_
