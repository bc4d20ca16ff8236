// Whether two names stand for one file: the same file by identity, not by
// spelling, so that links, "./" and, on Windows, another case or the short
// form of a name are seen through. One implementation per platform:
// file_identity-posix.cc and file_identity-win32.cc.
#ifndef OVPACK_PLATFORM_FILE_IDENTITY_H_
#define OVPACK_PLATFORM_FILE_IDENTITY_H_

#include <string>

namespace ovpack {

// True when both names stand for one existing file. A name that stands for
// no file (not yet made, a dangling link) is no other file; nor is a name
// that cannot be looked at, and a name Windows keeps for a device is not
// opened to find out.
bool same_file(const std::string& a, const std::string& b);

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_FILE_IDENTITY_H_
