// Address windows of configuration, boot and external memories that
// toolchains put in the same HEX file as the program, far from it: an nRF
// bootloader's UICR words, PIC32 boot flash, dsPIC configuration words,
// STM32 option bytes. A data file holds one range, so data there cannot
// ride along with the program; the message that refuses such an image
// names the window, so that the user knows what the dropped bytes are.
#ifndef OVPACK_IMAGE_MEMORY_WINDOWS_H_
#define OVPACK_IMAGE_MEMORY_WINDOWS_H_

#include <cstdint>
#include <string>

namespace ovpack {

// "nRF UICR 0x10001000..0x10001fff" for the windows that hold all of
// first..last (inclusive), joined with " or " where windows overlap; empty
// when none does.
std::string windows_holding(uint64_t first, uint64_t last);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_MEMORY_WINDOWS_H_
