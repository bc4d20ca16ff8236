// Whether two names stand for one file: the same file by identity, not by
// spelling, so that links, "./" and, on Windows, another case or the short
// form of a name are seen through. One implementation per platform:
// file_identity-posix.cc and file_identity-win32.cc.
#ifndef OVPACK_PLATFORM_FILE_IDENTITY_H_
#define OVPACK_PLATFORM_FILE_IDENTITY_H_

#include <cstdint>
#include <string>

namespace ovpack {

// True when both names stand for one existing file. A name that stands for
// no file (not yet made, a dangling link) is no other file; nor is a name
// that cannot be looked at, and a name Windows keeps for a device is not
// opened to find out.
bool same_file(const std::string& a, const std::string& b);

// What an input stands for when its bytes come only once: a pipe, a FIFO,
// a socket or a character device (a terminal), by its device and number.
struct read_once_input {
  uint64_t device = 0;
  uint64_t number = 0;
  bool operator==(const read_once_input&) const = default;
};

// True, with *input, when name (links followed) stands for something whose
// bytes come only once; false for a regular file or a folder, which can be
// read again, and for a name that stands for nothing. Looked at, never
// opened: a FIFO without a writer is not waited for. Windows keeps no such
// identity for names, and false is returned for every one.
bool read_once_name(const char* name, read_once_input* input);

// The same for the process's standard input.
bool read_once_standard_input(read_once_input* input);

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_FILE_IDENTITY_H_
