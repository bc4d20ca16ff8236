// The vector loops under the hex digit decoders, written once for any
// vector width with the compilers' vector extensions: hex_digits.cc
// instantiates them 16 bytes wide (SSE2 on x86-64, NEON on ARM), and
// hex_digits-avx2.cc 32 bytes wide for the processors that have AVX2.
// Everything here has internal linkage, so that no copy built for AVX2 can
// stand in for the portable one.
#ifndef OVPACK_HEX_KERNELS_H_
#define OVPACK_HEX_KERNELS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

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
  u8 low_nibble, letter_bit, nine, digit_bias, letter_bias, digit_limit, letter_limit, space, case_bit;
  u16 byte_mask, high_nibble;

  static hex_constants make() {
    auto bytes = [](int v) { return u8{} + static_cast<unsigned char>(v); };
    auto words = [](int v) { return u16{} + static_cast<unsigned short>(v); };
    return {bytes(0x0F),     bytes('9'), bytes(9),    bytes(0x80 - '0'), bytes(0x80 - 'a'), bytes(-128 + 10),
            bytes(-128 + 6), bytes(' '), bytes(0x20), words(0xFF),       words(0xF0)};
  }
};

template <size_t W>
hex_constants<W> kConstants = hex_constants<W>::make();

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

  // W/2 bytes from W nibbles, the first of each pair the high one.
  static void store_pairs(u8 v, unsigned char* out) {
    u16 w = reinterpret_cast<u16>(v);
    const hex_constants<W>& k = kConstants<W>;
    narrowing<W>::store(((w << 4) & k.high_nibble) | (w >> 8), out);
  }

  static bool all_ones(u8 v) {
    uint64_t words[W / 8];
    memcpy(words, &v, sizeof words);
    uint64_t all = ~uint64_t{0};
    for (uint64_t word : words)
      all &= word;
    return all == ~uint64_t{0};
  }

  static bool decode_sum(const char* text, size_t count, unsigned char* out, unsigned* sum) {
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
    *sum += static_cast<unsigned>(total & 0xFFFF);
    return all_ones(ok);
  }

  static bool printable(const char* text, size_t size) {
    s8 seen = ~s8{};
    size_t i = 0;
    for (; i + W <= size; i += W)
      seen &= as_signed(load(text + i)) > as_signed(kConstants<W>.space);
    if (i < size)
      seen &=
          (as_signed(load(text + i)) > as_signed(kConstants<W>.space)) | as_signed(~first_lanes(size - i));
    return all_ones(as_unsigned(seen));
  }
};

}  // namespace

#endif  // OVPACK_HEX_KERNELS_H_
