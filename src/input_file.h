// Opening the files the tool reads (images, option files, data files), and
// the error lines about them, worded the same on every platform:
// "cannot open image 'app.bin': No such file or directory".
#ifndef OVPACK_INPUT_FILE_H_
#define OVPACK_INPUT_FILE_H_

#include <cstdio>
#include <string>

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

// The error line after a read from a file opened by open_input failed.
std::string read_error(const char* what, const char* name, int error);

// A file name for an error line, in single quotes. Control bytes are shown
// as octal escapes (a newline as \012), so that the error stays one line
// and a name cannot send control sequences to a terminal.
std::string quoted_name(const char* name);

#endif  // OVPACK_INPUT_FILE_H_
