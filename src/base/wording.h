// Warnings say what the run does ("stores 0x1f40"). Under --strict they are
// errors and the run stops before it does anything, so the same lines say
// what it would have done ("would be stored as 0x1f40"). A line carries both
// forms of such a phrase; the one that applies is picked when it is printed.
#ifndef OVPACK_BASE_WORDING_H_
#define OVPACK_BASE_WORDING_H_

#include <cstdint>
#include <string>
#include <vector>

namespace ovpack {

// The phrase in both forms, for a line that in_tense() reads later. The
// forms are kept apart by control bytes, which no quoted name or excerpt
// holds: quoting shows those as escapes.
std::string either(const std::string& done, const std::string& would);

// The line with each either() phrase in its done form, or, when would is
// true, in its would form.
std::string in_tense(const std::string& line, bool would);

// "0x1c", "0x0000001c": a number in lower-case hex, at least digits digits,
// as every message writes addresses, offsets and values.
std::string hex_number(uint64_t value, int digits = 0);

// The words as a sentence lists them: "raw, ihex and srec" with last " and ",
// one word alone.
std::string listed(const std::vector<std::string>& words, const char* last);

}  // namespace ovpack

#endif  // OVPACK_BASE_WORDING_H_
