#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/input_file.h"
#include "platform/wide_path.h"

namespace ovpack {

FILE* open_input(const char* what, const char* name, input_buffering buffering, std::string* err) {
  // Reading CON would wait for the keyboard, and AUX or COM1 would take
  // whatever comes down the line.
  std::string device = reserved_device(name);
  if (!device.empty()) {
    *err = open_error(what, name, "it " + device_reason(device));
    return nullptr;
  }
  std::wstring path = wide_path(name);
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (file)
    return with_buffering(file, buffering);
  int error = errno;
  // Windows refuses to open a directory at all, with "Permission denied",
  // where POSIX opens it and fails the first read with EISDIR. The POSIX
  // line says what is wrong, so both platforms print it.
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    *err = read_error(what, name, EISDIR);
  else
    *err = open_error(what, name, strerror(error));
  return nullptr;
}

FILE* open_standard_input(const char* what, input_buffering buffering, std::string* err) {
  int fd = _dup(_fileno(stdin));
  // Text mode would turn CR LF into LF and stop at a Ctrl-Z.
  FILE* file = fd >= 0 && _setmode(fd, _O_BINARY) != -1 ? _fdopen(fd, "rb") : nullptr;
  if (!file) {
    *err = open_error(what, "-", strerror(errno));
    if (fd >= 0)
      _close(fd);
    return nullptr;
  }
  return with_buffering(file, buffering);
}

bool path_exists(const char* name) {
  return GetFileAttributesW(wide_path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool identify_file(FILE* file, file_identity* identity) {
  // The C runtime's fstat has whole seconds and no file number; the handle
  // has both times to 100 ns, the volume and the file index.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK) {
    *identity = file_identity();  // a pipe or a device: nothing to compare
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
    errno = EIO;
    return false;
  }
  auto ticks = [](FILETIME t) {
    return static_cast<int64_t>(uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime);
  };
  identity->regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  identity->size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  identity->modified_seconds = ticks(info.ftLastWriteTime) / 10000000;
  identity->modified_nanoseconds = ticks(info.ftLastWriteTime) % 10000000 * 100;
  // Windows keeps no change time; the creation time changes when a file is
  // replaced under the same name.
  identity->changed_seconds = ticks(info.ftCreationTime) / 10000000;
  identity->changed_nanoseconds = ticks(info.ftCreationTime) % 10000000 * 100;
  identity->device = info.dwVolumeSerialNumber;
  identity->inode = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  return true;
}

}  // namespace ovpack
