// Which sections the ELF reader packs: the --only-section and
// --remove-section patterns. Each file is described with the ELF builder;
// the expected blocks are its bytes at the offsets worked out here, and the
// lines those the reader means to write.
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

const placement_case kCases[] = {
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
    {"RemoveANameNotInTheFile",
     named_file(),
     {.remove = {".eeprom"}},
     {kText, kTextInit, kRodata, kCfg1, kCfg2},
     {},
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
  EXPECT_EQ(c.warnings, warnings);
}

INSTANTIATE_TEST_SUITE_P(Cases, ElfPlacement, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<placement_case>& row) { return row.param.name; });
}  // namespace
