#include "base/wildcard.h"

#include <cstddef>

namespace ovpack {

// One pass with a single backtrack point, the last '*' met: a later '*'
// can cover whatever an earlier one would have, so going back further never
// finds a match that this misses, and the work stays within the pattern's
// length times the name's, however many stars the pattern has.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

}  // namespace ovpack
