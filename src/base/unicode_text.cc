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

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence a byte starts, and the range its second
// byte must lie in for the sequence to be neither overlong nor a surrogate
// nor beyond U+10FFFF; 0 for a byte that starts none.
size_t utf8_length(unsigned char lead, unsigned char* low, unsigned char* high) {
  *low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  *high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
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

utf8_cut utf8_character_at_cut(const char* text, size_t cut) {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  if (cut == 0 || !is_continuation(t[cut]))
    return {};
  size_t start = cut - 1;
  while (start > 0 && cut - start < 4 && is_continuation(t[start]))
    --start;
  unsigned char low, high;
  size_t length = utf8_length(t[start], &low, &high);
  if (start + length <= cut || t[start + 1] < low || t[start + 1] > high)
    return {};
  // The text ends at its NUL, which is no continuation byte.
  for (size_t i = 2; i < length; ++i) {
    if (!is_continuation(t[start + i]))
      return {};
  }
  return {start, length};
}

}  // namespace ovpack
