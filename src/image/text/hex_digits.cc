/*
 * Routes the hex digit and record loops to one vector width for the whole run of the program. A
 * table of function pointers is filled during static initialization, and the public functions
 * below forward to it unchanged. The digit table is separate: it is constant data, shared by the
 * loops of both widths.
 */
#include "image/text/hex_digits.h"

#include "image/text/record_kernels.h"
#include "image/text/record_runs.h"

#ifdef OVPACK_HAVE_AVX2
#include "image/text/hex_digits_avx2.h"
#endif

namespace ovpack {

namespace {

// pick() fills these by position, and the two frame finders have one type, as do the two decoders,
// so swapping a pair would still compile.
struct kernels {
  bool (*decode_sum)(const char*, size_t, unsigned char*, unsigned*);
  size_t (*intel_hex_frames)(const char**, const char*, record_frame*, size_t, uint64_t*);
  size_t (*srecord_frames)(const char**, const char*, record_frame*, size_t, uint64_t*);
  void (*intel_hex_data)(const char**, const char*, data_run*);
  void (*srecord_data)(const char**, const char*, data_run*);
};

// Chosen once, before main: the 32-byte loops take half the instructions
// where the processor has them.
kernels pick() {
#ifdef OVPACK_HAVE_AVX2
  if (__builtin_cpu_supports("avx2"))
    return {decode_hex_sum_avx2, intel_hex_frames_avx2, srecord_frames_avx2, intel_hex_data_avx2,
            srecord_data_avx2};
#endif
  using k = record_kernels<16>;
  return {k::decode_sum, k::intel_hex_frames, k::srecord_frames, k::intel_hex_data, k::srecord_data};
}

// Initializers of static objects in other files must not call the functions below: the pointers
// may still be null then.
const kernels kKernels = pick();

}  // namespace

// Index with an unsigned char, since a negative char would read before the table. 'b' gives 0x62 -
// 0x61 + 10 = 11.
const signed char kHexDigitValues[256] = {
#define OVPACK_DIGIT(c)                                                \
  static_cast<signed char>((c) >= '0' && (c) <= '9'   ? (c) - '0'      \
                           : (c) >= 'A' && (c) <= 'F' ? (c) - 'A' + 10 \
                           : (c) >= 'a' && (c) <= 'f' ? (c) - 'a' + 10 \
                                                      : -1)
#define OVPACK_DIGITS_16(base)                                                                          \
  OVPACK_DIGIT(base), OVPACK_DIGIT(base + 1), OVPACK_DIGIT(base + 2), OVPACK_DIGIT(base + 3),           \
      OVPACK_DIGIT(base + 4), OVPACK_DIGIT(base + 5), OVPACK_DIGIT(base + 6), OVPACK_DIGIT(base + 7),   \
      OVPACK_DIGIT(base + 8), OVPACK_DIGIT(base + 9), OVPACK_DIGIT(base + 10), OVPACK_DIGIT(base + 11), \
      OVPACK_DIGIT(base + 12), OVPACK_DIGIT(base + 13), OVPACK_DIGIT(base + 14), OVPACK_DIGIT(base + 15)
    OVPACK_DIGITS_16(0x00), OVPACK_DIGITS_16(0x10), OVPACK_DIGITS_16(0x20), OVPACK_DIGITS_16(0x30),
    OVPACK_DIGITS_16(0x40), OVPACK_DIGITS_16(0x50), OVPACK_DIGITS_16(0x60), OVPACK_DIGITS_16(0x70),
    OVPACK_DIGITS_16(0x80), OVPACK_DIGITS_16(0x90), OVPACK_DIGITS_16(0xA0), OVPACK_DIGITS_16(0xB0),
    OVPACK_DIGITS_16(0xC0), OVPACK_DIGITS_16(0xD0), OVPACK_DIGITS_16(0xE0), OVPACK_DIGITS_16(0xF0),
#undef OVPACK_DIGITS_16
#undef OVPACK_DIGIT
};

// "0A1F" with count 2 gives 0x0A, 0x1F and adds 41. On false, out and *sum have already been
// changed.
bool decode_hex_sum(const char* text, size_t count, unsigned char* out, unsigned* sum) {
  return kKernels.decode_sum(text, count, out, sum);
}

// Records of 16 bytes at 0x0100 and 0x0110 come back as one frame of 32.
size_t intel_hex_frames(const char** at, const char* limit, record_frame* frames, size_t max,
                        uint64_t* lines) {
  return kKernels.intel_hex_frames(at, limit, frames, max, lines);
}

size_t srecord_frames(const char** at, const char* limit, record_frame* frames, size_t max, uint64_t* lines) {
  return kKernels.srecord_frames(at, limit, frames, max, lines);
}

// Neither digits nor checksums are checked again here. When no record is taken, run->last_line
// keeps its old value.
void intel_hex_data(const char** at, const char* limit, data_run* run) {
  kKernels.intel_hex_data(at, limit, run);
}

void srecord_data(const char** at, const char* limit, data_run* run) {
  kKernels.srecord_data(at, limit, run);
}

}  // namespace ovpack
