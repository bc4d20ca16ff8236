// A temporary file for bytes that are read more than once but come from
// where they cannot be read again (the ASCII copy of a UTF-16 image text,
// standard input): open for reading and writing, in binary, and removed
// however the run ends. On POSIX it loses its name as soon as it is made,
// so nothing is left behind even when the process is killed; on Windows
// the system deletes it when its handle closes, also at a crash.
#ifndef OVPACK_PLATFORM_SPOOL_FILE_H_
#define OVPACK_PLATFORM_SPOOL_FILE_H_

#include <cstdio>
#include <string>

namespace ovpack {

// Creates the file in directory (empty: the current directory): a folder
// the run already works in, where the system's temporary folder may be
// small or shared. On failure returns null and *err is the error line:
// "cannot create a temporary file in folder 'x': <reason>".
FILE* create_spool_file(const std::string& directory, std::string* err);

// Shared by the platforms: the error line above.
std::string spool_error(const std::string& directory, const std::string& reason);

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_SPOOL_FILE_H_
