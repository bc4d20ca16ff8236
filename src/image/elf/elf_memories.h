// Memories that an ELF file addresses beside program memory and that are
// not in the image: the GNU AVR toolchain gives EEPROM, fuses, lock
// bits and signature addresses of their own above 0x800000, where a program
// image would reach them only across megabytes of fill.
#ifndef OVPACK_IMAGE_ELF_ELF_MEMORIES_H_
#define OVPACK_IMAGE_ELF_ELF_MEMORIES_H_

#include <cstdint>
#include <string>

#include "image/elf/elf_tables.h"

namespace ovpack {

constexpr unsigned kMachineAvr = 83;
constexpr uint64_t kAvrFlashEnd = 0x800000;

// "AVR EEPROM" when bytes loaded at address on the file's machine go to a
// memory that is not flash; null when they go to flash.
const char* other_memory(const elf_tables& tables, uint64_t address);

// The warning line for the bytes left out: "image 'app.elf': section
// '.eeprom' (2 bytes at 0x00810000) is AVR EEPROM, not flash, and is left
// out", then way_out ("; --remove-section=.eeprom leaves it out without
// this warning"), if any.
std::string other_memory_warning(const elf_tables& tables, const std::string& place, uint64_t size,
                                 uint64_t address, const char* memory, const std::string& way_out);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_ELF_ELF_MEMORIES_H_
