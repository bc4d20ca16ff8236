/*
 * Ends lines with a bare LF, returned as a string literal.
 */
#include "platform/line_end.h"

namespace ovpack {

const char* native_line_end() {
  return "\n";
}

}  // namespace ovpack
