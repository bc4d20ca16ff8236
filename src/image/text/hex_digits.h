// The hot loops of the text image readers: hex digits decoded and summed,
// and the check that a record runs unbroken to its line end, a vector of
// characters at a time. They read up to 32 bytes past the text given (the
// readers' windows have that room).
#ifndef OVPACK_IMAGE_TEXT_HEX_DIGITS_H_
#define OVPACK_IMAGE_TEXT_HEX_DIGITS_H_

#include <cstddef>

namespace ovpack {

// The value of each byte as a hex digit, or -1.
extern const signed char kHexDigitValues[256];

// Decodes count pairs of hex digits, upper or lower case, into out and adds
// the bytes to *sum; false when any character is not a hex digit. May write
// up to 16 bytes of garbage past out[count).
bool decode_hex_sum(const char* text, size_t count, unsigned char* out, unsigned* sum);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_TEXT_HEX_DIGITS_H_
