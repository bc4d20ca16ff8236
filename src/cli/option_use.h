// Which options mean something in which mode, from the option table's
// rows: an option that the mode chosen does nothing with is dropped, and a
// line script that gives one believes in a setting, a check or an output
// that the run does not make. So is the first of two values of which only
// the last counts.
#ifndef OVPACK_CLI_OPTION_USE_H_
#define OVPACK_CLI_OPTION_USE_H_

#include "cli/diagnostics.h"
#include "cli/options.h"
#include "cli/run_mode.h"

namespace ovpack {

// Warns of each option given that means nothing in the mode chosen, and of
// --output or --expect given twice in one place (the command line, or one
// option file).
void warn_of_unused_options(run_mode mode, const run_options& options, const option_findings& found,
                            diagnostics* warnings);

}  // namespace ovpack

#endif  // OVPACK_CLI_OPTION_USE_H_
