/*
 * Words the error lines about input files and sets a stream's buffering; both error lines take the
 * name through quoted_name, which leaves escaping to escaped_name.
 */
#include "input_file.h"

#include <cerrno>
#include <cstring>

std::string open_error(const char* what, const char* name, const std::string& reason) {
  return std::string("cannot open ") + what + " " + quoted_name(name) + ": " + reason;
}

FILE* with_buffering(FILE* file, input_buffering buffering) {
  // setvbuf must come before the first read, so the stream has to be freshly opened.
  if (buffering == input_buffering::none)
    setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::string quoted_name(const char* name) {
  // Appended piece by piece: GCC 12 sees a false overlap in "'" + text + "'".
  std::string text = "'";
  text += escaped_name(name);
  text += '\'';
  return text;
}

std::string escaped_name(const char* name) {
  std::string text;
  for (const char* p = name; *p != '\0'; ++p) {
    // Unsigned, so that UTF-8 bytes from 0x80 up never compare as negative and pass unchanged.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) {
      // Backslash, three octal digits and the NUL: 0x7F becomes \177.
      char escape[5];
      snprintf(escape, sizeof escape, "\\%03o", c);
      text += escape;
    } else {
      text += *p;
    }
  }
  return text;
}

std::string read_error(const char* what, const char* name, int error) {
  return std::string("cannot read ") + what + " " + quoted_name(name) + ": " + strerror(error);
}
