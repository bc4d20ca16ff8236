#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <limits>

#include "platform/file_seek.h"

namespace ovpack {

bool seek_file(FILE* file, uint64_t offset) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    errno = EOVERFLOW;
    return false;
  }
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool file_size(FILE* file, uint64_t* size) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0)
    return false;
  if (!S_ISREG(st.st_mode)) {
    errno = ESPIPE;
    return false;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

}  // namespace ovpack
