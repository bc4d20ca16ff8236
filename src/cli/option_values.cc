#include "cli/option_values.h"

#include <algorithm>
#include <cstring>

namespace ovpack {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skip_space(const char* p) {
  while (is_space(*p))
    ++p;
  return p;
}

// Value of c as a digit in base, or -1.
int digit_value(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  return value < base ? value : -1;
}

}  // namespace

number_reading read_small_number(const char* text) {
  const char* p = skip_space(text);
  bool negative = *p == '-';
  if (*p == '-' || *p == '+')
    ++p;
  // Wrapping arithmetic keeps the low 8 bits exact for any length.
  uint32_t value = 0;
  bool large = false;
  const char* first = p;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<uint32_t>(*p - '0');
    // Kept once set, because value may wrap back below 256 on a longer number. "300" stores 44 and
    // is reported as overflow.
    large = large || value > 255;
  }
  uint32_t low = (negative ? 0u - value : value) & 0xFF;
  return {low, p != first, large || (negative && value != 0), p};
}

wide_number_reading read_number_up_to(const char* text, uint64_t limit) {
  const char* p = skip_space(text);
  bool negative = *p == '-';
  if (*p == '-' || *p == '+')
    ++p;
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  // A minus sign negates modulo 2^32, so only a 32-bit value takes one.
  const uint64_t most = negative ? std::min<uint64_t>(limit, 0xFFFFFFFF) : limit;
  uint64_t value = 0;
  bool overflow = false;
  const char* first = p;
  for (int d; (d = digit_value(*p, base)) >= 0; ++p) {
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (value > most) {
      overflow = true;
      value = most;
    }
  }
  if (overflow)
    return {limit, true, true, p};
  uint64_t result = negative ? ((uint64_t{1} << 32) - value) & 0xFFFFFFFF : value;
  return {result, p != first, false, p};
}

number_reading read_number(const char* text) {
  wide_number_reading n = read_number_up_to(text, 0xFFFFFFFF);
  return {static_cast<uint32_t>(n.value), n.digits, n.overflow, n.rest};
}

uint8_t small_number(const char* text) {
  return static_cast<uint8_t>(read_small_number(text).value);
}

uint32_t number(const char* text) {
  return read_number(text).value;
}

void copy_text(void* field, size_t width, const char* text) {
  size_t length = strnlen(text, width);
  memcpy(field, text, length);
  // Clearing the remainder removes the tail of a longer text stored earlier.
  memset(static_cast<char*>(field) + length, 0, width - length);
}

}  // namespace ovpack
