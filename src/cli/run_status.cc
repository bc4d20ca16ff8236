#include "cli/run_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/usage_texts.h"

namespace ovpack {

namespace {

bool output_failed = false;

// The reason of the first write to standard output that failed, taken at
// that call: stdio drops what it could not write, so a later flush finds
// nothing to write and succeeds, and errno by then holds whatever the run
// did since (a file looked for and not found).
int output_error = 0;

void keep_output_error(int error) {
  if (output_error == 0)
    output_error = error != 0 ? error : EIO;
}

// Where a usage error leads: the short usage leaves out most options.
const char kSeeHelp[] = " (see ovpack --help)";

// Standard error is not buffered and standard output is: in a log that
// takes both (2>&1) an error line would come before the report lines that
// were printed ahead of it.
void flush_report_lines() {
  if (fflush(stdout) != 0)
    keep_output_error(errno);
}

}  // namespace

int fail(const std::string& message) {
  flush_report_lines();
  fprintf(stderr, "ovpack: %s\n", message.c_str());
  return kExitFailure;
}

int usage_failure(const std::string& message, usage_shown shown) {
  flush_report_lines();
  fprintf(stderr, "ovpack: %s%s\n", message.c_str(), kSeeHelp);
  if (shown == usage_shown::short_usage)
    print_text(kShortUsage);
  return kExitUsage;
}

void print_line(const std::string& text) {
  if (fputs(text.c_str(), stdout) == EOF || fputc('\n', stdout) == EOF)
    keep_output_error(errno);
}

void print_text(const std::string& text) {
  if (fputs(text.c_str(), stdout) == EOF)
    keep_output_error(errno);
}

void note_standard_output() {
  // The writers of the reports print with stdio and return nothing; the
  // failed write was their last system call to set errno.
  if (ferror(stdout))
    keep_output_error(errno);
}

bool flush_standard_output() {
  if (output_failed)
    return false;
  if (fflush(stdout) != 0)
    keep_output_error(errno);
  note_standard_output();
  if (output_error == 0)
    return true;
  output_failed = true;
  fprintf(stderr, "ovpack: cannot write standard output: %s\n", strerror(output_error));
  return false;
}

std::string not_written(const std::string& err, const char* described) {
  return err + "; the report above describes " + described + " that was not written";
}

run_end stop_for_warnings(bool strict, diagnostics* warnings) {
  if (warnings->empty())
    return std::nullopt;
  run_end end;
  if (strict)
    end = warnings->worst() == warning_kind::usage ? kExitUsage : kExitFailure;
  flush_report_lines();
  warnings->print(stderr, strict);
  return end;
}

}  // namespace ovpack
