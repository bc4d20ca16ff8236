/*
 * Tells from a load address whether an AVR file's bytes belong outside flash, and words the
 * warning for the ones left out. The title that other_memory() returns is the text a caller hands
 * on to other_memory_warning().
 */
#include "image/elf/elf_memories.h"

#include "base/quoting.h"
#include "base/wording.h"

namespace ovpack {

namespace {

// 64 KiB a memory, as avr-libc's linker scripts and headers place them.
struct avr_memory {
  uint64_t start;
  const char* title;
};
constexpr avr_memory kAvrMemories[] = {
    {0x800000, "AVR data memory (RAM)"}, {0x810000, "AVR EEPROM"},
    {0x820000, "AVR fuse memory"},       {0x830000, "AVR lock bit memory"},
    {0x840000, "AVR signature memory"},  {0x850000, "AVR user signature memory"},
};

}  // namespace

const char* other_memory(const elf_tables& tables, uint64_t address) {
  if (tables.header.machine != kMachineAvr || address < kAvrFlashEnd)
    return nullptr;
  // Stays for an address past the table's last range, such as 0x860000.
  const char* title = "AVR memory above flash";
  // The first test keeps the unsigned subtraction from wrapping. 0x810002 is 0x10002 past the RAM
  // row, so too far, but 2 past the EEPROM row.
  for (const avr_memory& m : kAvrMemories)
    if (address >= m.start && address - m.start < 0x10000)
      title = m.title;
  return title;
}

std::string other_memory_warning(const elf_tables& tables, const std::string& place, uint64_t size,
                                 uint64_t address, const char* memory, const std::string& way_out) {
  std::string line = "image " + quoted_name(tables.name) + ": " + place;
  line += " (" + byte_count(size) + " at " + address_text(address) + ") is ";
  line += memory;
  line += ", not flash, and ";
  line += either("is", "would be");
  line += " left out";
  return line + way_out;
}

}  // namespace ovpack
