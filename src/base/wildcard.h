// Name patterns as objcopy's --only-section and --remove-section take them,
// for choosing sections by name.
#ifndef OVPACK_BASE_WILDCARD_H_
#define OVPACK_BASE_WILDCARD_H_

#include <string_view>

namespace ovpack {

// True when pattern matches the whole of name: '*' stands for any run of
// characters, none included, '?' for any one character, every other
// character for itself. ".text" matches ".text" only, not ".text.startup".
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace ovpack

#endif  // OVPACK_BASE_WILDCARD_H_
