#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "platform/file_seek.h"

namespace ovpack {

// fseek takes a 32-bit long on Windows.
bool seek_file(FILE* file, uint64_t offset) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) {
    errno = EOVERFLOW;
    return false;
  }
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool file_size(FILE* file, uint64_t* size) {
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
    errno = ESPIPE;
    return false;
  }
  __int64 length = _filelengthi64(_fileno(file));
  if (length < 0)
    return false;
  *size = static_cast<uint64_t>(length);
  return true;
}

}  // namespace ovpack
