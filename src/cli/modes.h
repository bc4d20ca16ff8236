// The mode table: what each mode of the tool does, and whether it reads or
// writes files (the modes that print a fixed text touch none, so names and
// empty arguments given to them change nothing).
#ifndef OVPACK_CLI_MODES_H_
#define OVPACK_CLI_MODES_H_

#include "cli/run_mode.h"

namespace ovpack {

struct run_request;

// Whether the mode reads or writes a file.
bool mode_uses_files(run_mode mode);

// The banner, the long usage and the options it leaves out: --help, and
// /? on Windows.
void print_help();

// Runs the request's mode; its exit status.
int run_mode_of(run_request* r);

}  // namespace ovpack

#endif  // OVPACK_CLI_MODES_H_
