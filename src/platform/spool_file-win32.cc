/*
 * Creates a uniquely named file with CreateFileW and hands it on as a C stream. Ownership climbs
 * from handle to descriptor to FILE, and a failed step closes the topmost layer reached, which
 * closes those below it. As the file is deleted on close, that removes it too. System error codes
 * become errno values, so that strerror() can word them for spool_error().
 */
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/spool_file.h"
#include "platform/wide_path.h"

namespace ovpack {

namespace {

// The C runtime's words for the system's error, as POSIX says them.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

}  // namespace

FILE* create_spool_file(const std::string& directory, std::string* err) {
  static std::atomic<unsigned> made{0};
  std::string folder = directory.empty() ? std::string(".") : directory;
  // A bare drive, "C:", gets no separator: "C:\" would be its root, not its working folder.
  if (folder.find_last_of("\\/:") != folder.size() - 1)
    folder += '\\';
  // A name of the process and a count, tried again where another run left
  // one of the same (its process gone, a number reused).
  for (int tries = 0; tries < 64; ++tries) {
    std::string path = folder;
    path += "ovpack-";
    path += std::to_string(_getpid());
    path += '-';
    // Static and atomic: threads here at once draw different numbers, and so does each retry.
    path += std::to_string(made++);
    path += "-";
    path += std::to_string(GetTickCount());
    path += ".tmp";
    // Share mode 0 keeps other opens out while the handle lives; CREATE_NEW fails on an existing
    // file rather than taking it over.
    HANDLE handle = CreateFileW(wide_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
        continue;
      *err = spool_error(directory, strerror(errno_of(code)));
      return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      int error = errno;
      CloseHandle(handle);
      *err = spool_error(directory, strerror(error));
      return nullptr;
    }
    FILE* file = _fdopen(fd, "w+b");
    if (!file) {
      int error = errno;
      _close(fd);
      *err = spool_error(directory, strerror(error));
    }
    return file;
  }
  *err = spool_error(directory, strerror(EEXIST));
  return nullptr;
}

}  // namespace ovpack
