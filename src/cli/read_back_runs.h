// The runs that read data files back: the header dump and the checksum
// line (-c, --check), --verify with what it is told to expect, and
// --extract. Each prints its report and answers the run's exit status.
#ifndef OVPACK_CLI_READ_BACK_RUNS_H_
#define OVPACK_CLI_READ_BACK_RUNS_H_

#include <vector>

#include "cli/options.h"
#include "data_file/data_file.h"

namespace ovpack {

// -c and --check of the named data file (null: ovpack.bin).
int report_header(run_mode mode, const char* name, run_settings* settings, ov52_header* header);

// --verify of every name (none: ovpack.bin); header holds the settings
// given, as a create run would store them.
int verify_files(std::vector<const char*> names, const ov52_header& header, run_settings* settings);

// --extract of the named data file (null: ovpack.bin) to --output; the
// settings given are checked as --verify checks them.
int extract(const char* name, const ov52_header& header, run_settings* settings);

}  // namespace ovpack

#endif  // OVPACK_CLI_READ_BACK_RUNS_H_
