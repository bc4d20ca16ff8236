#include <signal.h>

#include "platform/command_line.h"

namespace ovpack {

// From the start, not only once a data file is being written: spooling a
// piped image, a report into a closed pipe and the notes of an option file
// all write before that.
void prepare_standard_streams() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

// The shell has expanded the patterns, and the names are the bytes the
// file functions take.
std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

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
