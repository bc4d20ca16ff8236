/*
 * Builds the error line, with words in place of a quoted name when directory is empty.
 */
#include "platform/spool_file.h"

#include "base/quoting.h"

namespace ovpack {

std::string spool_error(const std::string& directory, const std::string& reason) {
  std::string text = "cannot create a temporary file in ";
  text += directory.empty() ? std::string("the current folder") : "folder " + quoted_name(directory.c_str());
  text += ": ";
  text += reason;
  return text;
}

}  // namespace ovpack
