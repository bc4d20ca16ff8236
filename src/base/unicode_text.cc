#include "base/unicode_text.h"

namespace ovpack {

namespace {

bool starts_with(const unsigned char* start, size_t size, const char* mark, size_t length) {
  if (size < length)
    return false;
  for (size_t i = 0; i < length; ++i) {
    if (start[i] != static_cast<unsigned char>(mark[i]))
      return false;
  }
  return true;
}

// True when every byte at offsets of the given parity among the whole pairs
// is NUL and some byte is not.
bool nul_every_other(const unsigned char* start, size_t size, size_t parity) {
  size_t pairs = size / 2;
  if (pairs == 0)
    return false;
  bool other_byte = false;
  for (size_t i = 0; i < pairs * 2; ++i) {
    if (i % 2 == parity) {
      if (start[i] != 0)
        return false;
    } else if (start[i] != 0) {
      other_byte = true;
    }
  }
  return other_byte;
}

}  // namespace

text_encoding detect_encoding(const unsigned char* start, size_t size) {
  if (starts_with(start, size, "\xEF\xBB\xBF", 3))
    return text_encoding::utf8;
  if (starts_with(start, size, "\xFF\xFE", 2))
    return text_encoding::utf16le;
  if (starts_with(start, size, "\xFE\xFF", 2))
    return text_encoding::utf16be;
  if (nul_every_other(start, size, 1) || nul_every_other(start, size, 0))
    return text_encoding::unmarked_utf16;
  return text_encoding::bytes;
}

bool unmarked_utf16_big_endian(const unsigned char* start, size_t size) {
  return nul_every_other(start, size, 0);
}

size_t mark_length(text_encoding encoding) {
  switch (encoding) {
    case text_encoding::utf8:
      return 3;
    case text_encoding::utf16le:
    case text_encoding::utf16be:
      return 2;
    default:
      return 0;
  }
}

size_t put_utf8(char32_t c, unsigned char out[4]) {
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | c >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | c >> 12);
    out[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | c >> 18);
  out[1] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace ovpack
