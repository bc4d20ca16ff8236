/*
 * Makes names and single bytes printable, one byte at a time; quoted_name only puts quotes around
 * what escaped_name returns.
 */
#include "base/quoting.h"

#include <cstdio>

namespace ovpack {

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
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) {
      // Room for a backslash, three octal digits and the NUL: byte 0x1B becomes \033.
      char escape[5];
      snprintf(escape, sizeof escape, "\\%03o", c);
      text += escape;
    } else {
      // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable.
      text += *p;
    }
  }
  return text;
}

std::string escaped_char(unsigned char c, char quote) {
  char text[5];
  if (c == '\\' || c == static_cast<unsigned char>(quote))
    snprintf(text, sizeof text, "\\%c", c);
  else if (c >= 0x20 && c <= 0x7E)
    snprintf(text, sizeof text, "%c", c);
  else
    snprintf(text, sizeof text, "\\%03o", c);
  return text;
}

}  // namespace ovpack
