// What every run of the tool shares at its end: the exit statuses, the one
// error line, the report lines on standard output and the warnings that
// --strict turns into errors.
#ifndef OVPACK_CLI_RUN_STATUS_H_
#define OVPACK_CLI_RUN_STATUS_H_

#include <string>

#include "cli/options.h"

namespace ovpack {

// Exit statuses: the run did what was asked; an operation failed; the
// command line asked for nothing sensible and got the short usage.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// "ovpack: <message>" on standard error; kExitFailure.
int fail(const std::string& message);

// A report line on standard output.
void print_line(const std::string& text);

// A result that never reached its reader is no result: a full disk or a
// closed pipe behind standard output fails the run. Flushes standard output;
// false, with the failure reported once, when it could not be written.
bool flush_standard_output();

// Prints the warnings collected so far. Under --strict they are errors and
// the run stops: true, with the exit status in *status.
bool stop_for_warnings(run_settings* settings, int* status);

}  // namespace ovpack

#endif  // OVPACK_CLI_RUN_STATUS_H_
