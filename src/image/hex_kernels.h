// The vector loops under the hex digit decoders, written once for any
// vector width with the compilers' vector extensions: hex_digits.cc
// instantiates them 16 bytes wide (SSE2 on x86-64, NEON on ARM), and
// hex_digits-avx2.cc 32 bytes wide for the processors that have AVX2.
// Everything here has internal linkage, so that no copy built for AVX2 can
// stand in for the portable one.
#ifndef OVPACK_IMAGE_HEX_KERNELS_H_
#define OVPACK_IMAGE_HEX_KERNELS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __AVX2__
#include <immintrin.h>
#endif

#include "image/record_runs.h"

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
  u8 low_nibble, letter_bit, nine, digit_bias, letter_bias, digit_limit, letter_limit, space, case_bit;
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
    return {bytes(0x0F),     bytes('9'), bytes(9),    bytes(0x80 - '0'), bytes(0x80 - 'a'), bytes(-128 + 10),
            bytes(-128 + 6), bytes(' '), bytes(0x20), words(0xFF),       words(0xF0),       weights};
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

  // The bytes that lanewise sums of nibbles (each under 256) make, each
  // pair's taken modulo 256, added up.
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

  [[gnu::always_inline]] static bool printable(const char* text, size_t size) {
    s8 seen = ~s8{};
    size_t i = 0;
    for (; i + W <= size; i += W)
      seen &= as_signed(load(text + i)) > as_signed(kConstants<W>.space);
    if (i < size)
      seen &=
          (as_signed(load(text + i)) > as_signed(kConstants<W>.space)) | as_signed(~first_lanes(size - i));
    return all_ones(as_unsigned(seen));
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

  // Past the line end at p, which is '\n' or '\r' (then maybe '\n').
  static const char* next_line(const char* p) {
    if (*p++ == '\r' && *p == '\n')
      ++p;
    return p;
  }

  static bool line_end(char c) {
    return c == '\n' || c == '\r';
  }

  // The first pass checks everything: frame, digits and checksum, so the
  // second pass only decodes (a file changed in between is caught by its
  // identity).
  static size_t intel_hex_frames(const char** at, const char* limit, record_frame* frames, size_t max,
                                 uint64_t* lines) {
    const char* start = *at;
    const char* p = start;
    size_t n = 0;
    uint32_t line = 0;
    unsigned char record[48];
    while (n < max && p < limit && p[0] == ':') {
      int count = pair(p + 1);
      if (count <= 0)
        break;
      size_t length = 11 + 2 * static_cast<size_t>(count);
      if (!line_end(p[length]))
        break;
      unsigned address;
      if (length - 1 <= kShortDigits) {
        unsigned sum = 0;
        if (!check_short(p + 1, length - 1, record, &sum) || record[3] != 0 || (sum & 0xFF) != 0)
          break;
        address = static_cast<unsigned>(record[1] << 8 | record[2]);
      } else {
        int high = pair(p + 3);
        int low = pair(p + 5);
        int type = pair(p + 7);
        int checksum = pair(p + length - 2);
        unsigned sum = static_cast<unsigned>(count + high + low + checksum);
        unsigned char data[256 + 32];
        if ((high | low | type | checksum) < 0 || type != 0 ||
            !decode_sum(p + 9, static_cast<size_t>(count), data, &sum) || (sum & 0xFF) != 0)
          break;
        address = static_cast<unsigned>(high << 8 | low);
      }
      frames[n++] = {address, static_cast<uint32_t>(count), static_cast<uint32_t>(p - start), line};
      p = next_line(p + length);
      ++line;
    }
    *at = p;
    *lines = line;
    return n;
  }

  // Decodes the digits of text into out, no questions asked.
  [[gnu::always_inline]] static void decode_digits(const char* text, size_t count, unsigned char* out) {
    for (size_t i = 0; i < 2 * count; i += W)
      store_pairs(nibbles(load(text + i)), out + i / 2);
  }

  static void intel_hex_data(const char** at, const char* limit, data_run* run) {
    const char* p = *at;
    uint32_t line = 0;
    // In locals: the stores through out could otherwise be run itself.
    unsigned char* out = run->out;
    size_t size = run->size;
    size_t room = run->room;
    size_t produced = run->produced;
    while (p < limit && p[0] == ':' && size - produced >= room) {
      int count = pair(p + 1);
      if (count <= 0 || p[7] != '0' || p[8] != '0')
        break;
      size_t length = 11 + 2 * static_cast<size_t>(count);
      if (!line_end(p[length]))
        break;
      decode_digits(p + 9, static_cast<size_t>(count), out + produced);
      produced += static_cast<size_t>(count);
      p = next_line(p + length);
      ++line;
    }
    *at = p;
    run->produced = produced;
    if (line != 0)
      run->last_line = line - 1;
    run->lines = line;
  }

  // S1, S2, S3: the width of the address, or 0 for any other type.
  static unsigned data_width(const char* p) {
    return p[0] == 'S' && p[1] >= '1' && p[1] <= '3' ? static_cast<unsigned>(p[1] - '0') + 1 : 0;
  }

  // The address of width bytes at text, or -1; adds its bytes to *sum.
  static int64_t address(const char* text, unsigned width, unsigned* sum) {
    int64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
      int byte = pair(text + 2 * i);
      if (byte < 0)
        return -1;
      value = value << 8 | byte;
      *sum += static_cast<unsigned>(byte);
    }
    return value;
  }

  static size_t srecord_frames(const char** at, const char* limit, record_frame* frames, size_t max,
                               uint64_t* lines) {
    const char* start = *at;
    const char* p = start;
    size_t n = 0;
    uint32_t line = 0;
    unsigned width;
    unsigned char record[48];
    while (n < max && p < limit && (width = data_width(p)) != 0) {
      int count = pair(p + 2);
      if (count <= static_cast<int>(width) + 1)
        break;
      size_t length = 4 + 2 * static_cast<size_t>(count);
      size_t data = static_cast<size_t>(count) - width - 1;
      if (!line_end(p[length]))
        break;
      uint64_t at_address = 0;
      if (length - 2 <= kShortDigits) {
        unsigned sum = 0;
        if (!check_short(p + 2, length - 2, record, &sum) || (sum & 0xFF) != 0xFF)
          break;
        // Big-endian, 2 to 4 bytes.
        uint32_t word;
        memcpy(&word, record + 1, sizeof word);
        at_address = __builtin_bswap32(word) >> (8 * (4 - width));
      } else {
        int checksum = pair(p + length - 2);
        unsigned sum = static_cast<unsigned>(count + checksum);
        int64_t value = address(p + 4, width, &sum);
        unsigned char bytes[256 + 32];
        if (checksum < 0 || value < 0 || !decode_sum(p + 4 + 2 * width, data, bytes, &sum) ||
            (sum & 0xFF) != 0xFF)
          break;
        at_address = static_cast<uint64_t>(value);
      }
      frames[n++] = {at_address, static_cast<uint32_t>(data), static_cast<uint32_t>(p - start), line};
      p = next_line(p + length);
      ++line;
    }
    *at = p;
    *lines = line;
    return n;
  }

  static void srecord_data(const char** at, const char* limit, data_run* run) {
    const char* p = *at;
    uint32_t line = 0;
    unsigned width;
    unsigned char* out = run->out;
    size_t size = run->size;
    size_t room = run->room;
    size_t produced = run->produced;
    while (p < limit && (width = data_width(p)) != 0 && size - produced >= room) {
      int count = pair(p + 2);
      if (count <= static_cast<int>(width) + 1)
        break;
      size_t length = 4 + 2 * static_cast<size_t>(count);
      size_t data = static_cast<size_t>(count) - width - 1;
      if (!line_end(p[length]))
        break;
      decode_digits(p + 4 + 2 * width, data, out + produced);
      produced += data;
      p = next_line(p + length);
      ++line;
    }
    *at = p;
    run->produced = produced;
    if (line != 0)
      run->last_line = line - 1;
    run->lines = line;
  }
};

}  // namespace

}  // namespace ovpack

#endif  // OVPACK_IMAGE_HEX_KERNELS_H_
