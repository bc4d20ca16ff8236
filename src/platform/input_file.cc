#include "platform/input_file.h"

#include <cerrno>
#include <cstring>

#include "base/quoting.h"

namespace ovpack {

std::string open_error(const char* what, const char* name, const std::string& reason) {
  return std::string("cannot open ") + what + " " + quoted_name(name) + ": " + reason;
}

FILE* with_buffering(FILE* file, input_buffering buffering) {
  if (buffering == input_buffering::none)
    setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::string read_error(const char* what, const char* name, int error) {
  return std::string("cannot read ") + what + " " + quoted_name(name) + ": " + strerror(error);
}

}  // namespace ovpack
