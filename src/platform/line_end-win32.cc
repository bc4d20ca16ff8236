#include "platform/line_end.h"

namespace ovpack {

// Notepad before Windows 10 1809 shows a file of LF line ends as one long
// line.
const char* native_line_end() {
  return "\r\n";
}

}  // namespace ovpack
