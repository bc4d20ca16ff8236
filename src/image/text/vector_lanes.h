// The vector steps under the hex digit loops, for any vector width with
// the compilers' vector extensions, and AVX2's forms of the steps it does
// in fewer instructions. Everything here has internal linkage, so that no
// copy built for AVX2 can stand in for the portable one.
#ifndef OVPACK_IMAGE_TEXT_VECTOR_LANES_H_
#define OVPACK_IMAGE_TEXT_VECTOR_LANES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __AVX2__
#include <immintrin.h>
#endif

namespace ovpack {

namespace {

// Keeping the low byte of each 16-bit lane, for each width: a conversion
// the compilers take only between vector types that are not dependent.
template <size_t W>
struct narrowing;

template <>
struct narrowing<16> {
  typedef unsigned short wide __attribute__((vector_size(16)));
  typedef unsigned char narrow __attribute__((vector_size(8)));
  static void store(wide w, unsigned char* out) {
    narrow bytes = __builtin_convertvector(w, narrow);
    memcpy(out, &bytes, sizeof bytes);
  }
};

template <>
struct narrowing<32> {
  typedef unsigned short wide __attribute__((vector_size(32)));
  typedef unsigned char narrow __attribute__((vector_size(16)));
  static void store(wide w, unsigned char* out) {
    narrow bytes = __builtin_convertvector(w, narrow);
    memcpy(out, &bytes, sizeof bytes);
  }
};

// The constants of the loops, as variables: a short record goes through
// the loop once or twice, and a constant materialised in a register costs
// more instructions there than an operand read from memory.
template <size_t W>
struct hex_constants {
  typedef unsigned char u8 __attribute__((vector_size(W)));
  typedef typename narrowing<W>::wide u16;
  u8 low_nibble, letter_bit, nine, digit_bias, letter_bias, digit_limit, letter_limit, case_bit;
  u16 byte_mask, high_nibble;
  // 16 and 1 in turn: a pair of nibbles times these, added, is their byte.
  u8 pair_weights;

  static hex_constants make() {
    auto bytes = [](int v) { return u8{} + static_cast<unsigned char>(v); };
    auto words = [](int v) { return u16{} + static_cast<unsigned short>(v); };
    unsigned char turns[W];
    for (size_t i = 0; i < W; ++i)
      turns[i] = i % 2 == 0 ? 16 : 1;
    u8 weights;
    memcpy(&weights, turns, sizeof weights);
    return {bytes(0x0F),       bytes('9'),       bytes(9),        bytes(0x80 - '0'),
            bytes(0x80 - 'a'), bytes(-128 + 10), bytes(-128 + 6), bytes(0x20),
            words(0xFF),       words(0xF0),      weights};
  }
};

template <size_t W>
hex_constants<W> kConstants = hex_constants<W>::make();

// The steps of the loops that an instruction set may do in fewer
// instructions: the portable forms, for any width, and AVX2's below.
template <size_t W>
struct lane_steps {
  typedef unsigned char u8 __attribute__((vector_size(W)));
  typedef typename narrowing<W>::wide u16;

  // W/2 bytes from W nibbles, the first of each pair the high one.
  static void store_pairs(u8 v, unsigned char* out) {
    u16 w = reinterpret_cast<u16>(v);
    const hex_constants<W>& k = kConstants<W>;
    narrowing<W>::store(((w << 4) & k.high_nibble) | (w >> 8), out);
  }

  // The bytes that lanewise sums of nibbles make, each pair's taken modulo
  // 256, added up. Only the total modulo 256 is right: a lane's sum wraps
  // on long records, which changes neither its low nibbles' sum modulo 256
  // nor 16 times its high ones'.
  static unsigned pair_sum(u8 nibble_sums) {
    // A byte is 16 times its first digit plus its second: in 16-bit lanes,
    // 16 times the low half plus the high half, kept modulo 256 so that the
    // lanes cannot carry into each other when added.
    u16 w = reinterpret_cast<u16>(nibble_sums);
    u16 lanes = (((w & 0xFF) << 4) + (w >> 8)) & kConstants<W>.byte_mask;
    uint64_t words[W / 8];
    memcpy(words, &lanes, sizeof words);
    uint64_t total = 0;
    for (uint64_t word : words)
      total += word;
    total += total >> 32;
    total += total >> 16;
    return static_cast<unsigned>(total & 0xFFFF);
  }

  // Of a vector whose bytes are all ones or all zeros.
  static bool all_ones(u8 v) {
    uint64_t words[W / 8];
    memcpy(words, &v, sizeof words);
    uint64_t all = ~uint64_t{0};
    for (uint64_t word : words)
      all &= word;
    return all == ~uint64_t{0};
  }
};

#ifdef __AVX2__
// pmaddubsw weighs and adds each pair of nibbles in one instruction, and
// psadbw adds eight bytes at a time, exactly: with them a record's store
// and checksum take a third of the portable forms' instructions.
template <>
struct lane_steps<32> {
  typedef unsigned char u8 __attribute__((vector_size(32)));

  // 16-bit lanes of 16 times the even byte plus the odd one: at most
  // 16 * 255 + 255, so never saturated.
  static __m256i pairs(u8 v) {
    return _mm256_maddubs_epi16(reinterpret_cast<__m256i>(v),
                                reinterpret_cast<__m256i>(kConstants<32>.pair_weights));
  }

  static void store_pairs(u8 v, unsigned char* out) {
    __m256i w = pairs(v);
    __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  }

  static unsigned pair_sum(u8 nibble_sums) {
    __m256i low_bytes =
        _mm256_and_si256(pairs(nibble_sums), reinterpret_cast<__m256i>(kConstants<32>.byte_mask));
    __m256i quarters = _mm256_sad_epu8(low_bytes, _mm256_setzero_si256());
    __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(quarters), _mm256_extracti128_si256(quarters, 1));
    return static_cast<unsigned>(
        _mm_cvtsi128_si32(_mm_add_epi64(halves, _mm_unpackhi_epi64(halves, halves))));
  }

  static bool all_ones(u8 v) { return _mm256_movemask_epi8(reinterpret_cast<__m256i>(v)) == -1; }
};
#endif

}  // namespace

}  // namespace ovpack

#endif  // OVPACK_IMAGE_TEXT_VECTOR_LANES_H_
