// The tool on ELF files as the firmware toolchains link them: an AVR
// program with EEPROM data, fuses, lock bits and the signature (packed as
// avr-objcopy makes its flash image), a Cortex-M program laid out as
// armlink lays out its load region (packed as arm-none-eabi-objcopy makes
// the image of the same bytes linked by GNU ld), and a machine that
// addresses 16-bit words (refused). The fixtures are built here with the
// toolchains, which the tests skip without.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "image_records.h"

namespace {

class FirmwareElf : public OvpackTest {
 protected:
  // Runs a shell command in the test directory.
  void Shell(const std::string& command) {
    ASSERT_EQ(0, std::system(("cd '" + Path("") + "' && " + command).c_str())) << command;
  }

  // app.elf for an ATmega328P, and ref.bin, its flash image as avr-objcopy
  // makes it with the other memories removed.
  void BuildAvrProgram() {
    WriteFile("app.c", R"(
#include <avr/eeprom.h>
#include <avr/fuse.h>
#include <avr/io.h>
#include <avr/lock.h>
#include <avr/signature.h>

uint8_t EEMEM calibration[2] = {0x5a, 0xa5};
volatile uint8_t counter = 3;

FUSES = {.low = 0xe2, .high = 0xd9, .extended = 0xff};
LOCKBITS = LB_MODE_1;

int main(void) {
  DDRB = 0xff;
  for (;;)
    PORTB = counter++ + eeprom_read_byte(&calibration[1]);
}
)");
    Shell("avr-gcc -mmcu=atmega328p -Os -o app.elf app.c");
    Shell("avr-objcopy -O binary -R .eeprom -R .fuse -R .lock -R .signature --gap-fill 0xff app.elf ref.bin");
  }
};

bool HaveAvrToolchain() {
  return have_tool("avr-gcc") && have_tool("avr-objcopy");
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 4; i-- > 0;)
    v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

void PutLe32(std::string* bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// The warning lines of the AVR program's other memories: EEMEM's two bytes,
// the ATmega328P's three fuses, its lock byte and its three signature bytes.
const std::vector<std::string> kAvrWarnings = {
    "ovpack: warning: image 'app.elf': section '.eeprom' (2 bytes at 0x00810000) is AVR EEPROM, not flash, "
    "and is left out; --remove-section=.eeprom leaves it out without this warning\n",
    "ovpack: warning: image 'app.elf': section '.fuse' (3 bytes at 0x00820000) is AVR fuse memory, not "
    "flash, and is left out; --remove-section=.fuse leaves it out without this warning\n",
    "ovpack: warning: image 'app.elf': section '.lock' (1 byte at 0x00830000) is AVR lock bit memory, not "
    "flash, and is left out; --remove-section=.lock leaves it out without this warning\n",
    "ovpack: warning: image 'app.elf': section '.signature' (3 bytes at 0x00840000) is AVR signature "
    "memory, not flash, and is left out; --remove-section=.signature leaves it out without this warning\n",
};

// The flash image alone, at address 0: not 8 MiB of fill up to the
// signature at 0x840000.
TEST_F(FirmwareElf, AvrProgramIsItsFlashImage) {
  if (!HaveAvrToolchain())
    GTEST_SKIP() << "avr-gcc and avr-objcopy are needed (Debian: gcc-avr, avr-libc, binutils-avr)";
  BuildAvrProgram();
  const std::string flash = ReadFile("ref.bin");
  ASSERT_FALSE(flash.empty());
  const RunResult r = Run({"app.elf"});
  expect_packed(r, ReadFile("ovpack.bin"), flash, 0);
}

// What is left out is said, once a section; under --strict it is an error
// and nothing is written.
TEST_F(FirmwareElf, AvrMemoriesLeftOutAreWarnedOf) {
  if (!HaveAvrToolchain())
    GTEST_SKIP() << "avr-gcc and avr-objcopy are needed (Debian: gcc-avr, avr-libc, binutils-avr)";
  BuildAvrProgram();
  const RunResult r = Run({"app.elf"});
  EXPECT_EQ(0, r.status);
  for (const std::string& line : kAvrWarnings)
    EXPECT_NE(std::string::npos, r.err.find(line)) << line << "is not in:\n" << r.err;

  std::remove(Path("ovpack.bin").c_str());
  const RunResult strict = Run({"app.elf", "--strict"});
  EXPECT_EQ(1, strict.status);
  EXPECT_EQ("", strict.out);
  for (const std::string& line : kAvrWarnings) {
    // Nothing is left out of a data file that is not written.
    std::string error = "ovpack: " + line.substr(17);
    error.replace(error.find("and is left out"), 15, "and would be left out");
    EXPECT_NE(std::string::npos, strict.err.find(error)) << error << "is not in:\n" << strict.err;
  }
  ExpectEntries({"app.c", "app.elf", "ref.bin"});
}

// --remove-section leaves the memories out without a word, and warns of a
// name that matches none; --only-section keeps the named section alone, as
// avr-objcopy -j does.
TEST_F(FirmwareElf, SectionOptions) {
  if (!HaveAvrToolchain())
    GTEST_SKIP() << "avr-gcc and avr-objcopy are needed (Debian: gcc-avr, avr-libc, binutils-avr)";
  BuildAvrProgram();
  Shell("avr-objcopy -O binary -j .text app.elf text.bin");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string image;
  };
  const std::vector<Case> cases = {
      {"the other memories removed",
       {"app.elf", "--remove-section=.eeprom", "--remove-section=.fuse", "--remove-section=.lock",
        "--remove-section=.signature"},
       ReadFile("ref.bin")},
      {"removed by patterns",
       {"app.elf", "--remove-section=.e*", "--remove-section=.?u?e", "--remove-section=.lock",
        "--remove-section=.sig*"},
       ReadFile("ref.bin")},
      {"only .text", {"app.elf", "--only-section=.text"}, ReadFile("text.bin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(Path("ovpack.bin").c_str());
    const RunResult r = Run(c.args);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.status);
    EXPECT_TRUE(ReadFile("ovpack.bin") == data_file_of(c.image, 0)) << "ovpack.bin differs";
  }

  // A mistyped name leaves in what it meant to leave out, and says so; under
  // --strict nothing is written.
  const std::vector<std::string> typo = {"app.elf", "--remove-section=.confg", "--only-section=.text"};
  std::remove(Path("ovpack.bin").c_str());
  RunResult r = Run(typo);
  EXPECT_EQ(
      r.err,
      "ovpack: warning: image 'app.elf': --remove-section=.confg matches no section of the file and leaves "
      "nothing out of the image; readelf -S lists its sections\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ReadFile("ovpack.bin") == data_file_of(ReadFile("text.bin"), 0)) << "ovpack.bin differs";
  std::remove(Path("ovpack.bin").c_str());
  std::vector<std::string> strict = typo;
  strict.push_back("--strict");
  r = Run(strict);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  ExpectEntries({"app.c", "app.elf", "ref.bin", "text.bin"});
}

// armlink keeps the initial values of the RW data (sh_addr in RAM) in the
// file bytes of the flash load region, right after the code, and gives RAM
// a segment without file bytes. The same program linked by GNU ld with
// nmagic (-n) has those bytes at the same file offsets and loads them at
// the same flash addresses, through a segment of their own: objcopy's image
// of it is the image of the armlink layout made from it here.
TEST_F(FirmwareElf, ArmlinkLoadRegionIsPackedAsTheToolchainsHexHasIt) {
  if (!have_tool("arm-none-eabi-as") || !have_tool("arm-none-eabi-ld") || !have_tool("arm-none-eabi-objcopy"))
    GTEST_SKIP() << "the arm-none-eabi binutils are needed (Debian: binutils-arm-none-eabi)";
  WriteFile("app.s",
            ".syntax unified\n.thumb\n.text\n.global _start\n_start: ldr r0, =0x12345678\nb _start\n"
            ".section .rodata\n.ascii \"flash constants\"\n.data\n.word 0xdeadbeef, 0x01020304\n"
            ".bss\n.space 64\n");
  WriteFile("app.ld",
            "MEMORY { FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 64K\n RAM (rwx) : ORIGIN = 0x20000000, "
            "LENGTH = 16K }\nSECTIONS { ER_IROM1 : { *(.text*) *(.rodata*) } > FLASH\n"
            " RW_IRAM1 : { *(.data*) } > RAM AT > FLASH\n RW_IRAM1_ZI : { *(.bss*) } > RAM }\n");
  Shell(
      "arm-none-eabi-as -o app.o app.s && arm-none-eabi-ld -n -T app.ld -o gnu.elf app.o && "
      "arm-none-eabi-objcopy -O binary --gap-fill 0xff gnu.elf ref.bin");
  std::string elf = ReadFile("gnu.elf");
  // ELF32 little-endian: e_phoff at 0x1c, e_phnum at 0x2c; the program
  // headers' p_offset at 4, p_vaddr at 8, p_paddr at 12, p_filesz at 16,
  // p_memsz at 20.
  ASSERT_EQ(2, static_cast<unsigned char>(elf[0x2c]));
  const std::size_t flash = Le32(elf, 0x1c), ram = flash + 32;
  const std::uint32_t flash_offset = Le32(elf, flash + 4), flash_size = Le32(elf, flash + 16);
  const std::uint32_t ram_offset = Le32(elf, ram + 4), ram_size = Le32(elf, ram + 16);
  ASSERT_EQ(0x08000000u, Le32(elf, flash + 12));
  ASSERT_EQ(0x20000000u, Le32(elf, ram + 8));
  ASSERT_EQ(flash_offset + flash_size, ram_offset) << "the RW bytes do not follow the code in the file";
  ASSERT_EQ(Le32(elf, flash + 12) + flash_size, Le32(elf, ram + 12)) << "nor in flash";
  PutLe32(&elf, flash + 16, flash_size + ram_size);
  PutLe32(&elf, flash + 20, flash_size + ram_size);
  PutLe32(&elf, ram + 12, 0x20000000);
  PutLe32(&elf, ram + 16, 0);
  WriteFile("app.axf", elf);

  const std::string image = ReadFile("ref.bin");
  ASSERT_EQ(flash_size + ram_size, image.size());
  const RunResult r = Run({"app.axf"});
  EXPECT_EQ("", r.err);
  expect_packed(r, ReadFile("ovpack.bin"), image, 0x08000000);
}

// e_machine (offset 0x12) made 141, TI C2000, in an ELF file that is
// otherwise fine.
TEST_F(FirmwareElf, WordAddressedMachineIsRefused) {
  if (!have_tool("arm-none-eabi-as") || !have_tool("arm-none-eabi-ld"))
    GTEST_SKIP() << "the arm-none-eabi binutils are needed (Debian: binutils-arm-none-eabi)";
  WriteFile("app.s", ".text\n.global _start\n_start: .word 0x12345678\n");
  Shell("arm-none-eabi-as -o app.o app.s && arm-none-eabi-ld -Ttext=0 -o app.elf app.o");
  std::string elf = ReadFile("app.elf");
  elf[0x12] = static_cast<char>(141);
  elf[0x13] = 0;
  WriteFile("x.out", elf);
  const RunResult r = Run({"x.out"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(
      "ovpack: image 'x.out' offset 0x12: ELF machine 141 (TI C2000) addresses 16-bit words, not bytes: "
      "convert the program to Intel HEX with byte addresses (hex2000 --intel -memwidth 8 -romwidth 8 -o "
      "app.hex "
      "app.out) and pack that\n",
      r.err);
  ExpectEntries({"app.s", "app.o", "app.elf", "x.out"});
}

}  // namespace
