// DfuSe images, what ST's DFU boot loaders and dfu-util take (MicroPython's
// STM32 build writes firmware.dfu): an 11-byte prefix ("DfuSe", version 1,
// the size of everything before the suffix, the number of targets), the
// targets, each a 274-byte prefix ("Target", its alternate setting, whether
// it is named, its name, the size of its elements, their number) and its
// elements (address, size, the bytes), and the 16-byte DFU suffix that ends
// in "UFD", its length and a CRC-32 of all bytes before the CRC. All fields
// are little-endian.
//
// The image is the elements at their addresses, gaps 0xFF. Every size must
// agree with the file, every element lie below 4 GiB and the CRC be right.
// Each target is a memory of its own (an alternate setting: internal flash,
// option bytes, an external flash), which a data file cannot tell apart, so
// a file of more than one target is refused with a list of them.
#ifndef OVPACK_IMAGE_DFUSE_IMAGE_H_
#define OVPACK_IMAGE_DFUSE_IMAGE_H_

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "image/image_layout.h"

namespace ovpack {

// How every DfuSe file starts: "DfuSe" and version 1.
inline constexpr std::string_view kDfuseMagic{"DfuSe\x01", 6};

// Checks the whole file and indexes its elements; the result owns file and
// reads the bytes from it. name is for error lines. On failure returns null
// and *err is the error line.
std::unique_ptr<indexed_image> read_dfuse(FILE* file, const char* name, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_DFUSE_IMAGE_H_
