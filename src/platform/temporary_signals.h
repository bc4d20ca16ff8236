// The signals around an output file's temporary, one implementation per
// platform: temporary_signals-posix.cc and temporary_signals-win32.cc.
#ifndef OVPACK_PLATFORM_TEMPORARY_SIGNALS_H_
#define OVPACK_PLATFORM_TEMPORARY_SIGNALS_H_

#include <string>

namespace ovpack {

// Signals. Before the temporary is created: a signal that ends the process
// (an interrupt, a hangup, a termination request, a quit, an alarm, a user
// signal, an abort) is caught to remove the temporary first and then ends
// the process as it would have; one that the caller left ignored stays
// ignored. (A broken pipe or an exceeded file size limit end no run: see
// prepare_standard_streams.) Those signals stay blocked until
// temporary_created() has recorded the name, so none can slip in between.
void guard_temporary();
void temporary_created(const std::string& path);  // empty: creation failed
void temporary_gone();

// From here to the exit no signal that can be blocked ends the process: a
// run that renamed its temporary exits with its own status.
void hold_signals();

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_TEMPORARY_SIGNALS_H_
