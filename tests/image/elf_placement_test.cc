// Where the ELF reader places sections and which it leaves out: by the
// PT_LOAD segment whose file bytes hold them (armlink's initial values of
// RAM data lie in the flash segment after the code), AVR memories that are
// not flash, and the --only-section and --remove-section patterns. Each
// file is described with the ELF builder; the expected blocks are its
// bytes at the offsets worked out here, and the lines those the reader
// means to write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elf_builder.h"

using namespace ovpack;

namespace {

constexpr uint64_t kAx = kShfAlloc | kShfExec, kWa = kShfWrite | kShfAlloc;

struct expected_block {
  uint64_t address, offset, size;
  std::string place;
};

struct placement_case {
  const char* name;
  elf_file file;
  section_selection selection;
  std::vector<expected_block> blocks;
  std::vector<std::string> warnings;
  std::string error;  // not empty: the file is refused with this line
};

// As armlink lays out a Cortex-M program: one load region in flash whose
// file bytes hold the code and, right after it, the initial values of the
// RW data, whose sh_addr is in RAM; the zero-initialised data takes no file
// bytes. The RAM segment has no file bytes either.
elf_file armlink_file(uint64_t flash_paddr) {
  return {.segments = {{kPtLoad, 0x400, 0x08000000, flash_paddr, 0x60, 0x60},
                       {kPtLoad, 0x460, 0x20000010, 0, 0, 0x100}},
          .sections = {{"ER_IROM1", kShtProgbits, kAx, 0x08000000, 0x400, 0x50},
                       {"RW_IRAM1", kShtProgbits, kWa, 0x20000000, 0x450, 0x10},
                       {"RW_IRAM1_ZI", kShtNobits, kWa, 0x20000010, 0x460, 0x100}},
          .section_table = true};
}
const std::vector<expected_block> kArmlinkBlocks = {{0x08000000, 0x400, 0x50, "section 'ER_IROM1'"},
                                                    {0x08000050, 0x450, 0x10, "section 'RW_IRAM1'"}};

// As avr-gcc links a program with EEPROM data, fuses, lock bits and the
// signature: .data runs in RAM (0x800100) and loads after .text.
std::vector<elf_segment> avr_segments() {
  return {{kPtLoad, 0x400, 0, 0, 0x40, 0x40},         {kPtLoad, 0x440, 0x800100, 0x40, 2, 2},
          {kPtLoad, 0x442, 0x810000, 0x810000, 2, 2}, {kPtLoad, 0x444, 0x820000, 0x820000, 3, 3},
          {kPtLoad, 0x447, 0x830000, 0x830000, 1, 1}, {kPtLoad, 0x448, 0x840000, 0x840000, 3, 3}};
}
elf_file avr_file() {
  return {.machine = kEmAvr,
          .segments = avr_segments(),
          .sections = {{".data", kShtProgbits, kWa, 0x800100, 0x440, 2},
                       {".text", kShtProgbits, kAx, 0, 0x400, 0x40},
                       {".bss", kShtNobits, kWa, 0x800102, 0x442, 4},
                       {".eeprom", kShtProgbits, kWa, 0x810000, 0x442, 2},
                       {".fuse", kShtProgbits, kWa, 0x820000, 0x444, 3},
                       {".lock", kShtProgbits, kWa, 0x830000, 0x447, 1},
                       {".signature", kShtProgbits, kShfAlloc, 0x840000, 0x448, 3}},
          .section_table = true};
}
const std::vector<expected_block> kAvrFlash = {{0x40, 0x440, 2, "section '.data'"},
                                               {0, 0x400, 0x40, "section '.text'"}};
const std::string kAvrLeftOut = " without this warning";
const std::vector<std::string> kAvrWarnings = {
    "image 'app.elf': section '.eeprom' (2 bytes at 0x00810000) is AVR EEPROM, not flash, and is left out; "
    "--remove-section=.eeprom leaves it out" +
        kAvrLeftOut,
    "image 'app.elf': section '.fuse' (3 bytes at 0x00820000) is AVR fuse memory, not flash, and is left "
    "out; --remove-section=.fuse leaves it out" +
        kAvrLeftOut,
    "image 'app.elf': section '.lock' (1 byte at 0x00830000) is AVR lock bit memory, not flash, and is left "
    "out; --remove-section=.lock leaves it out" +
        kAvrLeftOut,
    "image 'app.elf': section '.signature' (3 bytes at 0x00840000) is AVR signature memory, not flash, and "
    "is left out; --remove-section=.signature leaves it out" +
        kAvrLeftOut,
};

std::string segment_left_out(const std::string& segment, const std::string& memory) {
  return "image 'app.elf': segment " + segment + " is " + memory +
         ", not flash, and is left out; with the file's section headers kept, --remove-section would leave "
         "it "
         "out without this warning";
}

// Named sections in one flash segment, for the patterns.
elf_file named_file() {
  return {.segments = {{kPtLoad, 0x400, 0x08000000, 0x08000000, 0x50, 0x50}},
          .sections = {{".text", kShtProgbits, kAx, 0x08000000, 0x400, 0x20},
                       {".text.init", kShtProgbits, kAx, 0x08000020, 0x420, 0x10},
                       {".rodata", kShtProgbits, kShfAlloc, 0x08000030, 0x430, 0x10},
                       {".cfg1", kShtProgbits, kShfAlloc, 0x08000040, 0x440, 8},
                       {".cfg2", kShtProgbits, kShfAlloc, 0x08000048, 0x448, 8},
                       {".bss", kShtNobits, kWa, 0x20000000, 0x450, 0x40}},
          .section_table = true};
}
const expected_block kText = {0x08000000, 0x400, 0x20, "section '.text'"};
const expected_block kTextInit = {0x08000020, 0x420, 0x10, "section '.text.init'"};
const expected_block kRodata = {0x08000030, 0x430, 0x10, "section '.rodata'"};
const expected_block kCfg1 = {0x08000040, 0x440, 8, "section '.cfg1'"};
const expected_block kCfg2 = {0x08000048, 0x448, 8, "section '.cfg2'"};

// .data at 0x430..0x450 runs out of segment 0's file bytes (0x400..0x440).
// ELF32, two program headers: names at 0x74, section headers at 0x90,
// .data's (section 2) at 0xe0.
elf_file straddling_file(bool second_segment) {
  elf_file f = {.segments = {{kPtLoad, 0x400, 0x08000000, 0x08000000, 0x40, 0x40},
                             {kPtLoad, 0x440, 0x20000010, 0x08001000, 0x10, 0x10}},
                .sections = {{".text", kShtProgbits, kAx, 0x08000000, 0x400, 0x30},
                             {".data", kShtProgbits, kWa, 0x20000000, 0x430, 0x20}},
                .section_table = true};
  if (!second_segment)
    f.segments[1] = {kPtNote, 0x440, 0, 0, 0x10, 0x10};
  return f;
}
const std::string kStraddling =
    "image 'app.elf' offset 0xe0: the section '.data''s bytes at 0x430..0x450 lie only partly in the file "
    "bytes of segment 0 (0x400..0x440), and no segment holds them all to say where they load; "
    "--remove-section=.data leaves it out";

const placement_case kCases[] = {
    // The RW data packed after the code, where the startup code copies
    // it from: not at its RAM address, 384 MiB away.
    {"ArmlinkInitialValuesAfterTheCode", armlink_file(0x08000000), {}, kArmlinkBlocks, {}, ""},
    {"ArmlinkEveryPaddrZero", armlink_file(0), {}, kArmlinkBlocks, {}, ""},
    // .config lies past every PT_LOAD's file bytes: packed at its sh_addr
    // as objcopy packs it, and said so.
    {"SectionInNoSegment",
     {.segments = {{kPtLoad, 0x400, 0x08000000, 0x08000000, 0x40, 0x40}},
      .sections = {{".text", kShtProgbits, kAx, 0x08000000, 0x400, 0x40},
                   {".config", kShtProgbits, kShfAlloc, 0x08000100, 0x440, 4}},
      .section_table = true},
     {},
     {{0x08000000, 0x400, 0x40, "section '.text'"}, {0x08000100, 0x440, 4, "section '.config'"}},
     {"image 'app.elf': section '.config' (4 bytes at 0x08000100) lies in no PT_LOAD segment's file bytes, "
      "so the file gives it no load address; it is packed at its own address, as objcopy packs it; "
      "--remove-section=.config leaves it out"},
     ""},
    // No PT_LOAD at all, only a note: the sections' own addresses are all
    // the file gives, and nothing contradicts them.
    {"NoLoadSegments",
     {.segments = {{kPtNote, 0x400, 0x10000, 0x10000, 0x20, 0x20}},
      .sections = {{".text", kShtProgbits, kAx, 0x10000, 0x400, 0x20}},
      .section_table = true},
     {},
     {{0x10000, 0x400, 0x20, "section '.text'"}},
     {},
     ""},
    {"StraddlingTwoSegments", straddling_file(true), {}, {}, {}, kStraddling},
    {"RunningOutOfItsSegment", straddling_file(false), {}, {}, {}, kStraddling},
    {"StraddlingSectionRemoved",
     straddling_file(true),
     {.remove = {".data"}},
     {{0x08000000, 0x400, 0x30, "section '.text'"}},
     {},
     ""},

    {"AvrMemoriesLeftOut", avr_file(), {}, kAvrFlash, kAvrWarnings, ""},
    {"AvrMemoriesRemoved",
     avr_file(),
     {.remove = {".eeprom", ".fuse", ".lock", ".signature"}},
     kAvrFlash,
     {},
     ""},
    {"AvrMemoriesRemovedByPatterns",
     avr_file(),
     {.remove = {".e*", ".?u?e", ".lock", ".sig*"}},
     kAvrFlash,
     {},
     ""},
    // Chosen by name, EEPROM is still not flash.
    {"AvrOnlyEeprom", avr_file(), {.only = {".eeprom"}}, {}, {kAvrWarnings[0]}, ""},
    {"AvrOnlyText", avr_file(), {.only = {".text"}}, {kAvrFlash[1]}, {}, ""},
    {"AvrWithoutSectionHeaders",
     {.machine = kEmAvr, .segments = avr_segments()},
     {},
     {{0, 0x400, 0x40, "segment 0"}, {0x40, 0x440, 2, "segment 1"}},
     {segment_left_out("2 (2 bytes at 0x00810000)", "AVR EEPROM"),
      segment_left_out("3 (3 bytes at 0x00820000)", "AVR fuse memory"),
      segment_left_out("4 (1 byte at 0x00830000)", "AVR lock bit memory"),
      segment_left_out("5 (3 bytes at 0x00840000)", "AVR signature memory")},
     ""},
    // Other machines have flash at those addresses.
    {"ArmAtAvrEepromAddress",
     {.segments = {{kPtLoad, 0x400, 0x810000, 0x810000, 4, 4}},
      .sections = {{".eeprom", kShtProgbits, kWa, 0x810000, 0x400, 4}},
      .section_table = true},
     {},
     {{0x810000, 0x400, 4, "section '.eeprom'"}},
     {},
     ""},

    {"OnlyAWholeName", named_file(), {.only = {".text"}}, {kText}, {}, ""},
    {"OnlyAStar", named_file(), {.only = {".text*"}}, {kText, kTextInit}, {}, ""},
    {"OnlyEverything", named_file(), {.only = {"*"}}, {kText, kTextInit, kRodata, kCfg1, kCfg2}, {}, ""},
    {"OnlyAQuestionMark", named_file(), {.only = {".cfg?"}}, {kCfg1, kCfg2}, {}, ""},
    {"RemoveAQuestionMark", named_file(), {.remove = {".cfg?"}}, {kText, kTextInit, kRodata}, {}, ""},
    {"OnlyAndRemove",
     named_file(),
     {.only = {".text*", ".cfg1"}, .remove = {".text.init"}},
     {kText, kCfg1},
     {},
     ""},
    {"RemoveEverythingOnlyChose",
     named_file(),
     {.only = {".cfg1"}, .remove = {".cfg*"}},
     {},
     {},
     "image 'app.elf': --only-section and --remove-section leave none of its sections with contents; "
     "readelf -S lists them"},
    {"OnlyAMistypedName",
     named_file(),
     {.only = {".text", ".txet"}},
     {kText},
     {"image 'app.elf': --only-section=.txet matches no section of the file and adds nothing to the image; "
      "readelf -S lists its sections"},
     ""},
    // .bss is in the file, only without bytes to pack.
    {"OnlyASectionWithoutContents", named_file(), {.only = {".text", ".bss"}}, {kText}, {}, ""},
    // A mistyped name leaves in what it meant to leave out.
    {"RemoveAMistypedName",
     named_file(),
     {.remove = {".cfg1", ".confg"}},
     {kText, kTextInit, kRodata, kCfg2},
     {"image 'app.elf': --remove-section=.confg matches no section of the file and leaves nothing out of the "
      "image; readelf -S lists its sections"},
     ""},
    {"SelectionWithoutSectionHeaders",
     {.segments = {{kPtLoad, 0x400, 0x08000000, 0x08000000, 0x40, 0x40}}},
     {.remove = {".eeprom"}},
     {},
     {},
     "image 'app.elf' has no section headers to choose sections by: leave out --only-section and "
     "--remove-section to pack its PT_LOAD segments, or pack a file linked with its section headers"},
};

void PrintTo(const placement_case& c, std::ostream* out) {
  *out << c.name;
}

class ElfPlacement : public testing::TestWithParam<placement_case> {};

TEST_P(ElfPlacement, PlacesByTheSegmentsFileBytesAndLeavesOut) {
  const placement_case& c = GetParam();
  scratch_directory dir;
  const std::string elf = build_elf(c.file);
  write_file("app.elf", elf);
  std::vector<elf_block> got;
  std::vector<std::string> warnings;
  std::string err;
  bool ok = read_elf_blocks("app.elf", &got, &err, "rb", c.selection, &warnings);
  if (!c.error.empty()) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(c.error, err);
    return;
  }
  ASSERT_TRUE(ok) << err;
  std::vector<elf_block> expected;
  for (const expected_block& b : c.blocks)
    expected.push_back({b.address, elf.substr(b.offset, b.size), b.place});
  EXPECT_EQ(expected, got);
  EXPECT_EQ(c.warnings, as_warned(warnings));
}

INSTANTIATE_TEST_SUITE_P(Cases, ElfPlacement, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<placement_case>& row) { return row.param.name; });

// The laid-out image of the armlink file is its flash segment's file bytes
// as they stand, code and RW initial values, at the segment's address.
TEST(ElfPlacement, ArmlinkImageIsTheFlashLoadRegion) {
  scratch_directory dir;
  const std::string elf = build_elf(armlink_file(0x08000000));
  write_file("app.elf", elf);
  read_result image = read_image("app.elf");
  ASSERT_TRUE(image.ok) << image.err;
  EXPECT_EQ(0x08000000u, image.start);
  EXPECT_TRUE(image.bytes == elf.substr(0x400, 0x60)) << image.bytes.size() << " bytes";
}

const char kTlsSource[] = R"(
  .text
  .global _start
_start:
  .long 0x11223344, 0x55667788
  .section .rodata
  .ascii "read only"
  .data
  .long 0xdeadbeef
  .bss
  .space 32
  .section .tdata, "awT"
  .long 0x0badcafe
  .section .tbss, "awT", %nobits
  .space 16
)";

// The RAM data loaded in flash after the code, as GNU ld places it.
const char kFlashAndRam[] = R"(
MEMORY { FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 64K
         RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 16K }
SECTIONS { .text : { *(.text*) } > FLASH
           .rodata : { *(.rodata*) } > FLASH
           .tdata : { *(.tdata*) } > RAM AT > FLASH
           .tbss : { *(.tbss*) } > RAM
           .data : { *(.data*) } > RAM AT > FLASH
           .bss : { *(.bss*) } > RAM }
)";

// GNU ld puts every allocated section into a PT_LOAD whose file bytes and
// memory both hold it: its programs, thread-local data included, give no
// warning, and their images are objcopy's (elf_image_test.cc).
TEST(ElfPlacement, GnuLinkedProgramsGiveNoWarnings) {
  scratch_directory dir;
  write_file("app.s", kTlsSource);
  write_file("app.ld", kFlashAndRam);
  struct build {
    const char* what;
    const char* tool;
    std::string commands;
  };
  const build builds[] = {
      {"Cortex-M, flash and RAM", "arm-none-eabi-ld",
       "arm-none-eabi-as -o app.o app.s && arm-none-eabi-ld -T app.ld -o app.elf app.o"},
      {"Cortex-M, the default script", "arm-none-eabi-ld",
       "arm-none-eabi-as -o app.o app.s && arm-none-eabi-ld -o app.elf app.o"},
      {"host program", "ld", "as -o app.o app.s && ld -o app.elf app.o"},
      {"host shared object", "ld", "as -o app.o app.s && ld -shared -o app.elf app.o"},
  };
  for (const build& b : builds) {
    SCOPED_TRACE(b.what);
    if (!have_tool(b.tool))
      continue;
    shell(b.commands);
    std::vector<elf_block> blocks;
    std::vector<std::string> warnings;
    std::string err;
    ASSERT_TRUE(read_elf_blocks("app.elf", &blocks, &err, "rb", {}, &warnings)) << err;
    EXPECT_FALSE(blocks.empty());
    EXPECT_EQ(std::vector<std::string>{}, warnings);
  }
}

}  // namespace
