#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_identity.h"

namespace ovpack {

// stat follows the links: a link to a file is that file.
bool same_file(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

namespace {

bool read_once(const struct stat& st, read_once_input* input) {
  if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && !S_ISCHR(st.st_mode))
    return false;
  *input = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

}  // namespace

// /dev/stdin, /dev/fd/0 and /proc/self/fd/0 are links to what descriptor 0
// holds: stat follows them to the same pipe as fstat of the descriptor.
bool read_once_name(const char* name, read_once_input* input) {
  struct stat st;
  return stat(name, &st) == 0 && read_once(st, input);
}

bool read_once_standard_input(read_once_input* input) {
  struct stat st;
  return fstat(STDIN_FILENO, &st) == 0 && read_once(st, input);
}

}  // namespace ovpack
