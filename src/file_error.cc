#include "file_error.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::string failure(const char* verb, const char* what, const char* name, int error) {
  return std::string("cannot ") + verb + " " + what + " " + quoted(name) + ": " + strerror(error);
}

}  // namespace

std::string quoted(const char* name) {
  return std::string("'") + name + "'";
}

std::string open_error(const char* what, const char* name, int error) {
#ifdef _WIN32
  // Windows refuses to open a directory at all, with "Permission denied",
  // where POSIX opens it and fails the first read with EISDIR. The POSIX
  // line says what is wrong, so both platforms print it.
  DWORD attributes = GetFileAttributesA(name);
  if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return read_error(what, name, EISDIR);
#endif
  return failure("open", what, name, error);
}

std::string read_error(const char* what, const char* name, int error) {
  return failure("read", what, name, error);
}
