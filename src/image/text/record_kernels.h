// The record loops of the text readers' fast path, a vector of characters
// at a time, over the hex digit loops of the same width: the first pass
// finds the frames of a run of plain data records, the second decodes
// their data. Internal linkage, as for the loops below them.
#ifndef OVPACK_IMAGE_TEXT_RECORD_KERNELS_H_
#define OVPACK_IMAGE_TEXT_RECORD_KERNELS_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/text/hex_kernels.h"
#include "image/text/record_runs.h"

namespace ovpack {

namespace {

template <size_t W>
struct record_kernels : hex_kernels<W> {
  // Two characters as one 16-bit load of them gives.
  static constexpr uint16_t chars(char first, char second) {
    return std::endian::native == std::endian::little
               ? static_cast<uint16_t>(static_cast<unsigned char>(second) << 8 |
                                       static_cast<unsigned char>(first))
               : static_cast<uint16_t>(static_cast<unsigned char>(first) << 8 |
                                       static_cast<unsigned char>(second));
  }
  static constexpr uint16_t kType00 = chars('0', '0');

  using hex_kernels<W>::kShortDigits;
  using hex_kernels<W>::check_short;
  using hex_kernels<W>::decode_digits;
  using hex_kernels<W>::decode_sum;
  using hex_kernels<W>::pair;

  // Past the line end at p, which is '\n' or '\r' (then maybe '\n').
  static const char* next_line(const char* p) {
    if (*p++ == '\r' && *p == '\n')
      ++p;
    return p;
  }

  static bool line_end(char c) { return c == '\n' || c == '\r'; }

  // The value of the count digits at text, looked up only when they differ
  // from the last record's: the records of a file are mostly of one
  // length, and two characters compared cost less than two looked up. The
  // cache starts as a count that is right for its digits, "01".
  struct count_cache {
    uint16_t digits;
    int value;
  };
  static constexpr count_cache kNoCount = {chars('0', '1'), 1};
  [[gnu::always_inline]] static int cached_count(const char* text, count_cache* cache) {
    uint16_t digits;
    memcpy(&digits, text, sizeof digits);
    if (digits != cache->digits) {
      cache->value = pair(text);
      cache->digits = digits;
    }
    return cache->value;
  }

  // Adds a record to the frames: to the last one where it continues at
  // *end, the address after that frame's bytes; false when it needs a frame
  // past max. *end starts as kNoEnd, which no record continues.
  static constexpr uint64_t kNoEnd = ~uint64_t{0};
  [[gnu::always_inline]] static bool join(record_frame* frames, size_t max, size_t* n, uint64_t* end,
                                          uint64_t address, uint32_t count, uint32_t offset, uint32_t line) {
    if (address == *end) {
      frames[*n - 1].count += count;
      *end += count;
      return true;
    }
    if (*n == max)
      return false;
    frames[(*n)++] = {address, count, offset, line};
    *end = address + count;
    return true;
  }

  // The first pass checks everything: frame, digits and checksum, so the
  // second pass only decodes (a file changed in between is caught by its
  // identity). Records at consecutive addresses share a frame.
  static size_t intel_hex_frames(const char** at, const char* limit, record_frame* frames, size_t max,
                                 uint64_t* lines) {
    const char* start = *at;
    const char* p = start;
    size_t n = 0;
    uint32_t line = 0;
    unsigned char record[48];
    uint64_t end = kNoEnd;
    count_cache counts = kNoCount;
    while (p < limit && p[0] == ':') {
      int count = cached_count(p + 1, &counts);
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
      // Past the end of its 64 KiB: past a segment's end, maybe past 4 GiB.
      if (address + static_cast<unsigned>(count) > 0x10000 ||
          !join(frames, max, &n, &end, address, static_cast<uint32_t>(count),
                static_cast<uint32_t>(p - start), line))
        break;
      p = next_line(p + length);
      ++line;
    }
    *at = p;
    *lines = line;
    return n;
  }

  static void intel_hex_data(const char** at, const char* limit, data_run* run) {
    const char* p = *at;
    uint32_t line = 0;
    // In locals: the stores through out could otherwise be run itself.
    unsigned char* out = run->out;
    size_t size = run->size;
    size_t room = run->room;
    size_t produced = run->produced;
    count_cache counts = kNoCount;
    while (p < limit && p[0] == ':' && size - produced >= room) {
      int count = cached_count(p + 1, &counts);
      uint16_t type;
      memcpy(&type, p + 7, sizeof type);
      if (count <= 0 || type != kType00)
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
    uint64_t end = kNoEnd;
    count_cache counts = kNoCount;
    while (p < limit && (width = data_width(p)) != 0) {
      int count = cached_count(p + 2, &counts);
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
      if (at_address + data > (uint64_t{1} << 32) ||
          !join(frames, max, &n, &end, at_address, static_cast<uint32_t>(data),
                static_cast<uint32_t>(p - start), line))
        break;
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
    count_cache counts = kNoCount;
    while (p < limit && (width = data_width(p)) != 0 && size - produced >= room) {
      int count = cached_count(p + 2, &counts);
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

#endif  // OVPACK_IMAGE_TEXT_RECORD_KERNELS_H_
