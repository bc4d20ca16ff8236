#include "cli/run_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/usage_texts.h"

namespace ovpack {

namespace {

bool output_failed = false;

}  // namespace

int fail(const std::string& message) {
  fprintf(stderr, "ovpack: %s\n", message.c_str());
  return kExitFailure;
}

int usage_failure(const std::string& message, usage_shown shown) {
  fprintf(stderr, "ovpack: %s\n", message.c_str());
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

run_end stop_for_warnings(bool strict, diagnostics* warnings) {
  if (warnings->empty())
    return std::nullopt;
  run_end end;
  if (strict)
    end = warnings->worst() == warning_kind::usage ? kExitUsage : kExitFailure;
  warnings->print(stderr, strict);
  return end;
}

}  // namespace ovpack
