#include "image/memory_windows.h"

#include "image/block_list.h"

namespace ovpack {

namespace {

struct memory_window {
  uint32_t first;
  uint32_t last;  // inclusive
  const char* name;
};

// Each range is from the parts' published memory maps. Where two windows
// overlap, the narrower comes first: both are named.
constexpr memory_window kWindows[] = {
    // nRF51 and nRF52 user information configuration registers (the
    // bootloader's start address at 0x10001014, NFC pins, APPROTECT).
    {0x10001000, 0x10001fff, "nRF UICR"},
    // PIC32MX boot flash, 12 KiB with the configuration words in its last
    // 16 bytes (3 KiB on PIC32MX1xx/2xx, at the same base); HEX files give
    // physical addresses.
    {0x1fc00000, 0x1fc02fff, "PIC32 boot flash"},
    // PIC18 CONFIG1L..CONFIG7H: 14 bytes, 16 on the newer families.
    {0x00300000, 0x0030000f, "PIC18 configuration words"},
    // dsPIC30F, dsPIC33F, PIC24H and the dsPIC33E/PIC24E parts that keep
    // their configuration registers at program address 0xF80000..0xF8001F:
    // XC16 HEX files give each 24-bit word two 16-bit byte addresses, so
    // they lie at twice the word address.
    {0x01f00000, 0x01f0003f, "dsPIC/PIC24 configuration words"},
    // Silicon Labs EFM32/EFR32 Series 1: user data page, lock bits page,
    // and the bootloader flash (16 KiB on xG13/xG14, 32 KiB on xG12).
    {0x0fe00000, 0x0fe007ff, "EFM32/EFR32 user data page"},
    {0x0fe04000, 0x0fe047ff, "EFM32/EFR32 lock bits page"},
    {0x0fe10000, 0x0fe17fff, "EFR32 bootloader flash"},
    // Renesas RA option-setting memory (OFS0/OFS1, security and boot
    // settings).
    {0x0100a100, 0x0100a2ff, "Renesas RA option-setting memory"},
    // STM32 option bytes: L4, L4+, G0, G4, WB (bank 1, up to 128 bytes);
    // F0, F1, F3 (16 bytes) and L4 bank 2 (48 bytes); F2, F4 (16 bytes);
    // L0, L1 (32 bytes).
    {0x1fff7800, 0x1fff787f, "STM32 option bytes"},
    {0x1ffff800, 0x1ffff82f, "STM32 option bytes"},
    {0x1fffc000, 0x1fffc00f, "STM32 option bytes"},
    {0x1ff80000, 0x1ff8001f, "STM32 option bytes"},
    // PSoC 3/5LP: the flash's configuration (ECC) bytes; PSoC 4 and 5LP:
    // the HEX file's records of latches, checksum, flash and chip
    // protection and metadata, one at each 1 MiB step from 0x90000000.
    {0x80000000, 0x8000ffff, "PSoC flash configuration bytes"},
    {0x90000000, 0x906fffff, "PSoC configuration records"},
    // STM32 QUADSPI/OCTOSPI: external flash, memory-mapped.
    {0x90000000, 0x9fffffff, "external QSPI flash"},
};

}  // namespace

std::string windows_holding(uint64_t first, uint64_t last) {
  std::string text;
  for (const memory_window& w : kWindows) {
    if (first < w.first || last > w.last)
      continue;
    if (!text.empty())
      text += " or ";
    text += w.name;
    text += ' ';
    text += address_text(w.first) + ".." + address_text(w.last);
  }
  return text;
}

}  // namespace ovpack
