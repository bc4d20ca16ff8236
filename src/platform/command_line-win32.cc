#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

#include "base/quoting.h"
#include "platform/command_line.h"

// Windows leaves wildcard patterns to the program: this asks MinGW's
// start-up code to expand them before main runs, as a Unix shell would. It
// expands them in the last part of a path only, and passes a pattern that
// matches nothing on unchanged.
extern "C" {
int _dowildcard = -1;
}

namespace ovpack {

void prepare_standard_streams() {
  // Text mode would turn every "\n" of the texts into "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool system_uses_slash_switches() {
  return true;
}

bool is_system_help_switch(const char* argument) {
  return strcmp(argument, "/?") == 0;
}

// No Windows file name holds '*' or '?', so such an argument is a pattern
// the start-up code found no file for.
std::string unmatched_wildcard_error(const char* argument) {
  if (argument[0] == '-' || !strpbrk(argument, "*?"))
    return "";
  std::string line = "no file matches ";
  line += quoted_name(argument);
  const char* last = strrchr(argument, '\\');
  const char* slash = strrchr(argument, '/');
  if (slash && (!last || slash > last))
    last = slash;
  if (last && strpbrk(argument, "*?") < last)
    line += " (a wildcard works in the last part of a path only)";
  return line;
}

}  // namespace ovpack
