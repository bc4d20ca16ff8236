// The hex digit loops 32 bytes wide, in a file of their own built for AVX2;
// hex_digits.cc calls them only where the processor has AVX2.
#ifndef OVPACK_IMAGE_TEXT_HEX_DIGITS_AVX2_H_
#define OVPACK_IMAGE_TEXT_HEX_DIGITS_AVX2_H_

#include <cstddef>
#include <cstdint>

#include "image/text/record_runs.h"

namespace ovpack {

bool decode_hex_sum_avx2(const char* text, size_t count, unsigned char* out, unsigned* sum);
size_t intel_hex_frames_avx2(const char** at, const char* limit, record_frame* frames, size_t max,
                             uint64_t* lines);
size_t srecord_frames_avx2(const char** at, const char* limit, record_frame* frames, size_t max,
                           uint64_t* lines);
void intel_hex_data_avx2(const char** at, const char* limit, data_run* run);
void srecord_data_avx2(const char** at, const char* limit, data_run* run);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_TEXT_HEX_DIGITS_AVX2_H_
