// The tool on Intel HEX, S-record and ELF images: each accepted fixture
// packs the bytes the tools of the field (objcopy, srec_cat) make of it, at
// its lowest address; each malformed one gets its one error line, exit 1,
// and nothing written. The fixtures are made here with those tools, so the
// table runs on the Windows executable under Wine as it does here.
#include <cstdio>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "image_records.h"

namespace {

// Runs the packer on image files placed in the test directory and checks its standard error, exit
// status and the ovpack.bin it leaves behind. Inputs come from external tools through Shell, from
// record helpers such as ihex_line, or from literal text with checksums worked out by hand.
// Accepted images are compared with a reference binary, with a run on a plainer input, or with a
// header built in the test. Runs share one directory and the default output name, so table-driven
// tests remove files between cases; otherwise a leftover could satisfy or upset a later check.
class ImageFormatsTest : public OvpackTest {
 protected:
  // Runs a shell command in the test directory.
  void Shell(const std::string& command) {
    // A fatal assertion returns from this helper only, so the calling test carries on after a
    // failed command. The cd belongs to the child shell, so the test process keeps its own working
    // directory.
    ASSERT_EQ(0, std::system(("cd '" + Path("") + "' && " + command).c_str())) << command;
  }
};

// Builds one contiguous image and one with a gap, each as Intel HEX and as S-records, then has the
// reference tools flatten them to raw binaries. The table runs the packer on each form and expects
// the flattened bytes at the lowest address.
TEST_F(ImageFormatsTest, PacksWhatTheReferenceToolsMakeAtTheImagesOwnAddress) {
  if (!have_tool("objcopy") || !have_tool("srec_cat"))
    GTEST_SKIP() << "objcopy and srec_cat are needed (Debian: binutils, srecord)";
  // 5000 bytes are 0x1388, so at 0x20000 this block ends at 0x21388. The second block starts at
  // 0x21400, which leaves a gap of 120 bytes to be filled.
  WriteFile("a.bin", pattern_bytes(5000, 1, 7));
  WriteFile("b.bin", pattern_bytes(77, 2, 7));
  Shell("objcopy -I binary -O ihex --change-addresses 0x08000000 a.bin app.hex");
  Shell("objcopy -I binary -O srec --change-addresses 0x08000000 a.bin app.s19");
  Shell("srec_cat a.bin -binary -offset 0x20000 b.bin -binary -offset 0x21400 -o gaps.hex -intel");
  Shell(
      "srec_cat a.bin -binary -offset 0x20000 b.bin -binary -offset 0x21400 -execution-start-address=0x20000 "
      "-o gaps.mot -motorola");
  // Same records under a name that does not tell the format, for the cases that give --format.
  Shell("cp app.hex hex.txt");
  // One option a line; the table passes this file with -f, so both options must take effect from
  // there.
  WriteFile("opts.txt", "--format=ihex\n--max-fill=0x1400\n");
  Shell("objcopy -I ihex -O binary --gap-fill 0xff app.hex app.ref");
  Shell("objcopy -I srec -O binary --gap-fill 0xff app.s19 s19.ref");
  // The part in parentheses lays the data over 0xFF across its whole address range, which closes
  // the gap. Subtracting the lowest address then moves the image to 0; without that, the binary
  // output would start at address 0 and carry 0x20000 bytes ahead of the data.
  Shell(
      "srec_cat '(' gaps.hex -intel -fill 0xFF -over gaps.hex -intel ')' -offset - -minimum-addr gaps.hex "
      "-intel -o gaps.ref -binary");
  Shell("objcopy -I srec -O binary --gap-fill 0xff gaps.mot mot.ref");
  const std::string app = ReadFile("app.ref");
  const std::string gaps = ReadFile("gaps.ref");
  // Stops here if a reference has the wrong length, before the packer is judged against it. The
  // gapped one is the second block's offset from the first, 0x1400, plus its 77 bytes: 5197.
  ASSERT_EQ(5000u, app.size());
  ASSERT_EQ(0x1400u + 77u, gaps.size());

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string image;
    std::uint32_t address;
  };
  // Options stand before the image in some rows and after it in others, and both orders must work.
  // With -a0x1fff0 the program starts 0x20000 - 0x1fff0 = 16 bytes below the data, hence the 16
  // bytes of 0xFF in front of the reference.
  const std::vector<Case> cases = {
      {"Intel HEX", {"app.hex"}, app, 0x08000000},
      {"S-record", {"app.s19"}, ReadFile("s19.ref"), 0x08000000},
      {"Intel HEX with a gap", {"gaps.hex"}, gaps, 0x20000},
      {"S-record with a gap", {"gaps.mot"}, ReadFile("mot.ref"), 0x20000},
      {"-a below the data", {"gaps.hex", "-a0x1fff0"}, std::string(16, '\xFF') + gaps, 0x1fff0},
      {"-a at the data", {"-a0x20000", "gaps.hex"}, gaps, 0x20000},
      {"--format names the format", {"--format=ihex", "hex.txt"}, app, 0x08000000},
      {"--max-fill raises the limit", {"--max-fill=0x1400", "gaps.hex"}, gaps, 0x20000},
      {"--format and --max-fill in an option file", {"-fopts.txt", "hex.txt"}, app, 0x08000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a run that wrote nothing could pass on the file of the case before.
    std::remove(Path("ovpack.bin").c_str());
    const RunResult r = Run(c.args);
    EXPECT_EQ("", r.err);
    expect_packed(r, ReadFile("ovpack.bin"), c.image, c.address);
  }
}

TEST_F(ImageFormatsTest, PacksACortexMProgramAsObjcopyDoes) {
  if (!have_tool("arm-none-eabi-as") || !have_tool("arm-none-eabi-ld") || !have_tool("arm-none-eabi-objcopy"))
    GTEST_SKIP() << "the arm-none-eabi binutils are needed (Debian: binutils-arm-none-eabi)";
  // Gives each kind of section some content: code with a literal, read-only data, initialized
  // data, and a .bss that takes up memory but has no bytes in the file.
  WriteFile("app.s",
            ".syntax unified\n.thumb\n.text\n.global _start\n_start: ldr r0, =0x12345678\nb _start\n"
            ".section .rodata\n.ascii \"flash\"\n.data\n.word 0xdeadbeef\n.bss\n.space 64\n");
  // AT > FLASH gives .data a load address in flash although it runs at 0x20000000. The expected
  // image follows load addresses; placed by run addresses it would stretch from flash to RAM.
  WriteFile("app.ld",
            "MEMORY { FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 64K\n RAM (rwx) : ORIGIN = 0x20000000, "
            "LENGTH = 16K }\nSECTIONS { .text : { *(.text*) } > FLASH\n .rodata : { *(.rodata*) } > FLASH\n"
            " .data : { *(.data*) } > RAM AT > FLASH\n .bss : { *(.bss*) } > RAM }\n");
  Shell(
      "arm-none-eabi-as -o app.o app.s && arm-none-eabi-ld -T app.ld -o app.elf app.o && "
      "arm-none-eabi-objcopy -O binary --gap-fill 0xff app.elf app.ref");
  const std::string image = ReadFile("app.ref");
  const RunResult r = Run({"app.elf"});
  EXPECT_EQ("", r.err);
  expect_packed(r, ReadFile("ovpack.bin"), image, 0x08000000);
}

// Each row holds a file, extra options, the exact error text and the exit status. The messages are
// compared whole, so a change of wording in the tool has to be made here too.
TEST_F(ImageFormatsTest, RefusesMalformedImagesAndWritesNothing) {
  const std::string end = ":00000001FF\n";
  const std::string one = ihex_line(0, 0, "A");
  // A type 04 record that sets the upper half of the address to 0x0800, so a following record at 0
  // lands at 0x08000000. The explicit length keeps the zero byte, which would otherwise end the
  // string.
  const std::string upper_0800 = ihex_line(4, 0, std::string("\x08\x00", 2));
  // Split in two because a hex escape takes in every hex digit after it: the E of ELF would become
  // part of \x7f.
  std::string elf_header =
      "\x7f"
      "ELF";
  // 4 + 3 + 20 = 27 bytes: enough for the 16 identification bytes, but short of the 52 a 32-bit
  // ELF header takes.
  elf_header += std::string("\x01\x01\x01", 3) + std::string(20, '\0');
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  // Apart from the checksum case, the hand-written records carry correct checksums, so only the
  // named defect can be reported: 02 + 41 = 43 gives BD in the wrong-count row. Numbers in the
  // messages follow from the records. In the type 02 row, 0x1000 shifted left by 4 is base
  // 0x10000, and two bytes at 0xFFFF pass its end. In the fill row, 0x20000000 - 0x08000001 =
  // 402653183. In the lowered-limit row, the gap from 0x01 to 0x10 is 15 bytes, one over 14.
  const std::vector<Case> cases = {
      {"bad checksum",
       "app.hex",
       ":0100000041BF\n" + end,
       {},
       "ovpack: image 'app.hex' line 1: checksum 0xbf, expected 0xbe\n",
       1},
      {"wrong count",
       "app.hex",
       ":0200000041BD\n" + end,
       {},
       "ovpack: image 'app.hex' line 1: count 0x02 calls for 14 hex digits, the record has 12\n",
       1},
      {"no end record",
       "app.hex",
       one,
       {},
       "ovpack: image 'app.hex': no end-of-file record (:00000001FF) after line 1\n",
       1},
      {"record after the end",
       "app.hex",
       one + end + one,
       {},
       "ovpack: image 'app.hex' line 3: text after the end-of-file record of line 2\n",
       1},
      {"unknown type",
       "app.hex",
       ":00000006FA\n" + end,
       {},
       "ovpack: image 'app.hex' line 1: record type 0x06 is none of the Intel HEX types 0x00 to 0x05\n",
       1},
      {"non-hex digit",
       "app.hex",
       ":01000000G1BE\n" + end,
       {},
       "ovpack: image 'app.hex' line 1 column 10: 'G' is not a hex digit\n",
       1},
      {"overlap",
       "app.hex",
       one + ihex_line(0, 0, "B") + end,
       {},
       "ovpack: image 'app.hex': line 1 and line 2 put different bytes at 0x00000000\n",
       1},
      {"4 GiB overrun",
       "app.hex",
       ihex_line(4, 0, std::string("\xFF\xFF", 2)) + ihex_line(0, 0xFFFF, "AB") + end,
       {},
       "ovpack: image 'app.hex' line 2: data at 0xffffffff..0x100000000 lies at or beyond 4 GiB\n",
       1},
      {"type 02 wrap",
       "app.hex",
       ihex_line(2, 0, std::string("\x10\x00", 2)) + ihex_line(0, 0xFFFF, "AB") + end,
       {},
       "ovpack: image 'app.hex' line 2: data runs past the end of the 64 KiB segment at 0x00010000 (a type "
       "02 "
       "segment does not wrap)\n",
       1},
      {"fill over the limit",
       "app.hex",
       upper_0800 + one + ihex_line(4, 0, std::string("\x20\x00", 2)) + one + end,
       {},
       "ovpack: image 'app.hex' spans 0x08000000..0x20000001: 402653183 bytes of fill, more than 16777216; "
       "it spans two memories far apart, 1 byte at 0x08000000 and 1 byte at 0x20000000, and a data file "
       "holds one range: --crop=0x08000000,0x08000001 keeps the 1 byte below the gap and drops the 1 byte at "
       "0x20000000, or --crop=0x20000000,0x20000001 keeps the 1 byte above the gap and drops the 1 byte at "
       "0x08000000\n",
       1},
      {"fill over a lowered limit",
       "app.hex",
       one + ihex_line(0, 0x10, "B") + end,
       {"--max-fill=14"},
       "ovpack: image 'app.hex' spans 0x00000000..0x00000011: 15 bytes of fill, more than 14; largest gap "
       "0x00000001..0x0000000f, then 1 byte at 0x00000010: --crop=0x00000000,0x00000001 keeps the 1 byte "
       "before it (or --exclude=0x00000010,0x00000011 drops the 1 after it), or --max-fill raises the "
       "limit\n",
       1},
      {"-a above the data",
       "app.hex",
       upper_0800 + one + end,
       {"-a0x08000010"},
       "ovpack: image 'app.hex': data at 0x08000000 lies below the program address 0x08000010 given with "
       "-a\n",
       1},
      {"S4",
       "app.s19",
       "S4030000FC\nS9030000FC\n",
       {},
       "ovpack: image 'app.s19' line 1: S4 is a reserved record type\n",
       1},
      {"truncated ELF",
       "app.elf",
       elf_header,
       {},
       "ovpack: image 'app.elf' offset 0x0: the ELF header runs past the end of the file (27 bytes)\n",
       1},
      {"raw named .hex",
       "app.hex",
       std::string("\0\1\2\3", 4),
       {},
       "ovpack: image 'app.hex' is named like an Intel HEX file but does not start like one (':' and hex "
       "digits); give --format=raw to pack it raw\n",
       1},
      {"unknown format",
       "app.hex",
       one + end,
       {"--format=bin"},
       "ovpack: option '--format=bin': the format is one of auto, raw, ihex, srec, ti-txt, elf, uf2 and dfuse: "
       "--format=ihex (see ovpack --help)\n",
       2},
      {"max-fill without a number",
       "app.hex",
       one + end,
       {"--max-fill=lots"},
       "ovpack: option '--max-fill=lots' needs a number of bytes, as for -a: --max-fill=0x4000000 (see "
       "ovpack --help)\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(c.name, c.bytes);
    std::vector<std::string> args = c.args;
    args.push_back(c.name);
    const RunResult r = Run(args);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(c.status, r.status);
    // Bad images exit with 1, bad option values with 2; standard output is held to be empty for
    // the first kind only.
    if (c.status == 1) {
      EXPECT_EQ("", r.out);
    }
    // The input must be the only entry, which shows that no output or temporary file stayed
    // behind.
    ExpectEntries({c.name});
    // Names differ between rows, so an input left here would show up as an extra entry in a later
    // row.
    std::remove(Path(c.name).c_str());
  }
}

// Blank lines before the first record are skipped, however many (more
// than any one read of the tool's): the file packs as it does without
// them, whatever its name.
TEST_F(ImageFormatsTest, BlankLinesBeforeTheFirstRecordAreSkipped) {
  std::string mixed;
  // Adds 7 bytes a turn until 300 KiB is reached, mixing line ends, spaces and tabs. The last copy
  // ends in a tab and a carriage return, so the first record follows without a line feed.
  while (mixed.size() < 300 * 1024)
    mixed += "\r\n \t\n\t\r";
  // Data at 0x08000010 to 0x08000030 and again from 0x08000040, so the comparison also covers a
  // 16-byte gap.
  const std::string hex = ihex_line(4, 0, std::string("\x08\x00", 2)) +
                          ihex_line(0, 0x10, pattern_bytes(32, 3, 7)) +
                          ihex_line(0, 0x40, pattern_bytes(7, 4, 7)) + ":00000001FF\n";
  const std::string srec = "S104000041BA\nS9030000FC\n";
  struct Case {
    std::string text;
    const char* named;  // as its format
  };
  for (const Case& c : {Case{hex, "late.hex"}, Case{srec, "late.s19"}}) {
    // The run without blanks is the baseline; its output is read before the loops below remove
    // ovpack.bin.
    WriteFile("plain.txt", c.text);
    const RunResult plain = Run({"plain.txt"});
    ASSERT_EQ(0, plain.status) << plain.err;
    const std::string expected = ReadFile("ovpack.bin");
    std::remove(Path("plain.txt").c_str());
    for (const std::string& blanks : {std::string(600, '\n'), mixed}) {
      // Each text is tried under a neutral name and under one with its format's extension.
      for (const char* name : {"late.txt", c.named}) {
        SCOPED_TRACE(std::string(name) + " after " + std::to_string(blanks.size()) + " blank bytes");
        std::remove(Path("ovpack.bin").c_str());
        WriteFile(name, blanks + c.text);
        const RunResult r = Run({name});
        EXPECT_EQ("", r.err);
        EXPECT_EQ(0, r.status);
        // The image names differ between the two runs, so this also requires that normal output
        // does not mention them.
        EXPECT_EQ(plain.out, r.out);
        EXPECT_TRUE(ReadFile("ovpack.bin") == expected) << "ovpack.bin differs";
        std::remove(Path(name).c_str());
      }
    }
  }
}

TEST_F(ImageFormatsTest, ARelocatableObjectIsNotALinkedProgram) {
  if (!have_tool("arm-none-eabi-as"))
    GTEST_SKIP() << "arm-none-eabi-as is needed (Debian: binutils-arm-none-eabi)";
  WriteFile("app.s", ".text\nnop\n");
  // The assembler's output is never linked, so it stays a relocatable object despite its name. The
  // source is removed so that the entry check at the end sees the object alone.
  Shell("arm-none-eabi-as -o app.elf app.s && rm app.s");
  const RunResult r = Run({"app.elf"});
  EXPECT_EQ(
      "ovpack: image 'app.elf' is a relocatable object (ELF type 1), not a linked program: link it first\n",
      r.err);
  EXPECT_EQ(1, r.status);
  ExpectEntries({"app.elf"});
}

// The JSON report names the format the image was read as.
TEST_F(ImageFormatsTest, TheJsonReportNamesTheFormat) {
  WriteFile("app.hex", ihex_line(0, 0x100, "AB") + ":00000001FF\n");
  const RunResult r = Run({"--json", "app.hex"});
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("\"image_format\":\"ihex\"")) << r.out;
  // JSON numbers are decimal: the record's address 0x100 is 256.
  EXPECT_NE(std::string::npos, r.out.find("\"program_address\":256")) << r.out;
}

// Raw images stay raw, whatever their first bytes, once --format=raw says so.
TEST_F(ImageFormatsTest, FormatRawPacksTheBytesAsTheyAre) {
  // A complete Intel HEX file with no data, so reading it as one could not yield these 12 bytes as
  // the program.
  const std::string text = ":00000001FF\n";
  WriteFile("app.hex", text);
  const RunResult r = Run({"--format=raw", "app.hex"});
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  // Only size and checksum are set; the other fields keep their defaults, as the run gives no
  // option that would change them.
  Header h;
  h.program_size = static_cast<std::uint32_t>(text.size());
  h.program_checksum = program_checksum_of(text);
  EXPECT_TRUE(ReadFile("ovpack.bin") == header_bytes(h) + text);
}

}  // namespace
