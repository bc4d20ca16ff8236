// The three ways an option value is read: small numbers, numbers and
// texts, with what a warning needs to know about how a number was read.
#ifndef OVPACK_CLI_OPTION_VALUES_H_
#define OVPACK_CLI_OPTION_VALUES_H_

#include <cstddef>
#include <cstdint>

namespace ovpack {

// The three ways an option value is read. Values are never range-checked;
// a malformed number converts as far as its digits go. parse_option warns
// about what was stored then.

// Decimal, optional sign after leading white space; the low 8 bits are kept.
uint8_t small_number(const char* text);

// Unsigned 32-bit with a C-style base prefix (0x hex, 0 octal); a value
// beyond 32 bits gives 0xFFFFFFFF and a minus sign negates modulo 2^32.
uint32_t number(const char* text);

// Copies text into a field of width bytes, zero-filled; a value as long as
// the field or longer fills it without a terminator.
void copy_text(void* field, size_t width, const char* text);

// A number as read, with what a warning needs to say about it.
struct number_reading {
  uint32_t value;    // as stored
  bool digits;       // at least one digit was read
  bool overflow;     // beyond 32 bits, or for a small number outside 0..255
  const char* rest;  // what follows the digits
};

// small_number and number, with how the text was read.
number_reading read_small_number(const char* text);
number_reading read_number(const char* text);

// read_number with another bound, up to 2^32: the end of an address range
// may be the top of the address space, one past 0xFFFFFFFF. A value beyond
// limit reads as limit, with overflow set.
struct wide_number_reading {
  uint64_t value;
  bool digits;
  bool overflow;
  const char* rest;
};
wide_number_reading read_number_up_to(const char* text, uint64_t limit);

}  // namespace ovpack

#endif  // OVPACK_CLI_OPTION_VALUES_H_
