// Opening the files the tool reads (images, option files, data files), and
// the error lines about them, worded the same on every platform:
// "cannot open image 'app.bin': No such file or directory".
#ifndef OVPACK_PLATFORM_INPUT_FILE_H_
#define OVPACK_PLATFORM_INPUT_FILE_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/digest.h"

namespace ovpack {

enum class input_buffering {
  library,  // the C library's own buffer: for reading a byte at a time
  none,     // the caller reads large blocks into a buffer of its own
};

// Opens a file for reading, byte for byte; what says what it is for
// ("image", "option file"). A FIFO that no process has open for writing is
// refused at once instead of waited for, so the tool never hangs on one; a
// pipe that is being fed (a process substitution, a named FIFO with its
// writer running) is read as its bytes come. On failure returns null and
// *err is the error line.
FILE* open_input(const char* what, const char* name, input_buffering buffering, std::string* err);

// Opens the process's standard input ("-" as an image name) as open_input
// opens a file: binary, with the buffering asked for, on its own copy of
// the descriptor, so that closing it leaves standard input to the process.
FILE* open_standard_input(const char* what, input_buffering buffering, std::string* err);

// What tells one version of a file from another without reading it: a
// file rewritten in place keeps its name, but not its times or its size.
// Compared before and after a read, it shows whether the bytes read are
// one version of the file.
struct file_identity {
  bool regular = false;  // a regular file, whose size is known up front
  uint64_t size = 0;
  int64_t modified_seconds = 0;
  int64_t modified_nanoseconds = 0;
  int64_t changed_seconds = 0;
  int64_t changed_nanoseconds = 0;
  uint64_t device = 0;
  uint64_t inode = 0;

  bool operator==(const file_identity&) const = default;
};

// The identity of a file opened by open_input; false when the system cannot
// tell it, with errno set.
bool identify_file(FILE* file, file_identity* identity);

// Whether anything (a file, a folder, a device) is there under the name.
bool path_exists(const char* name);

// The error line after a read from a file opened by open_input failed.
std::string read_error(const char* what, const char* name, int error);

// Shared by the platforms' open_input: "cannot open <what> '<name>': <reason>".
std::string open_error(const char* what, const char* name, const std::string& reason);

// The size and SHA-256 of a regular file, read again from its start. False,
// with *err set when the read failed, also for a file that is not regular
// (a pipe, a device), whose bytes cannot be read a second time.
bool digest_regular_file(const char* what, const char* name, uint64_t* size, sha256_value* sha256,
                         std::string* err);

// Applies the buffering to a stream that nothing has been read from yet.
FILE* with_buffering(FILE* file, input_buffering buffering);

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_INPUT_FILE_H_
