// What every run of the tool shares at its end: the exit statuses, the one
// error line, the report lines on standard output and the warnings that
// --strict turns into errors.
#ifndef OVPACK_CLI_RUN_STATUS_H_
#define OVPACK_CLI_RUN_STATUS_H_

#include <optional>
#include <string>

#include "cli/diagnostics.h"

namespace ovpack {

// Exit statuses: the run did what was asked; an operation failed; the
// command line asked for nothing sensible and got the short usage.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// How a step of a run answers: nothing when the run goes on, or the exit
// status it ends with, its message printed.
using run_end = std::optional<int>;

// "ovpack: <message>" on standard error; kExitFailure.
int fail(const std::string& message);

// Whether the short usage follows a usage error.
enum class usage_shown {
  // The options themselves are wrong or missing: the usage says how they
  // are written.
  short_usage,
  // The options are written well but what they ask cannot be done as
  // given (a name that promises a format, one input for several files):
  // the message alone says how to mend it.
  no,
};

// "ovpack: <message>" on standard error, then the short usage on standard
// output where shown says so; kExitUsage.
int usage_failure(const std::string& message, usage_shown shown);

// A report line on standard output.
void print_line(const std::string& text);

// Report text on standard output, as it is (its lines ended).
void print_text(const std::string& text);

// To be called right after a report is printed to stdout by a writer that
// takes a FILE*: keeps the reason of a write of it that failed, for the
// error line at the end.
void note_standard_output();

// A result that never reached its reader is no result: a full disk or a
// closed pipe behind standard output fails the run. Flushes standard output;
// false, with the failure reported once, when it could not be written.
bool flush_standard_output();

// err, and that the report above describes a file that was not written.
std::string not_written(const std::string& err, const char* described);

// Replaces the output with what the run wrote, once its report has reached
// standard output: a run that cannot tell what it wrote leaves the previous
// file. Output is the data file writer or the extractor, whose writing
// already found what would foreseeably keep the replace from working.
// described names what the report printed above describes ("a data file"),
// null when none was printed: a replace that fails still says that the
// report is of a file that was not written.
template <class Output>
int commit_after_report(Output* output, const char* described) {
  if (!flush_standard_output())
    return kExitFailure;
  std::string err;
  if (!output->commit(&err))
    return fail(output->in_place() || described == nullptr ? err : not_written(err, described));
  return kExitSuccess;
}

// Prints the warnings collected so far and forgets them. Under --strict
// they are errors and the run ends, with the exit status of the worst.
run_end stop_for_warnings(bool strict, diagnostics* warnings);

}  // namespace ovpack

#endif  // OVPACK_CLI_RUN_STATUS_H_
