#include <sys/stat.h>

#include "platform/file_identity.h"

namespace ovpack {

// stat follows the links: a link to a file is that file.
bool same_file(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace ovpack
