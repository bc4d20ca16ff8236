// DfuSe files written here from the format's definition, for the tests of
// the reader and the end-to-end tests alike: the prefix, the targets and
// their elements, and the DFU suffix with its CRC, computed here bit by bit.
// Every size can be given wrong, to write the faults the reader must find.
#ifndef OVPACK_TESTS_DFUSE_FILES_H_
#define OVPACK_TESTS_DFUSE_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dfuse {

struct element {
  uint32_t address = 0;
  std::string data;
  int64_t size = -1;  // -1: the data's
};

struct target {
  std::vector<element> elements;
  unsigned char alternate_setting = 0;
  std::string name = "Internal Flash";  // empty: not named
  int64_t size = -1;                    // -1: what the elements take
  int64_t count = -1;                   // -1: the elements'
  std::string signature = "Target";
};

inline void put(std::string* out, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i)
    *out += static_cast<char>(value >> (8 * i));
}

inline std::string bytes(const element& e) {
  std::string out;
  put(&out, e.address, 4);
  put(&out, e.size >= 0 ? static_cast<uint64_t>(e.size) : e.data.size(), 4);
  return out + e.data;
}

inline std::string bytes(const target& t) {
  std::string elements;
  for (const element& e : t.elements)
    elements += bytes(e);
  std::string out = t.signature;
  out += static_cast<char>(t.alternate_setting);
  put(&out, t.name.empty() ? 0 : 1, 4);
  std::string name = t.name;
  name.resize(255, '\0');
  out += name;
  put(&out, t.size >= 0 ? static_cast<uint64_t>(t.size) : elements.size(), 4);
  put(&out, t.count >= 0 ? static_cast<uint64_t>(t.count) : t.elements.size(), 4);
  return out + elements;
}

// Everything before the suffix: the prefix and the targets. image_size and
// targets, when not -1, are written in place of the true ones.
inline std::string image(const std::vector<target>& targets, int64_t image_size = -1, int count = -1) {
  std::string body;
  for (const target& t : targets)
    body += bytes(t);
  std::string out = "DfuSe";
  out += '\x01';
  put(&out, image_size >= 0 ? static_cast<uint64_t>(image_size) : body.size() + 11, 4);
  out += static_cast<char>(count >= 0 ? count : static_cast<int>(targets.size()));
  return out + body;
}

// The register of the reflected CRC-32 (polynomial 0xedb88320) started at
// 0xffffffff, as it stands after the last byte: DFU stores it so, without
// the final inversion that zlib's crc32() makes.
inline uint32_t crc(const std::string& data) {
  uint32_t r = 0xFFFFFFFF;
  for (unsigned char c : data) {
    r ^= c;
    for (int bit = 0; bit < 8; ++bit)
      r = (r & 1) ? (r >> 1) ^ 0xEDB88320 : r >> 1;
  }
  return r;
}

// The bytes and their DFU suffix: device 0x2200, product 0xdf11, vendor
// 0x0483 (ST's DFU boot loader), DfuSe's DFU version 0x011a.
inline std::string with_suffix(const std::string& before, uint16_t dfu_version = 0x011A) {
  std::string out = before;
  put(&out, 0x2200, 2);
  put(&out, 0xDF11, 2);
  put(&out, 0x0483, 2);
  put(&out, dfu_version, 2);
  out += "UFD";
  out += '\x10';
  put(&out, crc(out), 4);
  return out;
}

inline std::string file(const std::vector<target>& targets) {
  return with_suffix(image(targets));
}

}  // namespace dfuse

#endif  // OVPACK_TESTS_DFUSE_FILES_H_
