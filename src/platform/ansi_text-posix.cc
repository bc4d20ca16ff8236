#include "platform/ansi_text.h"

namespace ovpack {

// A Unix system has no code page of its own for files: a name is its
// bytes, and a text value stores them.
std::string ansi_text_as_utf8(std::string text) {
  return text;
}

}  // namespace ovpack
