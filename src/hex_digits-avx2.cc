// Built with -mavx2. It includes nothing that defines functions shared with
// the rest of the program, so no AVX2 code can be linked in for them.
#include "hex_digits_avx2.h"
#include "hex_kernels.h"

bool decode_hex_sum_avx2(const char* text, size_t count, unsigned char* out, unsigned* sum) {
  return hex_kernels<32>::decode_sum(text, count, out, sum);
}

bool printable_avx2(const char* text, size_t size) {
  return hex_kernels<32>::printable(text, size);
}
