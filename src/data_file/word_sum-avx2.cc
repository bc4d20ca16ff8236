// checksum16's loop 32 bytes a register wide; data_file.cc calls it only
// where the processor has AVX2.
#include "data_file/word_sum.h"

namespace ovpack {

uint16_t checksum16_avx2(uint16_t initial, const unsigned char* bytes, size_t count) {
  return sum_words<64>(initial, bytes, count);
}

}  // namespace ovpack
