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

// ReadFile at an offset given in an OVERLAPPED leaves other readers' offsets
// alone, on a handle opened for plain synchronous reads too.
bool read_at(FILE* file, uint64_t offset, unsigned char* buffer, size_t size, size_t* read) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  *read = 0;
  while (*read < size) {
    uint64_t at = offset + *read;
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD want = static_cast<DWORD>(size - *read < 0x40000000 ? size - *read : 0x40000000);
    DWORD got = 0;
    if (!ReadFile(handle, buffer + *read, want, &got, &where)) {
      DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF)
        break;
      errno = code == ERROR_ACCESS_DENIED ? EACCES : EIO;
      return false;
    }
    if (got == 0)
      break;
    *read += got;
  }
  return true;
}

}  // namespace ovpack
