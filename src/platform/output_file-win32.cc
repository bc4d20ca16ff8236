// rand_s, the system's random source (RtlGenRandom), is declared only
// when this is defined before stdlib.h.
#define _CRT_RAND_S
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/output_file_system.h"
#include "platform/wide_path.h"

namespace ovpack {

namespace {

// Where the last name of a path starts.
size_t name_start(const std::string& path) {
  size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace

// Windows has no symbolic links that a build script would make, no
// permission bits and no signals that end a console program in between two
// calls; the target is the name itself, and only its read-only attribute is
// taken over as a refusal.
bool resolve_target(const std::string& name, resolved_target* target, int* error) {
  // A name the system keeps for a device (NUL, CON, COM1 and the like) is
  // known by the name alone, without opening the device, as opening a
  // serial port already signals to what is connected to it. The system's
  // completion of a name, "\\.\NUL", tells the same of the names it
  // knows itself.
  std::string device = reserved_device(name);
  if (!device.empty() || full_path(name).rfind("\\\\.\\", 0) == 0) {
    *target = {name, true, 0, -1, -1, target_kind::device, device.empty() ? "" : device_reason(device)};
    return true;
  }
  DWORD attributes = GetFileAttributesW(wide_path(name).c_str());
  bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    *error = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : EACCES;
    return false;
  }
  *target = {name, exists, 0, -1, -1, target_kind::file, ""};
  return true;
}

std::string folder_of(const std::string& path) {
  size_t start = name_start(path);
  if (start == 0)
    return std::string(1, '.');
  // "C:name" is in the drive's working folder, "C:/name" and "/name" in a
  // root.
  if (path[start - 1] == ':' || start == 1 || (start == 3 && path[1] == ':'))
    return path.substr(0, start);
  return path.substr(0, start - 1);
}

// A name has at most 255 UTF-16 units on Windows's own file systems, and
// 255 bytes of UTF-8 on those of a Unix system (a Samba share, Wine's): the
// temporary's name keeps both limits. The whole path has no limit of its
// own, as the file functions take a long one in its "\\?\" form.
std::string temporary_stem(const std::string& path, size_t reserved) {
  size_t start = name_start(path);
  std::wstring name = wide_text(path.substr(start));
  size_t room = 255 > reserved ? 255 - reserved : 0;
  // Whole characters: the two halves of one beyond the first 65536 together.
  size_t cut = 0;
  size_t bytes = 0;
  while (cut < name.size()) {
    wchar_t c = name[cut];
    bool pair = c >= 0xD800 && c <= 0xDBFF && cut + 1 < name.size();
    size_t units = pair ? 2 : 1;
    size_t utf8 = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (cut + units > room || bytes + utf8 > room)
      break;
    cut += units;
    bytes += utf8;
  }
  if (cut == name.size())
    return path;
  std::string stem = path.substr(0, start);
  stem += utf8_text(name.substr(0, cut));
  return stem;
}

namespace {

// A file's identity: its volume's serial number (0 where unknown) and its
// index on the volume.
struct file_key {
  ULONGLONG volume = 0;
  BYTE id[16] = {};
};

// Wine answers GetFileInformationByHandle for a standard handle that the
// Unix shell redirected with an invalid handle, and FileIdInfo with the
// index but no volume.
bool key_of(HANDLE file, file_key* key) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info)) {
    key->volume = info.dwVolumeSerialNumber;
    ULONGLONG index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    memcpy(key->id, &index, sizeof index);
    return true;
  }
  FILE_ID_INFO id;
  if (!GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id))
    return false;
  key->volume = id.VolumeSerialNumber;
  memcpy(key->id, id.FileId.Identifier, sizeof key->id);
  return true;
}

bool same_key(const file_key& a, const file_key& b) {
  return (a.volume == 0 || b.volume == 0 || a.volume == b.volume) && memcmp(a.id, b.id, sizeof a.id) == 0;
}

}  // namespace

// Only a stream that is a disk file can be the output's file; a console or
// a pipe has no name the output could give.
int standard_stream_named(const std::string& name) {
  if (!reserved_device(name).empty() || full_path(name).rfind("\\\\.\\", 0) == 0)
    return 0;
  file_key named;
  bool known = false;
  const DWORD streams[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 2; ++i) {
    HANDLE stream = GetStdHandle(streams[i]);
    file_key key;
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE || GetFileType(stream) != FILE_TYPE_DISK ||
        !key_of(stream, &key))
      continue;
    if (!known) {
      HANDLE file = CreateFileW(wide_path(name).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (file == INVALID_HANDLE_VALUE)
        return 0;
      known = key_of(file, &named);
      CloseHandle(file);
      if (!known)
        return 0;
    }
    if (same_key(key, named))
      return i + 1;
  }
  return 0;
}

void random_letters(char* letters, size_t count) {
  static const char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static unsigned fallback = 0;
  for (size_t i = 0; i < count; ++i) {
    unsigned value = 0;
    // Without the random source, the clock and a count still vary the
    // names; O_EXCL keeps any guess harmless.
    if (rand_s(&value) != 0)
      value = static_cast<unsigned>(GetTickCount()) * 2654435761u + ++fallback * 40503u;
    letters[i] = kLetters[value % (sizeof kLetters - 1)];
  }
}

int create_temporary(const std::string& path, int* error) {
  // _O_BINARY: no "\r" added before a 0x0a byte of the image.
  int fd = _wopen(wide_path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
  if (fd < 0)
    *error = errno;
  return fd;
}

bool write_fully(int fd, const void* data, size_t count, int* error) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    unsigned piece = count > INT_MAX ? INT_MAX : static_cast<unsigned>(count);
    int n = _write(fd, p, piece);
    if (n <= 0) {
      *error = n < 0 ? errno : ENOSPC;
      return false;
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool write_fully_at(int fd, uint64_t offset, const void* data, size_t count, int* error) {
  if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) {
    *error = errno;
    return false;
  }
  return write_fully(fd, data, count, error);
}

void start_writeback(int, uint64_t, uint64_t) {}

bool finish_temporary(int fd, const resolved_target&, int* error) {
  bool ok = _commit(fd) == 0;
  if (!ok)
    *error = errno;
  if (_close(fd) != 0 && ok) {
    *error = errno;
    ok = false;
  }
  return ok;
}

void close_temporary(int fd) {
  _close(fd);
}

void remove_temporary(const std::string& path) {
  _wunlink(wide_path(path).c_str());
}

// What makes the replacing rename fail, found by opening the target for the
// access the rename itself needs: a program that holds the file open
// without sharing its deletion keeps it from being replaced (an editor, a
// programmer's own software, a virus scanner), and a read-only file is
// refused.
bool can_replace(const resolved_target& target, const std::string&, std::string* reason) {
  std::wstring path = wide_path(target.path);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return true;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *reason = strerror(EISDIR);
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    *reason = "the file is read-only (clear its read-only attribute: attrib -r)";
    return false;
  }
  HANDLE file = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return true;
  }
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    return true;
  *reason = error == ERROR_SHARING_VIOLATION
                ? "the file is open in another program, which keeps it from being replaced: close it there, "
                  "or write to another name"
                : system_error_text(error);
  return false;
}

// A plain rename does not replace an existing file on Windows. Write-through
// returns only once the move is on disk, which is the directory flush of
// POSIX.
bool replace_file(const std::string& from, const std::string& to, std::string* reason) {
  if (MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  *reason = system_error_text(GetLastError());
  return false;
}

bool sync_directory_of(const std::string&, std::string*) {
  return true;
}

int current_pid() {
  return _getpid();
}

}  // namespace ovpack
