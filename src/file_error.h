// The error lines about files that cannot be opened or read, worded the
// same on every platform: "cannot open image 'app.bin': No such file or
// directory".
#ifndef OVPACK_FILE_ERROR_H_
#define OVPACK_FILE_ERROR_H_

#include <string>

// After fopen(name) failed with error; what says what the file is for
// ("image", "option file").
std::string open_error(const char* what, const char* name, int error);

// After a read from name failed with error.
std::string read_error(const char* what, const char* name, int error);

// The name in single quotes, as the error lines show it.
std::string quoted(const char* name);

#endif  // OVPACK_FILE_ERROR_H_
