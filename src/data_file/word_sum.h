// The loop of checksum16, written once and built twice: for the baseline
// processor in data_file.cc and for AVX2 in word_sum-avx2.cc. Internal to
// each file that includes it, so the two builds never merge at link time.
#ifndef OVPACK_DATA_FILE_WORD_SUM_H_
#define OVPACK_DATA_FILE_WORD_SUM_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ovpack {
namespace {

// The little-endian word at p, as one load on a little-endian host.
inline uint16_t load_le16(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t word;
    memcpy(&word, p, sizeof word);
    return word;
  } else {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
}

// Wrapping 16-bit adds give the sum modulo 65536 directly, and a word that
// is one plain load lets the compiler add a vector of words at a time;
// widening bytes into 32-bit lanes costs several times that. The words go
// to kLanes independent lanes, four vector registers of them, summed at the
// end: the adds of one step wait for no other, so the loop runs at the
// speed of its loads, not of one chain of adds.
template <size_t kLanes>
uint16_t sum_words(uint16_t initial, const unsigned char* bytes, size_t count) {
  uint16_t lanes[kLanes] = {};
  size_t even = count & ~size_t{1};
  size_t i = 0;
  for (; even - i >= 2 * kLanes; i += 2 * kLanes)
    for (size_t j = 0; j < kLanes; ++j)
      lanes[j] = static_cast<uint16_t>(lanes[j] + load_le16(bytes + i + 2 * j));
  uint16_t sum = initial;
  for (uint16_t lane : lanes)
    sum = static_cast<uint16_t>(sum + lane);
  for (; i < even; i += 2)
    sum = static_cast<uint16_t>(sum + load_le16(bytes + i));
  // Testing the count's low bit, rather than where the loop stopped, lets a
  // caller with an even constant count drop the odd tail altogether.
  if (count & 1)
    sum = static_cast<uint16_t>(sum + load_le16(bytes + even));
  return sum;
}

}  // namespace
}  // namespace ovpack

#endif  // OVPACK_DATA_FILE_WORD_SUM_H_
