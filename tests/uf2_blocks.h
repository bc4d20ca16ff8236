// UF2 blocks written here from the format's definition, for the tests of
// the reader and the end-to-end tests alike: a raw image is cut into
// blocks, and the file the test writes from them must give that image.
#ifndef OVPACK_TESTS_UF2_BLOCKS_H_
#define OVPACK_TESTS_UF2_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace uf2 {

constexpr uint32_t kNotMainFlash = 0x00000001;
constexpr uint32_t kFamily = 0x00002000;
constexpr uint32_t kExtensionTags = 0x00008000;
// The RP2 "ignore block" tag: type 0x9957e3, 4 bytes long.
constexpr uint32_t kIgnoreBlockTag = 0x9957E304;
constexpr uint32_t kAbsoluteFamily = 0xE48BFF57;
constexpr uint32_t kRp2350ArmS = 0xE48BFF59;

struct block {
  uint32_t flags = 0;
  uint32_t address = 0;
  std::string payload;
  uint32_t number = 0;
  uint32_t count = 0;
  uint32_t family = 0;  // the word at offset 28
  // Faults to write: the three magic numbers and the payload size.
  uint32_t magic0 = 0x0A324655;
  uint32_t magic1 = 0x9E5D5157;
  uint32_t magic_end = 0x0AB16F30;
  int64_t payload_size = -1;  // -1: the payload's
  // Bytes after the payload, from the next multiple of 4: the extension
  // tags, written with word() (the flag is the test's to set).
  std::string tags;
};

// A 32-bit word as its 4 bytes, little-endian.
inline std::string word(uint32_t value) {
  std::string out(4, '\0');
  for (size_t i = 0; i < 4; ++i)
    out[i] = static_cast<char>(value >> (8 * i));
  return out;
}

inline void put32(std::string* out, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i)
    (*out)[at + i] = static_cast<char>(value >> (8 * i));
}

inline std::string bytes(const block& b) {
  std::string out(512, '\0');
  put32(&out, 0, b.magic0);
  put32(&out, 4, b.magic1);
  put32(&out, 8, b.flags);
  put32(&out, 12, b.address);
  put32(
      &out, 16,
      b.payload_size >= 0 ? static_cast<uint32_t>(b.payload_size) : static_cast<uint32_t>(b.payload.size()));
  put32(&out, 20, b.number);
  put32(&out, 24, b.count);
  put32(&out, 28, b.family);
  out.replace(32, b.payload.size(), b.payload);
  out.replace(32 + ((b.payload.size() + 3) & ~size_t{3}), b.tags.size(), b.tags);
  put32(&out, 508, b.magic_end);
  return out;
}

// The blocks numbered as one run: 0 to their count less one.
inline std::vector<block> numbered(std::vector<block> run) {
  for (size_t i = 0; i < run.size(); ++i) {
    run[i].number = static_cast<uint32_t>(i);
    run[i].count = static_cast<uint32_t>(run.size());
  }
  return run;
}

// The raw image at address as one run of blocks of `payload` bytes (the
// last one shorter), flagged with family when it is not 0.
inline std::vector<block> split(const std::string& raw, uint32_t address, size_t payload,
                                uint32_t family = 0) {
  std::vector<block> run;
  for (size_t at = 0; at < raw.size(); at += payload) {
    block b;
    b.address = address + static_cast<uint32_t>(at);
    b.payload = raw.substr(at, payload);
    if (family != 0) {
      b.flags = kFamily;
      b.family = family;
    }
    run.push_back(b);
  }
  return numbered(run);
}

// The block pico-sdk 2.x writes first in a file for an RP2350: 256 bytes
// of 0xEF for 0x10ffff00, family "absolute", numbered 0 of 2 and tagged
// "ignore block", which the chip skips.
inline block rp2350_placeholder() {
  block b;
  b.flags = kFamily | kExtensionTags;
  b.address = 0x10FFFF00;
  b.payload = std::string(256, '\xEF');
  b.number = 0;
  b.count = 2;
  b.family = kAbsoluteFamily;
  b.tags = word(kIgnoreBlockTag) + word(0);
  return b;
}

inline std::string file(const std::vector<block>& blocks) {
  std::string out;
  for (const block& b : blocks)
    out += bytes(b);
  return out;
}

}  // namespace uf2

#endif  // OVPACK_TESTS_UF2_BLOCKS_H_
