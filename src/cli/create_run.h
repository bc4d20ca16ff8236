// The create run: the images read as the options ask, packed into the data
// file with the settings given, and the checksum line or the JSON report.
#ifndef OVPACK_CLI_CREATE_RUN_H_
#define OVPACK_CLI_CREATE_RUN_H_

namespace ovpack {

struct run_request;

// Writes r->target; its exit status.
int run_create(run_request* r);

}  // namespace ovpack

#endif  // OVPACK_CLI_CREATE_RUN_H_
