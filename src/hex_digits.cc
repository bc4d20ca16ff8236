#include "hex_digits.h"

#include "hex_kernels.h"

#ifdef OVPACK_HAVE_AVX2
#include "hex_digits_avx2.h"
#endif

namespace {

struct kernels {
  bool (*decode_sum)(const char*, size_t, unsigned char*, unsigned*);
  bool (*printable)(const char*, size_t);
};

// Chosen once, before main: the 32-byte loops take half the instructions
// where the processor has them.
kernels pick() {
#ifdef OVPACK_HAVE_AVX2
  if (__builtin_cpu_supports("avx2"))
    return {decode_hex_sum_avx2, printable_avx2};
#endif
  return {hex_kernels<16>::decode_sum, hex_kernels<16>::printable};
}

const kernels kKernels = pick();

}  // namespace

bool decode_hex_sum(const char* text, size_t count, unsigned char* out, unsigned* sum) {
  return kKernels.decode_sum(text, count, out, sum);
}

bool printable(const char* text, size_t size) {
  return kKernels.printable(text, size);
}
