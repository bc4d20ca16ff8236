// Opening the files the tool reads: images, option files, data files.
#ifndef OVPACK_INPUT_FILE_H_
#define OVPACK_INPUT_FILE_H_

#include <cstdio>
#include <string>

// Opens a file for reading, byte for byte. A FIFO that no process has open
// for writing is refused at once instead of waited for, so the tool never
// hangs on one; a pipe that is being fed (a process substitution, a named
// FIFO with its writer running) is read as its bytes come. On failure
// returns null and *reason says why.
FILE* open_input(const char* name, std::string* reason);

// A file name for an error line, in single quotes. Control bytes are shown
// as octal escapes (a newline as \012), so that the error stays one line
// and a name cannot send control sequences to a terminal.
std::string quoted_name(const char* name);

#endif  // OVPACK_INPUT_FILE_H_
