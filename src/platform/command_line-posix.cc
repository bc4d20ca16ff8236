#include "platform/command_line.h"

namespace ovpack {

void prepare_standard_streams() {}

bool system_uses_slash_switches() {
  return false;
}

bool is_system_help_switch(const char*) {
  return false;
}

// The shell expanded the patterns; one that matched nothing is a name like
// any other, for the shell's rules to answer.
std::string unmatched_wildcard_error(const char*) {
  return "";
}

}  // namespace ovpack
