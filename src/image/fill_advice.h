// What to tell the user about an image that is mostly fill: where its
// largest gap lies and the --crop (or --exclude) that keeps the larger part
// of its data, with this image's numbers. A toolchain that puts
// configuration words, EEPROM or option bytes far above the program makes
// such an image; so does an -a far below the data.
#ifndef OVPACK_IMAGE_FILL_ADVICE_H_
#define OVPACK_IMAGE_FILL_ADVICE_H_

#include <cstdint>
#include <string>

#include "image/block_list.h"

namespace ovpack {

struct image_extent {
  uint64_t start;          // the image's first byte: the lowest data address, or -a
  uint64_t end;            // one past its last byte: the data's end, or --pad-to
  bool address_given;      // start is -a's
  uint64_t padding_start;  // where --pad-to's padding begins; end without it
};

// Over this, the largest gap between blocks lies between two memories (a
// program and a bootloader, boot flash or configuration words), and the
// advice names both parts and what each crop leaves out.
constexpr uint64_t kFarApart = uint64_t{16} << 20;

// "largest gap 0x00000800..0x002fffff, then 14 bytes at
// 0x00300000..0x0030000d: --crop=0x00000000,0x00000800 keeps the 2048
// bytes before it (or --exclude=0x00300000,0x0030000e drops the 14 after
// it)". blocks are the laid-out pieces, in address order. With
// with_padding false the padding up to --pad-to, which was asked for, is
// no gap to advise about. A gap over kFarApart gets the two-memories
// advice instead: both parts, a --crop for each and what it drops.
std::string fill_advice(const block_list& blocks, const image_extent& extent, bool with_padding);

// Whether --max-fill is a way out worth naming: a data file carrying more
// fill than this is no fix for an image that spans two memories.
inline bool fill_worth_allowing(uint64_t fill) {
  return fill <= uint64_t{64} << 20;
}

// Whether fill (without the padding up to --pad-to) makes the image
// sparse: over 1 MiB, and over nine times its data. Inline, so that an
// image that is not keeps the advice's code out of memory.
inline bool is_sparse(uint64_t fill, uint64_t data_bytes) {
  return fill > (uint64_t{1} << 20) && fill > 9 * data_bytes;
}

}  // namespace ovpack

#endif  // OVPACK_IMAGE_FILL_ADVICE_H_
