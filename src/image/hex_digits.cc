/*
 * Forwards each decoder call through one table of function pointers, filled at start-up with
 * either the AVX2 loops or the 16-byte ones and constant from then on. The pointers are null until
 * that initialization has run, so no static initializer in another source file may rely on these
 * functions.
 */
#include "image/hex_digits.h"

#include "image/hex_kernels.h"
#include "image/record_runs.h"

#ifdef OVPACK_HAVE_AVX2
#include "image/hex_digits_avx2.h"
#endif

namespace ovpack {

namespace {

// pick() fills the members by position. The Intel HEX and S-record members have the same types, so
// swapping two of them would still compile.
struct kernels {
  bool (*decode_sum)(const char*, size_t, unsigned char*, unsigned*);
  bool (*printable)(const char*, size_t);
  size_t (*intel_hex_frames)(const char**, const char*, record_frame*, size_t, uint64_t*);
  size_t (*srecord_frames)(const char**, const char*, record_frame*, size_t, uint64_t*);
  void (*intel_hex_data)(const char**, const char*, data_run*);
  void (*srecord_data)(const char**, const char*, data_run*);
};

// Chosen once, before main: the 32-byte loops take half the instructions
// where the processor has them.
kernels pick() {
#ifdef OVPACK_HAVE_AVX2
  // The macro says only that the AVX2 code was built in; the processor is asked at run time.
  if (__builtin_cpu_supports("avx2"))
    return {decode_hex_sum_avx2, printable_avx2,      intel_hex_frames_avx2,
            srecord_frames_avx2, intel_hex_data_avx2, srecord_data_avx2};
#endif
  using k = hex_kernels<16>;
  return {k::decode_sum,     k::printable,      k::intel_hex_frames,
          k::srecord_frames, k::intel_hex_data, k::srecord_data};
}

const kernels kKernels = pick();

}  // namespace

// Whole vectors are loaded and stored: with the 16-byte loops, a count of 1 reads 16 characters
// and writes 8 bytes, so both buffers need slack past their end.
bool decode_hex_sum(const char* text, size_t count, unsigned char* out, unsigned* sum) {
  return kKernels.decode_sum(text, count, out, sum);
}

bool printable(const char* text, size_t size) {
  return kKernels.printable(text, size);
}

size_t intel_hex_frames(const char** at, const char* limit, record_frame* frames, size_t max,
                        uint64_t* lines) {
  return kKernels.intel_hex_frames(at, limit, frames, max, lines);
}

size_t srecord_frames(const char** at, const char* limit, record_frame* frames, size_t max, uint64_t* lines) {
  return kKernels.srecord_frames(at, limit, frames, max, lines);
}

void intel_hex_data(const char** at, const char* limit, data_run* run) {
  kKernels.intel_hex_data(at, limit, run);
}

void srecord_data(const char** at, const char* limit, data_run* run) {
  kKernels.srecord_data(at, limit, run);
}

}  // namespace ovpack
