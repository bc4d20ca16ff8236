#include <windows.h>

#include "platform/file_identity.h"
#include "platform/wide_path.h"

namespace ovpack {

namespace {

struct identity {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
};

// The volume's serial number and the file's index on it. Opened for its
// attributes alone and sharing everything, so that a file another program
// holds, the run's own image included, can still be looked at.
bool identify(const std::string& name, identity* id) {
  // Opening a serial port already signals to what is connected to it.
  if (!reserved_device(name).empty() || full_path(name).rfind("\\\\.\\", 0) == 0)
    return false;
  HANDLE file = CreateFileW(wide_path(name).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (known)
    *id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return known;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  identity first;
  identity second;
  return identify(a, &first) && identify(b, &second) && first.volume == second.volume &&
         first.high == second.high && first.low == second.low;
}

// Standard input is told by its name alone ("-"), and a pipe or a device
// by another name has no number to compare.
bool read_once_name(const char*, read_once_input*) {
  return false;
}

bool read_once_standard_input(read_once_input*) {
  return false;
}

}  // namespace ovpack
