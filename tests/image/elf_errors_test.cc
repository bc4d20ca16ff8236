// Every error line of the ELF reader, each reached by a file the ELF
// builder describes: the expected lines say what the reader means to say
// (which field at which offset, which count), worked out from the fixture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "elf_builder.h"

using namespace ovpack;

namespace {

struct malformed {
  const char* name;
  elf_file file;
  std::string message;
  const char* mode = "rb";            // of the stream read_elf is given
  const char* known_fault = nullptr;  // non-null: the row is skipped, for this reason
};

constexpr uint64_t kAx = kShfAlloc | kShfExec;

// One PT_LOAD of one section, .text, at 0x08000000. ELF32: program header
// at 0x34, names at 0x54, section headers at 0x68 (.text's at 0x90), .text
// at 0x400..0x440, the end of the file. ELF64: program header at 0x40,
// section headers at 0x90 (.text's at 0xd0).
elf_file one_section(unsigned elf_class = 1) {
  return {.elf_class = elf_class,
          .machine = elf_class == 2 ? kEmX86_64 : kEmArm,
          .segments = {{kPtLoad, 0x400, 0x08000000, 0x08000000, 0x40, 0x40}},
          .sections = {{".text", kShtProgbits, kAx, 0x08000000, 0x400, 0x40}},
          .section_table = true};
}

template <typename Change>
elf_file one_section(unsigned elf_class, Change change) {
  elf_file f = one_section(elf_class);
  change(f);
  return f;
}

// The same without section headers: the segment's bytes are the image.
elf_file one_segment(unsigned elf_class, uint64_t paddr) {
  return {.elf_class = elf_class,
          .machine = elf_class == 2 ? kEmX86_64 : kEmArm,
          .segments = {{kPtLoad, 0x400, 0x08000000, paddr, 0x40, 0x40}}};
}

const std::string kAt = "image 'app.elf' offset ";
const std::string kFileEnd = " runs past the end of the file (1088 bytes)";

const malformed kMalformed[] = {
    {"IdentificationCut", one_section(1, [](elf_file& f) { f.file_size = 6; }),
     kAt + "0x0: the ELF identification runs past the end of the file (6 bytes)"},
    {"NotElf",
     one_section(1,
                 [](elf_file& f) {
                   f.patches = {{3, "G"}};
                 }),
     kAt + "0x0: not an ELF file"},
    {"ClassZero",
     one_section(1,
                 [](elf_file& f) {
                   f.patches = {{4, std::string(1, '\0')}};
                 }),
     kAt + "0x4: ELF class 0 is neither 32-bit (1) nor 64-bit (2)"},
    {"ClassThree", one_section(3), kAt + "0x4: ELF class 3 is neither 32-bit (1) nor 64-bit (2)"},
    {"ByteOrderThree",
     one_section(1,
                 [](elf_file& f) {
                   f.patches = {{5, "\x03"}};
                 }),
     kAt + "0x5: byte order 3 is neither little (1) nor big-endian (2)"},
    {"Header32Cut", one_section(1, [](elf_file& f) { f.file_size = 40; }),
     kAt + "0x0: the ELF header runs past the end of the file (40 bytes)"},
    {"Header64Cut", one_section(2, [](elf_file& f) { f.file_size = 63; }),
     kAt + "0x0: the ELF header runs past the end of the file (63 bytes)"},
    {"Relocatable", one_section(1, [](elf_file& f) { f.type = 1; }),
     "image 'app.elf' is a relocatable object (ELF type 1), not a linked program: link it first"},
    {"TypeNone", one_section(1, [](elf_file& f) { f.type = 0; }),
     kAt + "0x10: ELF type 0 is not a linked program (2 or 3)"},
    {"TypeCore64", one_section(2, [](elf_file& f) { f.type = 4; }),
     kAt + "0x10: ELF type 4 is not a linked program (2 or 3)"},
    // e_machine is at 0x12; the big-endian row shows it read in the file's
    // byte order.
    {"WordAddressedC2000", one_section(1, [](elf_file& f) { f.machine = 141; }),
     kAt + "0x12: ELF machine 141 (TI C2000) addresses 16-bit words, not bytes: convert the program to Intel "
           "HEX "
           "with byte addresses (hex2000 --intel -memwidth 8 -romwidth 8 -o app.hex app.out) and pack that"},
    // As XC16 links one: at word addresses, read as bytes, '.ndata' would
    // lie inside '.text'. The machine is refused before any overlap.
    {"WordAddressedDsPic",
     {.machine = 118,
      .sections = {{".text", kShtProgbits, kAx, 0x1000, 0x400, 0x40},
                   {".ndata", kShtProgbits, kShfAlloc | kShfWrite, 0x1008, 0x440, 0x10}},
      .section_table = true},
     kAt + "0x12: ELF machine 118 (Microchip dsPIC/PIC24) addresses 16-bit words, not bytes: convert it with "
           "xc16-bin2hex and pack the HEX"},
    {"WordAddressedC5500BigEndian",
     one_section(1,
                 [](elf_file& f) {
                   f.machine = 142;
                   f.big = true;
                 }),
     kAt +
         "0x12: ELF machine 142 (TI C5500) addresses 16-bit words, not bytes: convert the file to Intel HEX "
         "with the toolchain's hex utility (hex55) first and pack that"},
    // The line points at e_phentsize: 0x2a in ELF32, 0x36 in ELF64.
    {"ProgramHeaderEntriesTooSmall32", one_section(1, [](elf_file& f) { f.phentsize = 16; }),
     kAt + "0x2a: program header entries of 16 bytes, fewer than the 32 of a program header"},
    {"ProgramHeaderEntriesTooSmall64", one_section(2, [](elf_file& f) { f.phentsize = 48; }),
     kAt + "0x36: program header entries of 48 bytes, fewer than the 56 of a program header"},
    {"ProgramHeaderTableCut",
     one_section(1,
                 [](elf_file& f) {
                   f.phoff = 0x430;
                   f.names_offset = 0x54;
                   f.file_size = 0x440;
                 }),
     kAt + "0x430: the program header table" + kFileEnd},
    // The second entry starts at the end of the file.
    {"ProgramHeaderTableCutAtTheSecondEntry",
     one_section(1,
                 [](elf_file& f) {
                   f.segments.push_back(f.segments[0]);
                   f.phoff = 0x420;
                   f.names_offset = 0x54;
                   f.file_size = 0x440;
                 }),
     kAt + "0x440: the program header table" + kFileEnd},
    {"ProgramHeaderTableNear16EiB",
     one_section(2,
                 [](elf_file& f) {
                   f.phoff = 0xfffffffffffffff0;
                   f.names_offset = 0x78;
                 }),
     kAt + "0xfffffffffffffff0: the program header table" + kFileEnd},
    // e_shentsize is at 0x2e in ELF32, 0x3a in ELF64.
    {"SectionHeaderEntriesTooSmall32", one_section(1, [](elf_file& f) { f.shentsize = 20; }),
     kAt + "0x2e: section header entries of 20 bytes, fewer than the 40 of a section header"},
    {"SectionHeaderEntriesTooSmall64", one_section(2, [](elf_file& f) { f.shentsize = 40; }),
     kAt + "0x3a: section header entries of 40 bytes, fewer than the 64 of a section header"},
    {"SectionHeaderTableAfterTheEnd",
     one_section(1,
                 [](elf_file& f) {
                   f.shoff = 0x1000;
                   f.file_size = 0x440;
                 }),
     kAt + "0x1000: the section header table" + kFileEnd},
    // 20 bytes of the 40 of section 0 are in the file.
    {"SectionHeaderTableCutInSectionZero",
     one_section(1,
                 [](elf_file& f) {
                   f.shoff = 0x440;
                   f.file_size = 0x454;
                 }),
     kAt + "0x440: the section header table runs past the end of the file (1108 bytes)"},
    {"SectionCountPastTheEnd", one_section(1, [](elf_file& f) { f.shnum = 200; }),
     kAt + "0x68: the section header table of 200 entries" + kFileEnd},
    {"ExtendedSectionCountPastTheEnd32",
     one_section(1,
                 [](elf_file& f) {
                   f.extended_numbering = true;
                   f.section0_size = 0xffffffff;
                 }),
     kAt + "0x68: the section header table of 4294967295 entries" + kFileEnd},
    {"ExtendedSectionCountPastTheEnd64",
     one_section(2,
                 [](elf_file& f) {
                   f.extended_numbering = true;
                   f.section0_size = 0xffffffffffffffff;
                 }),
     kAt + "0x90: the section header table of 18446744073709551615 entries" + kFileEnd},
    {"SectionOneBytePastTheEnd", one_section(1, [](elf_file& f) { f.file_size = 0x43f; }),
     kAt + "0x90: the section '.text''s bytes at 0x400..0x440 run past the end of the file (1087 bytes)"},
    // .text's sh_offset made 0x7f000000.
    {"SectionFarPastTheEnd",
     one_section(1,
                 [](elf_file& f) {
                   f.patches = {{0x90 + 16, {0, 0, 0, 0x7f}}};
                 }),
     kAt + "0x90: the section '.text''s bytes at 0x7f000000..0x7f000040 run past the end of the file (1088 "
           "bytes)"},
    // .text's sh_offset made 0xfffffffffffffff0: its end needs a 65th bit.
    {"SectionNear16EiB64",
     one_section(2,
                 [](elf_file& f) {
                   f.patches = {{0xd0 + 24, std::string("\xf0") + std::string(7, '\xff')}};
                 }),
     kAt + "0xd0: the section '.text''s bytes at 0xfffffffffffffff0..0x10000000000000030 run past the end "
           "of the file (1088 bytes)"},
    {"SectionPast4GiB",
     one_section(1,
                 [](elf_file& f) {
                   f.segments[0].vaddr = f.segments[0].paddr = 0xffffffc1;
                   f.sections[0].addr = 0xffffffc1;
                 }),
     kAt + "0x90: the section '.text' loads at 0xffffffc1..0x100000000, at or above 4 GiB"},
    // .text runs at 0x08000000 and loads at 0xfffffff0.
    {"SectionLoadAddressPast4GiB", one_section(1, [](elf_file& f) { f.segments[0].paddr = 0xfffffff0; }),
     kAt + "0x90: the section '.text' loads at 0xfffffff0..0x10000002f, at or above 4 GiB"},
    {"SectionAt4GiB64",
     one_section(2, [](elf_file& f) { f.sections[0].addr = f.segments[0].paddr = 1ull << 32; }),
     kAt + "0xd0: the section '.text' loads at 0x100000000..0x10000003f, at or above 4 GiB"},
    {"SegmentOneBytePastTheEnd",
     [] {
       elf_file f = one_segment(1, 0x08000000);
       f.file_size = 0x43f;
       return f;
     }(),
     kAt + "0x34: the segment 0's bytes at 0x400..0x440 run past the end of the file (1087 bytes)"},
    {"SegmentPast4GiB", one_segment(1, 0xffffffe0),
     kAt + "0x34: the segment 0 loads at 0xffffffe0..0x10000001f, at or above 4 GiB"},
    {"SegmentNear16EiB64", one_segment(2, 0xffffffffffffffe0),
     kAt + "0x40: the segment 0 loads at 0xffffffffffffffe0..0x1000000000000001f, at or above 4 GiB"},
    // Segment 0 holds only the headers; segment 1's header is at 0x40 + 0x38.
    {"SecondSegmentPast4GiB64",
     [] {
       elf_file f = one_segment(2, 0xffffffe0);
       f.segments.insert(f.segments.begin(), {kPtLoad, 0, 0x1000, 0x1000, 0x40, 0x40});
       return f;
     }(),
     kAt + "0x78: the segment 1 loads at 0xffffffe0..0x10000001f, at or above 4 GiB"},
    // A stream open for writing only: every read fails.
    {"ReadFails", one_section(), "cannot read image 'app.elf': Bad file descriptor", "a"},
};

void PrintTo(const malformed& m, std::ostream* out) {
  *out << m.name;
}

class ElfErrors : public testing::TestWithParam<malformed> {};

TEST_P(ElfErrors, NamesTheFaultAndWhereItIs) {
  const malformed& m = GetParam();
  if (m.known_fault != nullptr)
    GTEST_SKIP() << "known fault: " << m.known_fault;
  scratch_directory dir;
  write_file("app.elf", build_elf(m.file));
  std::vector<elf_block> blocks;
  std::string err;
  EXPECT_FALSE(read_elf_blocks("app.elf", &blocks, &err, m.mode));
  EXPECT_EQ(m.message, err);
}

INSTANTIATE_TEST_SUITE_P(Malformed, ElfErrors, testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<malformed>& row) { return row.param.name; });

TEST(ElfErrors, RefusesAPipe) {
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  close(ends[1]);
  std::string err;
  EXPECT_EQ(nullptr, read_elf(fdopen(ends[0], "rb"), "app.elf", &err));
  EXPECT_EQ("image 'app.elf': an ELF image needs a seekable file, not a pipe", err);
}

// A regular file that holds fewer bytes than its size says, as sysfs
// attributes do (4096 bytes by stat, "0\n" read): it changed after its size
// was taken.
TEST(ElfErrors, FileShorterThanItsSize) {
  const char* const candidates[] = {"/sys/kernel/profiling", "/sys/kernel/mm/ksm/run"};
  for (const char* name : candidates) {
    struct stat st;
    FILE* file = fopen(name, "rb");
    if (file == nullptr)
      continue;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 16) {
      fclose(file);
      continue;
    }
    std::string err;
    EXPECT_EQ(nullptr, read_elf(file, name, &err));
    EXPECT_EQ(std::string("image '") + name + "' offset 0x0: the file is shorter than it was", err);
    return;
  }
  GTEST_SKIP() << "no file here reads shorter than its size";
}

// .text lies far from the headers, out of the stream's buffer of what the
// headers' reads brought in, so its bytes are read from the file again.
TEST(ElfErrors, ImageCutAfterItWasIndexed) {
  scratch_directory dir;
  write_file("app.elf", build_elf(one_section(
                            1, [](elf_file& f) { f.segments[0].offset = f.sections[0].offset = 0x10000; })));
  std::string err;
  std::unique_ptr<indexed_image> image = read_elf(fopen("app.elf", "rb"), "app.elf", &err);
  ASSERT_NE(nullptr, image) << err;
  ASSERT_EQ(1u, image->blocks.size());
  ASSERT_EQ(0, truncate("app.elf", 0x10020));
  std::unique_ptr<block_cursor> cursor = image->cursor();
  unsigned char bytes[0x40];
  ASSERT_TRUE(cursor->seek(image->blocks[0], 0, &err)) << err;
  EXPECT_FALSE(cursor->read(bytes, sizeof bytes, &err));
  EXPECT_EQ("image 'app.elf' changed while it was being read", err);
  EXPECT_EQ("section '.text'", cursor->place());
}

}  // namespace
