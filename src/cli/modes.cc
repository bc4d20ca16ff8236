#include "cli/modes.h"

#include <cstdio>

#include "cli/create_run.h"
#include "cli/option_table.h"
#include "cli/read_back_runs.h"
#include "cli/request.h"
#include "cli/usage_texts.h"

namespace ovpack {

namespace {

int show_usage(run_request*) {
  fputs(kShortUsage, stdout);
  return kExitUsage;
}

int show_version(run_request*) {
  fputs(kBanner, stdout);
  return kExitSuccess;
}

int show_long_usage(run_request*) {
  fputs(kBanner, stdout);
  fputs(kLongUsage, stdout);
  return kExitSuccess;
}

int show_help(run_request*) {
  print_help();
  return kExitSuccess;
}

struct mode_row {
  run_mode mode;
  bool uses_files;
  int (*run)(run_request* r);
};

// Indexed by run_mode.
constexpr mode_row kModes[] = {
    {run_mode::none, false, show_usage},        {run_mode::create, true, run_create},
    {run_mode::version, false, show_version},   {run_mode::usage, false, show_long_usage},
    {run_mode::check, true, run_header_report}, {run_mode::checksum, true, run_header_report},
    {run_mode::verify, true, run_verify},       {run_mode::help, false, show_help},
    {run_mode::extract, true, run_extract},
};

constexpr bool modes_in_order() {
  size_t i = 0;
  for (const mode_row& row : kModes)
    if (static_cast<size_t>(row.mode) != i++)
      return false;
  return i == static_cast<size_t>(run_mode::extract) + 1;
}
static_assert(modes_in_order(), "kModes has a row for every mode, in run_mode's order");

const mode_row& row_of(run_mode mode) {
  return kModes[static_cast<size_t>(mode)];
}

}  // namespace

void print_help() {
  fputs(kBanner, stdout);
  fputs(kLongUsage, stdout);
  fputs(more_options_help().c_str(), stdout);
}

bool mode_uses_files(run_mode mode) {
  return row_of(mode).uses_files;
}

int run_mode_of(run_request* r) {
  return row_of(r->mode).run(r);
}

}  // namespace ovpack
