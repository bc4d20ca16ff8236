// Little-endian fields held as bytes, for the records the tool reads and
// writes (the data file's header, UF2 blocks): a record has the same layout
// on every host, whatever its byte order or alignment rules.
#ifndef OVPACK_BASE_LITTLE_ENDIAN_H_
#define OVPACK_BASE_LITTLE_ENDIAN_H_

#include <cstdint>

namespace ovpack {

struct le16 {
  unsigned char bytes[2];
  uint16_t get() const { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
  void set(uint16_t v) {
    bytes[0] = static_cast<unsigned char>(v);
    bytes[1] = static_cast<unsigned char>(v >> 8);
  }
};

struct le32 {
  unsigned char bytes[4];
  uint32_t get() const {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  }
  void set(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  }
};

static_assert(sizeof(le16) == 2 && sizeof(le32) == 4 && alignof(le32) == 1, "fields have no padding");

}  // namespace ovpack

#endif  // OVPACK_BASE_LITTLE_ENDIAN_H_
