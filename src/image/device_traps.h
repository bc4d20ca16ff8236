// What particular parts read from fixed places of the image, where the
// packed bytes decide whether the part starts at all, or locks itself:
// the vector checksum of NXP LPC boot ROMs (--lpc-checksum sets it), and
// the flash configuration field of NXP Kinetis parts, whose security byte
// secures the part when fill puts 0xFF there.
#ifndef OVPACK_IMAGE_DEVICE_TRAPS_H_
#define OVPACK_IMAGE_DEVICE_TRAPS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/image_layout.h"

namespace ovpack {

// Checks the laid-out image, its blocks sorted and trimmed, spanning
// [start, end): with lpc_checksum, refuses (false, *err) an image that
// does not start at 0 or is shorter than the 8 words the checksum covers;
// without it, adds a warning line when fill lies over a Kinetis part's
// security byte of an image that starts with a Cortex-M vector table.
// Reads the image's first 8 bytes through a cursor of its own.
bool check_device_traps(const std::string& subject, indexed_image* image, uint64_t start, uint64_t end,
                        bool lpc_checksum, std::vector<std::string>* warnings, std::string* err);

// The image with the word at 0x1C set so that its first 8 words sum to 0
// mod 2^32, as an NXP LPC boot ROM wants before it starts the image. Holds
// the first 32 bytes, passes the rest through. source must yield at least
// 32 bytes (check_device_traps made sure).
std::unique_ptr<image_source> with_lpc_checksum(std::unique_ptr<image_source> source,
                                                const std::string& subject);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_DEVICE_TRAPS_H_
