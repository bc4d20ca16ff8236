// The runs that read data files back: the header dump and the checksum
// line (-c, --check), --verify with what it is told to expect, and
// --extract. Each prints its report and answers the run's exit status.
#ifndef OVPACK_CLI_READ_BACK_RUNS_H_
#define OVPACK_CLI_READ_BACK_RUNS_H_

namespace ovpack {

struct run_request;

// -c and --check of the request's data file.
int run_header_report(run_request* r);

// --verify of every data file of the request; its header holds the
// settings given, as a create run would store them.
int run_verify(run_request* r);

// --extract of the request's data file to --output; the settings given
// are checked as --verify checks them.
int run_extract(run_request* r);

}  // namespace ovpack

#endif  // OVPACK_CLI_READ_BACK_RUNS_H_
