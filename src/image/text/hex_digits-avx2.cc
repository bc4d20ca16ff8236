// Built with -mavx2. It includes nothing that defines functions shared with
// the rest of the program, so no AVX2 code can be linked in for them.
#include "image/text/hex_digits_avx2.h"
#include "image/text/record_kernels.h"

namespace ovpack {

bool decode_hex_sum_avx2(const char* text, size_t count, unsigned char* out, unsigned* sum) {
  return hex_kernels<32>::decode_sum(text, count, out, sum);
}

size_t intel_hex_frames_avx2(const char** at, const char* limit, record_frame* frames, size_t max,
                             uint64_t* lines) {
  return record_kernels<32>::intel_hex_frames(at, limit, frames, max, lines);
}

size_t srecord_frames_avx2(const char** at, const char* limit, record_frame* frames, size_t max,
                           uint64_t* lines) {
  return record_kernels<32>::srecord_frames(at, limit, frames, max, lines);
}

void intel_hex_data_avx2(const char** at, const char* limit, data_run* run) {
  record_kernels<32>::intel_hex_data(at, limit, run);
}

void srecord_data_avx2(const char** at, const char* limit, data_run* run) {
  record_kernels<32>::srecord_data(at, limit, run);
}

}  // namespace ovpack
