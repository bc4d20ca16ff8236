/*
 * Compares the image read_image makes of linked ELF files with one made through GNU tools, then
 * checks the error text for files it must refuse. Programs are assembled and linked during the
 * test from the sources and linker scripts below, so a test is skipped, or a row passed over,
 * where a tool it checks for is missing. The expected bytes come from objcopy while a file has
 * section headers, and from segments_image once those are zeroed. Work files have fixed relative
 * names such as app.o and app.elf, so a test creates its scratch_directory before it builds, and a
 * later build overwrites an earlier one.
 */
#include "image/elf/elf_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "image_test_support.h"

using namespace ovpack;

namespace {

// The constant does not fit in an instruction, so the assembler puts it in a literal pool in
// .text, data whose byte order follows -EB. The .rodata is 13 bytes long, not a whole number of
// words, and .bss has no file bytes to pack.
const char kArmSource[] = R"(
  .syntax unified
  .thumb
  .section .text
  .global _start
_start:
  ldr r0, =0x12345678
  b _start
  .section .rodata
  .ascii "hello, flash"
  .byte 1
  .section .config, "a"
  .word 0xc0ffee00
  .section .data
  .word 0xdeadbeef, 0x01020304
  .section .bss
  .space 64
)";

// Flash and RAM as on a Cortex-M part; .data is loaded in flash after
// .rodata and copied to RAM at start-up, .config stands apart in flash.
const char kArmScript[] = R"(
MEMORY {
  FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 64K
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 16K
}
SECTIONS {
  .text : { *(.text*) } > FLASH
  .rodata : { *(.rodata*) } > FLASH
  .data : { *(.data*) } > RAM AT > FLASH
  .config 0x08000400 : { *(.config) } > FLASH
  .bss : { *(.bss*) } > RAM
}
)";

// The same program with .data loaded where it runs, in RAM.
const char kRamDataScript[] = R"(
SECTIONS {
  .text 0x08000000 : { *(.text*) }
  .rodata : { *(.rodata*) }
  .data 0x20000000 : { *(.data*) }
  .bss : { *(.bss*) }
}
)";

const char kHostSource[] = R"(
  .section .text
  .global _start
_start:
  movabs $0x1122334455667788, %rax
  ret
  .section .rodata
  .ascii "sixty-four bits"
  .section .data
  .quad 0x0102030405060708
)";

// The sections stand apart: .text is 11 bytes and ends at 0x1000b, but .rodata starts at 0x10100,
// so both images must fill the gap with the same bytes.
const char kHostScript[] = R"(
SECTIONS {
  .text 0x10000 : { *(.text*) }
  .rodata 0x10100 : { *(.rodata*) }
  .data 0x11000 : { *(.data*) }
}
)";

// 0x100000000 is 2^32, the first address that does not fit in 32 bits.
const char kHighScript[] = R"(
SECTIONS {
  .text 0x100000000 : { *(.text*) }
}
)";

// The flags go to both the assembler and the linker, so an option such as -EB must mean the same
// to each. The object stays behind as app.o, which the refusal test reads as its relocatable file.
void build(const std::string& as, const std::string& ld, const std::string& flags, const char* source,
           const char* script, const std::string& out) {
  write_file("app.s", source);
  write_file("app.ld", script);
  shell(as + " " + flags + " -o app.o app.s");
  shell(ld + " " + flags + " -T app.ld -o " + out + " app.o");
}

// Reads n bytes, at most 8, as a little-endian number, from the last byte down: 34 12 gives 0x12
// << 8 | 0x34 = 0x1234. The caller must keep at + n within the string, as the index is not
// checked.
uint64_t le(const std::string& bytes, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;)
    v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// objcopy refuses a file without section headers, so the image of one is
// made here from the PT_LOAD segments as readelf lists them: the file bytes
// of each at its physical address, the ELF and program headers left out,
// gaps 0xFF.
std::string segments_image(const std::string& name) {
  std::string elf = read_file(name);
  bool wide = elf[4] == 2;
  uint64_t phoff = wide ? le(elf, 0x20, 8) : le(elf, 0x1c, 4);
  // End of the program header table: its offset plus entry size times entry count. Two ELF32
  // entries right after the ELF header give 0x34 + 2 * 0x20 = 0x74.
  uint64_t headers_end = phoff + le(elf, wide ? 0x36 : 0x2a, 2) * le(elf, wide ? 0x38 : 0x2c, 2);
  std::string listing = name + ".segments";
  // With -W readelf keeps a segment on one line, so awk's fields 2, 4 and 5 are file offset,
  // physical address and file size; field 3, the virtual address, is passed over.
  EXPECT_EQ(
      0,
      system(
          ("readelf -lW '" + name + "' | awk '$1 == \"LOAD\" { print $2, $4, $5 }' > " + listing).c_str()));
  std::ifstream in(listing);
  std::string offset_text, address_text, size_text;
  std::vector<std::pair<uint64_t, std::string>> parts;
  while (in >> offset_text >> address_text >> size_text) {
    uint64_t offset = std::stoull(offset_text, nullptr, 16);
    uint64_t address = std::stoull(address_text, nullptr, 16);
    uint64_t size = std::stoull(size_text, nullptr, 16);
    // Comparing first keeps the unsigned subtraction from wrapping for a segment that starts after
    // the headers. A segment made up of headers only gets skip == size and is dropped below.
    uint64_t skip = offset < headers_end ? std::min(size, headers_end - offset) : 0;
    if (size > skip)
      parts.push_back({address + skip, elf.substr(offset + skip, size - skip)});
  }
  if (parts.empty())
    return "";
  // Pairs sort by address first, so the front part is the lowest and the subtraction below cannot
  // wrap.
  std::sort(parts.begin(), parts.end());
  std::string image;
  for (const auto& [address, bytes] : parts) {
    uint64_t at = address - parts.front().first;
    // Growing the image fills the gap with 0xFF before the bytes are copied in: after 8 bytes at
    // 0, a part at 0x10 leaves 8..15 as 0xFF.
    if (image.size() < at + bytes.size())
      image.resize(at + bytes.size(), '\xFF');
    image.replace(at, bytes.size(), bytes);
  }
  return image;
}

TEST(ElfImage, MatchesObjcopyOnLinkedPrograms) {
  SKIP_WITHOUT("arm-none-eabi-as");
  SKIP_WITHOUT("arm-none-eabi-ld");
  SKIP_WITHOUT("arm-none-eabi-objcopy");
  scratch_directory dir;
  struct fixture {
    const char* what;
    std::string tools;  // prefix of as, ld and objcopy
    std::string flags;
    const char* source;
    const char* script;
    uint32_t lowest;
  };
  const fixture fixtures[] = {
      {"Cortex-M, little-endian", "arm-none-eabi-", "", kArmSource, kArmScript, 0x08000000},
      {"Cortex-M, big-endian", "arm-none-eabi-", "-EB", kArmSource, kArmScript, 0x08000000},
      {"64-bit host program", "", "", kHostSource, kHostScript, 0x10000},
  };
  for (const fixture& f : fixtures) {
    SCOPED_TRACE(f.what);
    // A missing host tool passes over this row only; the Arm rows still count.
    if (!have_tool(f.tools + "as") || !have_tool(f.tools + "ld"))
      continue;
    build(f.tools + "as", f.tools + "ld", f.flags, f.source, f.script, "app.elf");
    read_result got = read_image("app.elf");
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(image_format::elf, got.format);
    EXPECT_EQ(f.lowest, got.start);
    std::string expected = objcopy_image("app.elf", "", f.tools + "objcopy");
    EXPECT_TRUE(got.bytes == expected)
        << "differs from objcopy: " << got.bytes.size() << " bytes, objcopy " << expected.size();

    // Without section headers the segments give the image.
    std::string elf = read_file("app.elf");
    bool wide = elf[4] == 2;
    bool big = elf[5] == 2;
    // le reads little-endian fields only, and segments_image depends on it, so the big-endian row
    // stops here.
    if (!big) {
      // e_shoff, and e_shnum and e_shstrndx, zeroed.
      size_t shoff = wide ? 0x28 : 0x20;
      size_t shnum = wide ? 0x3c : 0x30;
      // Four bytes are enough for the 8-byte e_shoff of a 64-bit file too, since its upper half is
      // already zero in a file this small. The four from shnum cover two 2-byte fields.
      for (size_t at : {shoff, shoff + 1, shoff + 2, shoff + 3, shnum, shnum + 1, shnum + 2, shnum + 3})
        elf[at] = 0;
      write_file("bare.elf", elf);
      read_result bare = read_image("bare.elf");
      ASSERT_TRUE(bare.ok) << bare.err;
      std::string bare_expected = segments_image("bare.elf");
      EXPECT_TRUE(bare.bytes == bare_expected)
          << "without sections, differs from the segments: " << bare.bytes.size() << " bytes, objcopy "
          << bare_expected.size();
    }
  }
}

// No script is given, so the linker's default layout applies and its own dynamic sections join
// those of the source.
TEST(ElfImage, MatchesObjcopyOnASharedObject) {
  SKIP_WITHOUT("ld");
  scratch_directory dir;
  write_file("app.s", kHostSource);
  shell("as -o app.o app.s && ld -shared -o app.so app.o");
  read_result got = read_image("app.so", image_format::elf);
  ASSERT_TRUE(got.ok) << got.err;
  EXPECT_TRUE(got.bytes == objcopy_image("app.so", ""));
}

TEST(ElfImage, RefusesWhatIsNotALinkedProgramInFlash) {
  SKIP_WITHOUT("arm-none-eabi-as");
  SKIP_WITHOUT("arm-none-eabi-ld");
  scratch_directory dir;
  build("arm-none-eabi-as", "arm-none-eabi-ld", "", kArmSource, kArmScript, "app.elf");
  std::string elf = read_file("app.elf");
  uint64_t shoff = le(elf, 0x20, 4);
  uint64_t phoff = le(elf, 0x1c, 4);
  struct malformed {
    const char* what;
    std::string bytes;
    std::string message;
  };
  // The cuts fall inside a record: 40 bytes is short of the 52-byte ELF32 header, phoff + 10 is
  // within the first 32-byte program header, and shoff + 50 is within the second 40-byte section
  // header.
  const malformed cases[] = {
      {"relocatable object", read_file("app.o"),
       "image 'app.elf' is a relocatable object (ELF type 1), not a linked program: link it first"},
      {"truncated ELF header", elf.substr(0, 40),
       "image 'app.elf' offset 0x0: the ELF header runs past the end of the file (40 bytes)"},
      {"truncated program headers", elf.substr(0, phoff + 10),
       "image 'app.elf' offset " + hex_text(phoff) +
           ": the program header table runs past the end of the file (" + std::to_string(phoff + 10) +
           " bytes)"},
      {"truncated section headers", elf.substr(0, shoff + 50),
       "image 'app.elf' offset " + hex_text(shoff) + ": the section header table of " +
           std::to_string(le(elf, 0x30, 2)) + " entries runs past the end of the file (" +
           std::to_string(shoff + 50) + " bytes)"},
      {"unknown class", elf.substr(0, 4) + '\x03' + elf.substr(5),
       "image 'app.elf' offset 0x4: ELF class 3 is neither 32-bit (1) nor 64-bit (2)"},
      {"unknown byte order", elf.substr(0, 5) + '\x00' + elf.substr(6),
       "image 'app.elf' offset 0x5: byte order 0 is neither little (1) nor big-endian (2)"},
  };
  for (const malformed& m : cases) {
    SCOPED_TRACE(m.what);
    // The name stays app.elf for each case because the expected messages quote it.
    write_file("app.elf", m.bytes);
    read_result got = read_image("app.elf", image_format::elf);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(m.message, got.err);
  }

  // A section whose bytes lie past the end: the section header names it.
  build("arm-none-eabi-as", "arm-none-eabi-ld", "", kArmSource, kArmScript, "app.elf");
  elf = read_file("app.elf");
  // shoff comes from the first build and still holds, as the same source and script were linked
  // again. Entry 0 is the null section, so .text's header is one 40-byte entry further on.
  uint64_t text_header = shoff + 40;  // section 1 is .text
  // Byte 3 is the highest of the little-endian field, so an offset of 0x00010000 would become
  // 0x7f010000. The check below therefore stops at the digits 0x7f.
  elf[text_header + 16 + 3] = 0x7f;   // sh_offset far beyond the file
  write_file("app.elf", elf);
  read_result got = read_image("app.elf");
  EXPECT_FALSE(got.ok);
  // A find result of 0 means the message begins with this text; the rest is left open.
  EXPECT_EQ(0u, got.err.find("image 'app.elf' offset " + hex_text(text_header) +
                             ": the section '.text''s bytes at 0x7f"))
      << got.err;

  // From 0x08000000 to 0x20000000 is 384 MiB, far above the limit of 16777216 bytes (16 MiB) of
  // fill.
  build("arm-none-eabi-as", "arm-none-eabi-ld", "", kArmSource, kRamDataScript, "app.elf");
  got = read_image("app.elf");
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(0u, got.err.find("image 'app.elf' spans 0x08000000..0x20000008: ")) << got.err;
  EXPECT_NE(std::string::npos,
            got.err.find(" bytes of fill, more than 16777216; it spans two memories far apart, "))
      << got.err;
}

TEST(ElfImage, RefusesLoadAddressesAt4GiB) {
  SKIP_WITHOUT("ld");
  scratch_directory dir;
  build("as", "ld", "", kHostSource, kHighScript, "app.elf");
  std::string elf = read_file("app.elf");
  // In ELF64 the table offset is at 0x28 and the entry size at 0x3a; their sum is the header of
  // section 1, .text.
  uint64_t text_header = le(elf, 0x28, 8) + le(elf, 0x3a, 2);
  read_result got = read_image("app.elf");
  EXPECT_FALSE(got.ok);
  EXPECT_EQ("image 'app.elf' offset " + hex_text(text_header) +
                ": the section '.text' loads at 0x100000000..0x10000000a, at or above 4 GiB",
            got.err);
}

}  // namespace
