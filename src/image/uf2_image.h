// UF2 images, what the USB mass-storage boot loaders of many
// microcontrollers take: 512-byte blocks, each with up to 476 bytes of
// payload for a target address, all fields little-endian.
//
// Every block must carry the three magic numbers and a payload size of at
// most 476. The blocks are numbered 0 to their count less one, each giving
// that count; a file may hold several such runs one after another (images
// for two families, concatenated), each starting again at 0 once the one
// before it is complete. Blocks flagged "not main flash" (0x00000001) are
// checked and left out; a block flagged as a file container (0x00001000)
// holds a piece of a file, not flash bytes, and is refused. Where the family
// flag (0x00002000) is set, the word at offset 28 is the family ID: the
// first is kept for the report, and blocks of a second family are packed
// too but leave a warning; where they put other bytes at an address than
// the first family's, the error names --uf2-family. With a family chosen,
// only its blocks are packed. The file's length must be a multiple of 512.
//
// Where the extension-tags flag (0x00008000) is set, the tags after the
// payload are checked; a block that carries the RP2 ignore-block tag (the
// placeholder pico-sdk puts first in an RP2350 file) is left out of the
// image and of the numbering, as the chip skips it, and the image's notes
// say so.
#ifndef OVPACK_IMAGE_UF2_IMAGE_H_
#define OVPACK_IMAGE_UF2_IMAGE_H_

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "image/image_layout.h"

namespace ovpack {

// How every UF2 file starts: the first block's first two magic numbers,
// "UF2\n" and 0x9e5d5157 (little-endian).
inline constexpr std::string_view kUf2Magic{"UF2\n\x57\x51\x5d\x9e", 8};

// Checks every block and indexes the payloads, with family those of that
// family alone; the result owns file and reads the bytes from it. name is
// for error lines. On failure (a family that no block has, too) returns
// null and *err is the error line.
std::unique_ptr<indexed_image> read_uf2(FILE* file, const char* name, std::optional<uint32_t> family,
                                        std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_UF2_IMAGE_H_
