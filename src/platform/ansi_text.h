// Text that Windows tools saved in the system's "ANSI" code page (Notepad's
// "ANSI", 1252 in Western Europe, 932 in Japan), as UTF-8: the tool holds
// every name and text in UTF-8 inside, whatever it came from, so that an
// option file's line stores the same bytes as the same words typed on the
// command line.
#ifndef OVPACK_PLATFORM_ANSI_TEXT_H_
#define OVPACK_PLATFORM_ANSI_TEXT_H_

#include <string>

namespace ovpack {

// On Windows, text that is not UTF-8 (ASCII is) read in the system's ANSI
// code page; UTF-8 stays as it is. Elsewhere names and texts are bytes and
// stay as they are.
std::string ansi_text_as_utf8(std::string text);

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_ANSI_TEXT_H_
