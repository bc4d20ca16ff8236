/*
 * Sends errors to standard error and reports to standard output, and turns warnings or a failed
 * flush into a failing result.
 */
#include "cli/run_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ovpack {

namespace {

bool output_failed = false;

}  // namespace

int fail(const std::string& message) {
  fprintf(stderr, "ovpack: %s\n", message.c_str());
  return kExitFailure;
}

void print_line(const std::string& text) {
  fputs(text.c_str(), stdout);
  fputc('\n', stdout);
}

bool flush_standard_output() {
  // ferror catches an earlier write that failed even if this flush succeeds.
  if (output_failed || (fflush(stdout) == 0 && !ferror(stdout)))
    return !output_failed;
  // Saved first, since the fprintf below may overwrite errno.
  int error = errno;
  output_failed = true;
  fprintf(stderr, "ovpack: cannot write standard output: %s\n", strerror(error));
  return false;
}

bool stop_for_warnings(run_settings* settings, int* status) {
  if (settings->warnings.empty())
    return false;
  bool stop = settings->strict;
  if (stop)
    *status = settings->warnings.worst() == warning_kind::usage ? kExitUsage : kExitFailure;
  settings->warnings.print(stderr, stop);
  return stop;
}

}  // namespace ovpack
