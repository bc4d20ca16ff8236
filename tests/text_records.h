// The records of both text image formats, written here from their
// definitions for the tests of the readers and the end-to-end tests alike.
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
namespace ihex {

// The data of a type 02 or 04 record: a 16-bit value, its high byte first.
inline std::string upper(unsigned value) {
  return std::string{static_cast<char>(value >> 8), static_cast<char>(value)};
}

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
