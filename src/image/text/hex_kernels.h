// The hex digit loops, written once for any vector width: hex_digits.cc
// instantiates them 16 bytes wide (SSE2 on x86-64, NEON on ARM), and
// hex_digits-avx2.cc 32 bytes wide for the processors that have AVX2.
// Everything here has internal linkage, so that no copy built for AVX2 can
// stand in for the portable one.
#ifndef OVPACK_IMAGE_TEXT_HEX_KERNELS_H_
#define OVPACK_IMAGE_TEXT_HEX_KERNELS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/text/hex_digits.h"
#include "image/text/vector_lanes.h"

namespace ovpack {

namespace {

template <size_t W>
struct hex_kernels {
  typedef unsigned char u8 __attribute__((vector_size(W)));
  typedef signed char s8 __attribute__((vector_size(W)));
  typedef typename narrowing<W>::wide u16;

  static u8 load(const char* text) {
    u8 c;
    memcpy(&c, text, sizeof c);
    return c;
  }

  static s8 as_signed(u8 v) { return reinterpret_cast<s8>(v); }
  static u8 as_unsigned(s8 v) { return reinterpret_cast<u8>(v); }

  // The first n lanes: W bytes of 32 ones and 32 zeros, from 32 - n on.
  static u8 first_lanes(size_t n) {
    static_assert(W <= 32, "the table holds 32 ones");
    static const unsigned char table[64] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    };
    u8 mask;
    memcpy(&mask, table + 32 - n, sizeof mask);
    return mask;
  }

  // '0'..'9' are 0x30..0x39, 'A'..'F' and 'a'..'f' end in 1..6: the low
  // nibble, plus 9 for a letter.
  static u8 nibbles(u8 c) {
    const hex_constants<W>& k = kConstants<W>;
    return (c & k.low_nibble) + (as_unsigned(as_signed(c) > as_signed(k.letter_bit)) & k.nine);
  }

  // Lanes that hold a hex digit: all ones. Compares of signed bytes only,
  // so each range is moved to start at -128.
  static u8 hex_lanes(u8 c) {
    const hex_constants<W>& k = kConstants<W>;
    s8 digit = as_signed(c + k.digit_bias);
    s8 letter = as_signed((c | k.case_bit) + k.letter_bias);
    return as_unsigned((digit < as_signed(k.digit_limit)) | (letter < as_signed(k.letter_limit)));
  }

  static void store_pairs(u8 v, unsigned char* out) { lane_steps<W>::store_pairs(v, out); }
  static bool all_ones(u8 v) { return lane_steps<W>::all_ones(v); }

  [[gnu::always_inline]] static bool decode_sum(const char* text, size_t count, unsigned char* out,
                                                unsigned* sum) {
    size_t digits = 2 * count;
    u8 ok = ~u8{};
    u8 nibble_sums = {};
    size_t i = 0;
    for (; i + W <= digits; i += W) {
      u8 c = load(text + i);
      ok &= hex_lanes(c);
      u8 v = nibbles(c);
      nibble_sums += v;
      store_pairs(v, out + i / 2);
    }
    if (i < digits) {
      u8 mask = first_lanes(digits - i);
      u8 c = load(text + i);
      ok &= hex_lanes(c) | ~mask;
      u8 v = nibbles(c) & mask;
      nibble_sums += v;
      store_pairs(v, out + i / 2);
    }
    *sum += lane_steps<W>::pair_sum(nibble_sums);
    return all_ones(ok);
  }

  // The records of most files are short: at most 64 digits after the
  // mark, 16 or 32 data bytes. They are read as a fixed number of vectors,
  // the lanes past their digits masked off, with no loop to count.
  static constexpr size_t kShortDigits = 64;

  // Lane j of vector i: whether digit i * W + j is one of the first
  // digits (1 to 64), read from 64 ones and 64 zeros without a branch.
  [[gnu::always_inline]] static u8 short_lanes(size_t digits, size_t i) {
    static const unsigned char table[128] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    };
    u8 mask;
    memcpy(&mask, table + kShortDigits - digits + i, sizeof mask);
    return mask;
  }

  // Checks the first digits (at most 64) of text, decodes the first W of
  // them into out[0..W/2) (zeros past the digits) and adds all the bytes to
  // *sum; false when one is not a digit. What the first pass needs of a
  // record: its head, its digits and its checksum.
  [[gnu::always_inline]] static bool check_short(const char* text, size_t digits, unsigned char* out,
                                                 unsigned* sum) {
    u8 ok = ~u8{};
    u8 nibble_sums = {};
#pragma GCC unroll 4
    for (size_t i = 0; i < kShortDigits; i += W) {
      u8 mask = short_lanes(digits, i);
      u8 c = load(text + i);
      ok &= hex_lanes(c) | ~mask;
      u8 v = nibbles(c) & mask;
      nibble_sums += v;
      if (i == 0)
        store_pairs(v, out);
    }
    *sum += lane_steps<W>::pair_sum(nibble_sums);
    return all_ones(ok);
  }

  [[gnu::always_inline]] static int pair(const char* text) {
    int high = kHexDigitValues[static_cast<unsigned char>(text[0])];
    int low = kHexDigitValues[static_cast<unsigned char>(text[1])];
    return (high | low) < 0 ? -1 : high << 4 | low;
  }

  // Decodes the digits of text into out, no questions asked.
  [[gnu::always_inline]] static void decode_digits(const char* text, size_t count, unsigned char* out) {
    for (size_t i = 0; i < 2 * count; i += W)
      store_pairs(nibbles(load(text + i)), out + i / 2);
  }
};

}  // namespace

}  // namespace ovpack

#endif  // OVPACK_IMAGE_TEXT_HEX_KERNELS_H_
