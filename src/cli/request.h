// What a run is asked to do: the option files and the command line read
// into one request, what reading them found kept apart, and the checks of
// the request as a whole before any file is touched.
#ifndef OVPACK_CLI_REQUEST_H_
#define OVPACK_CLI_REQUEST_H_

#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run_mode.h"
#include "cli/run_status.h"
#include "data_file/data_file.h"

namespace ovpack {

struct run_request {
  ov52_header header;     // the settings given, as a create run would store them
  run_options options;    // what else was asked
  option_findings found;  // warnings, the usage error, unknown options
  run_mode mode = run_mode::none;
  std::vector<const char*> names;  // every name given, in order
  // The file a create run writes: --output, or ovpack.bin.
  std::string target;
  // The data files a read-back run reads: the last name given (every name
  // for --verify), or ovpack.bin.
  std::vector<const char*> data_files;
  // A create run's image: the last name given; null for none.
  const char* image_name = nullptr;
  std::vector<const char*> option_files;  // the option files read (-fFILE), by name
};

// Reads the option files and the command line into *r. Ends the run (its
// message printed) when an option file cannot be read or an option cannot
// be used as given.
run_end read_request(int argc, char** argv, run_request* r);

// Warns about what the request holds that does nothing (names not used,
// options of another mode, a create run with no image) and ends the run
// under --strict, or when a wildcard matched no file.
run_end check_request(int argc, char** argv, run_request* r);

}  // namespace ovpack

#endif  // OVPACK_CLI_REQUEST_H_
