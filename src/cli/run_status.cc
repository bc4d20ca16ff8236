#include "cli/run_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/usage_texts.h"

namespace ovpack {

namespace {

bool output_failed = false;

// Where a usage error leads: the short usage leaves out most options.
const char kSeeHelp[] = " (see ovpack --help)";

// Standard error is not buffered and standard output is: in a log that
// takes both (2>&1) an error line would come before the report lines that
// were printed ahead of it.
void flush_report_lines() {
  fflush(stdout);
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
    fputs(kShortUsage, stdout);
  return kExitUsage;
}

void print_line(const std::string& text) {
  fputs(text.c_str(), stdout);
  fputc('\n', stdout);
}

bool flush_standard_output() {
  if (output_failed || (fflush(stdout) == 0 && !ferror(stdout)))
    return !output_failed;
  int error = errno;
  output_failed = true;
  fprintf(stderr, "ovpack: cannot write standard output: %s\n", strerror(error));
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
