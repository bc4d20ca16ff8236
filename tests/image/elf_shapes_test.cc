// The ELF reader on shapes of file that the linked fixtures of
// elf_image_test.cc do not have, each described with the ELF builder: the
// blocks it indexes (load address, bytes, the place an error line names)
// are worked out here by hand from the fixture, and where objcopy takes the
// file the laid-out image is compared with `objcopy -O binary`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elf_builder.h"

using namespace ovpack;

namespace {

struct expected_block {
  uint64_t address, offset, size;
  std::string place;
};

struct shape {
  const char* name;
  elf_file file;
  std::vector<expected_block> blocks;
  bool objcopy;             // objcopy takes the file: its image is compared too
  const char* known_fault;  // non-null: the row is skipped, for this reason
};

constexpr uint64_t kAx = kShfAlloc | kShfExec, kWa = kShfWrite | kShfAlloc, kWat = kWa | kShfTls;

// Segments for a file without section headers; segment 0 starts at offset
// 0 and so holds the ELF header and the program header table, which the
// image leaves out. The note, the segment of no file bytes (.bss) and the
// one of headers only add no block.
const std::vector<elf_segment> kBareSegments = {
    {kPtLoad, 0, 0x08000000, 0x08000000, 0x480, 0x480},
    {kPtNote, 0x480, 0, 0, 0x10, 0x10},
    {kPtLoad, 0x490, 0x20000000, 0x08000490, 0x20, 0x40},
    {kPtLoad, 0x4b0, 0x20001000, 0x20001000, 0, 0x100},
    {kPtLoad, 0, 0x1000, 0x1000, 0x40, 0x40},
};

// 0x35 bytes of code at 0x8000, 4 bytes of data loaded after them, their
// file bytes far apart.
const std::vector<elf_segment> kCodeAndData = {
    {kPtLoad, 0x1000, 0x8000, 0x8000, 0x35, 0x35},
    {kPtLoad, 0x2000, 0x20000000, 0x8035, 4, 4},
};

const std::vector<elf_section> kTextAndRodata = {
    {".text", kShtProgbits, kAx, 0x10000, 0x400, 0x20},
    {".rodata", kShtProgbits, kShfAlloc, 0x10020, 0x420, 0x10},
};
const std::vector<elf_segment> kTextAndRodataSegment = {{kPtLoad, 0x400, 0x10000, 0x10000, 0x30, 0x30}};

const shape kShapes[] = {
    // Headers end at 0x34 + 5 * 0x20 = 0xd4.
    {"NoSectionTable32",
     {.segments = kBareSegments},
     {{0x080000d4, 0xd4, 0x3ac, "segment 0"}, {0x08000490, 0x490, 0x20, "segment 2"}},
     false,
     nullptr},
    // Headers end at 0x40 + 5 * 0x38 = 0x158.
    {"NoSectionTable64BigEndian",
     {.elf_class = 2, .big = true, .machine = 21, .segments = kBareSegments},
     {{0x08000158, 0x158, 0x328, "segment 0"}, {0x08000490, 0x490, 0x20, "segment 2"}},
     false,
     nullptr},
    // The program header table after the segment's bytes: only the ELF
    // header lies in the segment.
    {"NoSectionTableProgramHeadersAfterTheData",
     {.segments = {{kPtLoad, 0, 0x08000000, 0x08000000, 0x100, 0x100}}, .phoff = 0x100},
     {{0x08000034, 0x34, 0xcc, "segment 0"}},
     false,
     nullptr},
    // The program header table (0x1800..0x1840) between the segments' bytes,
    // in neither: both are packed whole.
    {"NoSectionTableProgramHeadersBetweenTheSegments",
     {.segments = kCodeAndData, .phoff = 0x1800},
     {{0x8000, 0x1000, 0x35, "segment 0"}, {0x8035, 0x2000, 4, "segment 1"}},
     false,
     nullptr},
    {"NoSectionTableProgramHeadersBetweenTheSegments64BigEndian",
     {.elf_class = 2, .big = true, .machine = 21, .segments = kCodeAndData, .phoff = 0x1800},
     {{0x8000, 0x1000, 0x35, "segment 0"}, {0x8035, 0x2000, 4, "segment 1"}},
     false,
     nullptr},
    // The table at 0x2004..0x2044, after every segment's bytes.
    {"NoSectionTableProgramHeadersAtTheEndOfTheFile",
     {.segments = kCodeAndData, .phoff = 0x2004},
     {{0x8000, 0x1000, 0x35, "segment 0"}, {0x8035, 0x2000, 4, "segment 1"}},
     false,
     nullptr},
    // Header bytes that do not start a segment load with it like the rest
    // of its bytes: the table (0x1010..0x1050) in the middle of segment 0,
    // at the end of segment 1 (0x2004..0x2044).
    {"NoSectionTableProgramHeadersInTheMiddleOfASegment",
     {.segments = {{kPtLoad, 0x1000, 0x8000, 0x8000, 0x80, 0x80}, {kPtLoad, 0x2000, 0x9000, 0x9000, 4, 4}},
      .phoff = 0x1010},
     {{0x8000, 0x1000, 0x80, "segment 0"}, {0x9000, 0x2000, 4, "segment 1"}},
     false,
     nullptr},
    {"NoSectionTableProgramHeadersAtTheEndOfASegment",
     {.segments = {{kPtLoad, 0x1000, 0x8000, 0x8000, 0x35, 0x35},
                   {kPtLoad, 0x2000, 0x9000, 0x9000, 0x44, 0x44}},
      .phoff = 0x2004},
     {{0x8000, 0x1000, 0x35, "segment 0"}, {0x9000, 0x2000, 0x44, "segment 1"}},
     false,
     nullptr},
    // Segment 0 starts with the ELF header, which is left out; the table
    // (0x100..0x120) follows 0xcc bytes that are not headers and is packed.
    {"NoSectionTableProgramHeadersAfterAGapInTheFirstSegment",
     {.segments = {{kPtLoad, 0, 0x08000000, 0x08000000, 0x200, 0x200}}, .phoff = 0x100},
     {{0x08000034, 0x34, 0x1cc, "segment 0"}},
     false,
     nullptr},
    {"EveryPaddrZeroSectionsAtTheirOwnAddresses",
     {.segments = {{kPtLoad, 0x400, 0x20000000, 0, 0x40, 0x40}, {kPtLoad, 0x440, 0x20000100, 0, 0x10, 0x10}},
      .sections = {{".text", kShtProgbits, kAx, 0x20000000, 0x400, 0x40},
                   {".data", kShtProgbits, kWa, 0x20000100, 0x440, 0x10}},
      .section_table = true},
     {{0x20000000, 0x400, 0x40, "section '.text'"}, {0x20000100, 0x440, 0x10, "section '.data'"}},
     true,
     nullptr},
    // .data runs in RAM and loads in flash after .text; .config lies in no
    // segment and loads at its own address.
    {"PhysicalAddressesFromTheSegments",
     {.segments = {{kPtLoad, 0x400, 0x08000000, 0x08000000, 0x40, 0x40},
                   {kPtLoad, 0x440, 0x20000000, 0x08000040, 0x10, 0x20}},
      .sections = {{".text", kShtProgbits, kAx, 0x08000000, 0x400, 0x40},
                   {".data", kShtProgbits, kWa, 0x20000000, 0x440, 0x10},
                   {".bss", kShtNobits, kWa, 0x20000010, 0x450, 0x10},
                   {".config", kShtProgbits, kShfAlloc, 0x08000100, 0x450, 4}},
      .section_table = true},
     {{0x08000000, 0x400, 0x40, "section '.text'"},
      {0x08000040, 0x440, 0x10, "section '.data'"},
      {0x08000100, 0x450, 4, "section '.config'"}},
     true,
     nullptr},
    // Only allocated sections are flash: a writable one that is not
    // allocated, like the comments and debug sections, is left out.
    {"SectionsNotAllocatedAreLeftOut",
     {.segments = {{kPtLoad, 0x400, 0x08000000, 0x08000000, 0x20, 0x20}},
      .sections = {{".text", kShtProgbits, kAx, 0x08000000, 0x400, 0x20},
                   {".comment", kShtProgbits, 0, 0, 0x420, 0x10},
                   {".scratch", kShtProgbits, kShfWrite, 0x08000100, 0x430, 0x10}},
      .section_table = true},
     {{0x08000000, 0x400, 0x20, "section '.text'"}},
     true,
     nullptr},
    // .data lies in the file bytes of both segments, but only the second
    // holds its address in memory: that one gives its load address.
    {"TheSegmentThatHoldsTheSectionInMemory",
     {.segments = {{kPtLoad, 0x400, 0x20000000, 0x08000000, 0x40, 0x40},
                   {kPtLoad, 0x400, 0x30000000, 0x09000000, 0x40, 0x40}},
      .sections = {{".data", kShtProgbits, kWa, 0x30000020, 0x420, 0x10}},
      .section_table = true},
     {{0x09000020, 0x420, 0x10, "section '.data'"}},
     false,
     nullptr},
    // A section longer than one read of the image: the cursor moves on
    // after each.
    {"ASectionReadInManyPieces",
     {.segments = {{kPtLoad, 0x400, 0x08000000, 0x08000000, 5000, 5000}},
      .sections = {{".text", kShtProgbits, kAx, 0x08000000, 0x400, 5000}},
      .section_table = true},
     {{0x08000000, 0x400, 5000, "section '.text'"}},
     true,
     nullptr},
    // Only a PT_LOAD gives a load address: the note segment before it,
    // which also covers .text, does not.
    {"ANoteSegmentGivesNoLoadAddress",
     {.segments = {{kPtNote, 0x400, 0x08000000, 0x00100000, 0x20, 0x20},
                   {kPtLoad, 0x400, 0x08000000, 0x08000000, 0x20, 0x20}},
      .sections = {{".text", kShtProgbits, kAx, 0x08000000, 0x400, 0x20}},
      .section_table = true},
     {{0x08000000, 0x400, 0x20, "section '.text'"}},
     false,
     nullptr},
    // .tdata is in both the PT_LOAD and the PT_TLS; .tbss takes no room in
    // the PT_LOAD, so .data shares its address.
    {"ThreadLocalData",
     {.segments = {{kPtLoad, 0x400, 0x08000000, 0x08000000, 0x20, 0x20},
                   {kPtLoad, 0x420, 0x20000000, 0x08000020, 0x10, 0x10},
                   {kPtTls, 0x420, 0x20000000, 0x08000020, 0x8, 0x18}},
      .sections = {{".text", kShtProgbits, kAx, 0x08000000, 0x400, 0x20},
                   {".tdata", kShtProgbits, kWat, 0x20000000, 0x420, 8},
                   {".tbss", kShtNobits, kWat, 0x20000008, 0x428, 0x10},
                   {".data", kShtProgbits, kWa, 0x20000008, 0x428, 8}},
      .section_table = true},
     {{0x08000000, 0x400, 0x20, "section '.text'"},
      {0x08000020, 0x420, 8, "section '.tdata'"},
      {0x08000028, 0x428, 8, "section '.data'"}},
     true,
     nullptr},
    {"ExtendedSectionNumbering64",
     {.elf_class = 2,
      .machine = kEmX86_64,
      .segments = kTextAndRodataSegment,
      .sections = kTextAndRodata,
      .section_table = true,
      .extended_numbering = true},
     {{0x10000, 0x400, 0x20, "section '.text'"}, {0x10020, 0x420, 0x10, "section '.rodata'"}},
     true,
     nullptr},
    {"ExtendedSectionNumbering32BigEndian",
     {.big = true,
      .segments = kTextAndRodataSegment,
      .sections = kTextAndRodata,
      .section_table = true,
      .extended_numbering = true},
     {{0x10000, 0x400, 0x20, "section '.text'"}, {0x10020, 0x420, 0x10, "section '.rodata'"}},
     true,
     nullptr},
    // The file is 0x440 bytes: .text's last byte is the file's.
    {"SectionEndsAtTheEndOfTheFile",
     {.segments = {{kPtLoad, 0x400, 0x08000000, 0x08000000, 0x40, 0x40}},
      .sections = {{".text", kShtProgbits, kAx, 0x08000000, 0x400, 0x40}},
      .section_table = true},
     {{0x08000000, 0x400, 0x40, "section '.text'"}},
     true,
     nullptr},
    {"SectionEndsAt4GiB32",
     {.segments = {{kPtLoad, 0x400, 0xffffffc0, 0xffffffc0, 0x40, 0x40}},
      .sections = {{".top", kShtProgbits, kAx, 0xffffffc0, 0x400, 0x40}},
      .section_table = true,
      .file_size = 0x480},
     {{0xffffffc0, 0x400, 0x40, "section '.top'"}},
     true,
     nullptr},
    {"SectionEndsAt4GiB64",
     {.elf_class = 2,
      .machine = kEmX86_64,
      .segments = {{kPtLoad, 0x400, 0xffffffc0, 0xffffffc0, 0x40, 0x40}},
      .sections = {{".top", kShtProgbits, kAx, 0xffffffc0, 0x400, 0x40}},
      .section_table = true,
      .file_size = 0x480},
     {{0xffffffc0, 0x400, 0x40, "section '.top'"}},
     true,
     nullptr},
    // A name table that has no bytes in the file names no section: the
    // places are the sections' numbers.
    {"NobitsSectionNameTable",
     {.segments = kTextAndRodataSegment,
      .sections = kTextAndRodata,
      .section_table = true,
      .names_type = kShtNobits},
     {{0x10000, 0x400, 0x20, "section 1"}, {0x10020, 0x420, 0x10, "section 2"}},
     false,
     nullptr},
    {"SectionNameTableIndexPastTheTable",
     {.segments = kTextAndRodataSegment, .sections = kTextAndRodata, .section_table = true, .shstrndx = 9},
     {{0x10000, 0x400, 0x20, "section 1"}, {0x10020, 0x420, 0x10, "section 2"}},
     false,
     nullptr},
    // ELF32 with kTextAndRodata: section headers at 0x70, .text's at
    // 0x98, .shstrtab's at 0xe8; sh_offset is at 16 in the header.
    {"SectionNameTablePastTheEndOfTheFile",
     {.segments = kTextAndRodataSegment,
      .sections = kTextAndRodata,
      .section_table = true,
      .patches = {{0xe8 + 16, {0, 0, 0, 0x7f}}}},
     {{0x10000, 0x400, 0x20, "section 1"}, {0x10020, 0x420, 0x10, "section 2"}},
     false,
     nullptr},
    {"SectionNamePastTheNameTable",
     {.segments = kTextAndRodataSegment,
      .sections = kTextAndRodata,
      .section_table = true,
      .patches = {{0x98, {'\xff', 0, 0, 0}}}},
     {{0x10000, 0x400, 0x20, "section 1"}, {0x10020, 0x420, 0x10, "section '.rodata'"}},
     false,
     nullptr},
    // Error lines name a section in at most 63 characters.
    {"LongSectionName",
     {.segments = kTextAndRodataSegment,
      .sections = {{std::string(70, 'n'), kShtProgbits, kAx, 0x10000, 0x400, 0x20}},
      .section_table = true},
     {{0x10000, 0x400, 0x20, "section '" + std::string(63, 'n') + "'"}},
     true,
     nullptr},
    {"NoProgramHeaders",
     {.sections = kTextAndRodata, .section_table = true},
     {{0x10000, 0x400, 0x20, "section '.text'"}, {0x10020, 0x420, 0x10, "section '.rodata'"}},
     true,
     nullptr},
    // Four section headers at 0x430..0x4d0, the end of the file.
    {"SectionTableEndsAtTheEndOfTheFile",
     {.segments = kTextAndRodataSegment, .sections = kTextAndRodata, .section_table = true, .shoff = 0x430},
     {{0x10000, 0x400, 0x20, "section '.text'"}, {0x10020, 0x420, 0x10, "section '.rodata'"}},
     true,
     nullptr},
    // Table entries larger than the records: the records are read at the
    // entries' starts.
    {"EntriesLargerThanTheRecords",
     {.segments = kTextAndRodataSegment,
      .sections = kTextAndRodata,
      .section_table = true,
      .phentsize = 0x40,
      .shentsize = 0x50},
     {{0x10000, 0x400, 0x20, "section '.text'"}, {0x10020, 0x420, 0x10, "section '.rodata'"}},
     false,
     nullptr},
};

void PrintTo(const shape& s, std::ostream* out) {
  *out << s.name;
}

class ElfShapes : public testing::TestWithParam<shape> {};

TEST_P(ElfShapes, IndexesTheBlocksAndMatchesObjcopy) {
  const shape& s = GetParam();
  if (s.known_fault != nullptr)
    GTEST_SKIP() << "known fault: " << s.known_fault;
  scratch_directory dir;
  const std::string elf = build_elf(s.file);
  write_file("app.elf", elf);

  std::vector<elf_block> expected;
  for (const expected_block& b : s.blocks)
    expected.push_back({b.address, elf.substr(b.offset, b.size), b.place});
  std::vector<elf_block> got;
  std::string err;
  ASSERT_TRUE(read_elf_blocks("app.elf", &got, &err)) << err;
  EXPECT_EQ(expected, got);

  read_result image = read_image("app.elf");
  ASSERT_TRUE(image.ok) << image.err;
  EXPECT_EQ(s.blocks.front().address, image.start);
  // The host's objcopy knows no ARM files; the cross one knows no others.
  const std::string objcopy = s.file.machine == kEmArm ? "arm-none-eabi-objcopy" : "objcopy";
  if (s.objcopy && have_tool(objcopy)) {
    std::string reference = objcopy_image("app.elf", "", objcopy);
    EXPECT_TRUE(image.bytes == reference)
        << "differs from objcopy: " << image.bytes.size() << " bytes, objcopy " << reference.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ElfShapes, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<shape>& row) { return row.param.name; });

}  // namespace
