// Name patterns as objcopy's --only-section and --remove-section take them,
// for choosing sections by name, and as Windows programs expand them on
// their command line.
#ifndef OVPACK_BASE_WILDCARD_H_
#define OVPACK_BASE_WILDCARD_H_

#include <cstddef>
#include <string_view>

namespace ovpack {

// True when pattern matches the whole of name: '*' stands for any run of
// characters, none included, '?' for any one character, every other
// character for itself. ".text" matches ".text" only, not ".text.startup".
// For bytes of UTF-8 and for the 16-bit units of Windows's names alike.
//
// One pass with a single backtrack point, the last '*' met: a later '*' can
// cover whatever an earlier one would have, so going back further never
// finds a match that this misses, and the work stays within the pattern's
// length times the name's, however many stars the pattern has.
template <typename Char>
bool wildcard_match(std::basic_string_view<Char> pattern, std::basic_string_view<Char> name) {
  using view = std::basic_string_view<Char>;
  size_t p = 0, n = 0;
  size_t star = view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == Char('*')) {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == Char('?') || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == Char('*'))
    ++p;
  return p == pattern.size();
}

inline bool wildcard_match(std::string_view pattern, std::string_view name) {
  return wildcard_match<char>(pattern, name);
}

}  // namespace ovpack

#endif  // OVPACK_BASE_WILDCARD_H_
