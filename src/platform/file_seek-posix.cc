/*
 * Turns unsigned 64-bit offsets into off_t only after a range check, since a larger value could
 * turn negative in the cast, and reports failures through errno.
 */
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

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
  // fstat succeeds on a pipe too, so errno has to be set by hand here.
  if (!S_ISREG(st.st_mode)) {
    errno = ESPIPE;
    return false;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool read_at(FILE* file, uint64_t offset, unsigned char* buffer, size_t size, size_t* read) {
  *read = 0;
  while (*read < size) {
    uint64_t at = offset + *read;
    if (at > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
      errno = EOVERFLOW;
      return false;
    }
    // pread may return less than asked: 100 of 300 bytes read at offset 50 leave 200 to read at
    // 150.
    ssize_t n = pread(fileno(file), buffer + *read, size - *read, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      break;
    *read += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace ovpack
