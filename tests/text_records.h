// The records of both text image formats, written here from their
// definitions for the tests of the readers and the end-to-end tests alike,
// and their text as UTF-16.
#ifndef OVPACK_TESTS_TEXT_RECORDS_H_
#define OVPACK_TESTS_TEXT_RECORDS_H_

#include <cstdint>
#include <cstdio>
#include <string>

// Upper-case hex digits, two a byte, as both formats write them.
inline std::string record_digits(const std::string& bytes) {
  std::string text;
  char digits[3];
  for (char c : bytes) {
    snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
    text += digits;
  }
  return text;
}

// Records of both text formats, their checksums computed unless one is
// given; the tests of each format say `using ihex::record;` or
// `using srec::record;`.
// The text as UTF-16 code units without a byte-order mark, each character
// one unit: how Windows tools save "Unicode" text.
inline std::string utf16(const std::string& text, bool big_endian) {
  std::string out;
  for (char c : text) {
    out += big_endian ? '\0' : c;
    out += big_endian ? c : '\0';
  }
  return out;
}

namespace ihex {

inline std::string record(unsigned type, unsigned address, const std::string& data, int checksum = -1) {
  std::string bytes;
  bytes += static_cast<char>(data.size());
  bytes += static_cast<char>(address >> 8);
  bytes += static_cast<char>(address);
  bytes += static_cast<char>(type);
  bytes += data;
  unsigned sum = 0;
  for (char c : bytes)
    sum += static_cast<unsigned char>(c);
  bytes += static_cast<char>(checksum >= 0 ? checksum : (0x100 - (sum & 0xFF)) & 0xFF);
  return ":" + record_digits(bytes);
}

}  // namespace ihex

namespace srec {

// Of type S<type> with an address of width bytes.
inline std::string record(unsigned type, unsigned width, uint64_t address, const std::string& data,
                          int checksum = -1) {
  std::string bytes;
  bytes += static_cast<char>(width + data.size() + 1);
  for (unsigned i = width; i-- > 0;)
    bytes += static_cast<char>(address >> (8 * i));
  bytes += data;
  unsigned sum = 0;
  for (char c : bytes)
    sum += static_cast<unsigned char>(c);
  bytes += static_cast<char>(checksum >= 0 ? checksum : ~sum & 0xFF);
  return "S" + std::to_string(type) + record_digits(bytes);
}

}  // namespace srec

#endif  // OVPACK_TESTS_TEXT_RECORDS_H_
