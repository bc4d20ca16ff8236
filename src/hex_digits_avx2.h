// The hex digit loops 32 bytes wide, in a file of their own built for AVX2;
// hex_digits.cc calls them only where the processor has AVX2.
#ifndef OVPACK_HEX_DIGITS_AVX2_H_
#define OVPACK_HEX_DIGITS_AVX2_H_

#include <cstddef>

bool decode_hex_sum_avx2(const char* text, size_t count, unsigned char* out, unsigned* sum);
bool printable_avx2(const char* text, size_t size);

#endif  // OVPACK_HEX_DIGITS_AVX2_H_
