#include "platform/temporary_signals.h"

namespace ovpack {

// Windows has no signals to block or catch around the temporary: Ctrl-C
// and a closed console window are console events, which end the process
// from a thread of their own (see command_line-win32.cc).
void guard_temporary() {}
void temporary_created(const std::string&) {}
void temporary_gone() {}
void hold_signals() {}

}  // namespace ovpack
