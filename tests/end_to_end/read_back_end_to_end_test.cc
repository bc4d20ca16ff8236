// --extract and --verify with settings and --expect, run as a user would:
// images packed, their data files' images written back out, and what
// objcopy and srec_cat read from those files held against the stored
// bytes; damaged files refused; a data file checked against the image and
// settings it should hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "image_records.h"

namespace {

// Packs images, reads the data files back through --extract and --verify, and compares the result
// with the bytes that went in. The fixture adds a shell to the shared one, so outside tools can
// make inputs and decode outputs in the directory the program runs in. Bytes go from a pattern
// into a data file, from there into raw, Intel HEX or S-record form, and back to raw for the
// comparison. The tests rely on the stored layout: address at bytes 24 to 27, lowest first, image
// from byte 84. Other tests check refusals by exit status, messages and untouched outputs.
class ReadBackTest : public OvpackTest {
 protected:
  // Runs a shell command in the test's directory.
  bool Shell(const std::string& command) {
    // True only if both the cd and the command succeed. The path stands in single quotes, so it
    // must not contain one itself.
    return std::system(("cd '" + Path("") + "' && " + command).c_str()) == 0;
  }
};

// Zero-padded to eight digits, the form the program's reports use for addresses; the text with its
// terminator takes 11 of the 16 bytes.
std::string Hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// Images with addresses of their own, as the toolchains' references write
// them, and a raw one: each is packed and extracted to every format.
TEST_F(ReadBackTest, ExtractedFilesReadBackAsTheStoredImage) {
  if (!have_tool("objcopy") || !have_tool("srec_cat"))
    GTEST_SKIP() << "objcopy and srec_cat are needed (Debian: binutils, srecord)";
  // The sizes avoid round numbers so that the last record is a short one. 70000 bytes is more than
  // 64 KiB: placed at 0x20000 the data runs to 0x3116F and crosses a boundary at 0x30000.
  WriteFile("a.bin", pattern_bytes(300, 1, 7));
  WriteFile("b.bin", pattern_bytes(77, 2, 7));
  WriteFile("c.bin", pattern_bytes(70000, 3, 7));
  struct Case {
    const char* name;
    std::string make;  // the image, made by srec_cat
    std::vector<std::string> args;
  } cases[] = {
      {"raw at -a", "cp a.bin raw.bin", {"raw.bin", "-a0x8000"}},
      // A gap and a 64 KiB boundary in the middle of the data: 04 records.
      {"Intel HEX with a gap",
       "srec_cat a.bin -binary -offset 0xFF80 b.bin -binary -offset 0x10200 -o gaps.hex -intel",
       {"gaps.hex"}},
      {"S1", "srec_cat a.bin -binary -offset 0x1000 -o s1.s19", {"s1.s19"}},
      {"S2", "srec_cat c.bin -binary -offset 0x20000 -o s2.s28", {"s2.s28"}},
      {"S3", "srec_cat b.bin -binary -offset 0x10000000 -o s3.s37", {"s3.s37"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Shell(c.make));
    std::vector<std::string> args = c.args;
    args.push_back("--output=d.ovp");
    RunResult packed = Run(args);
    ASSERT_EQ(packed.status, 0) << packed.err;
    const std::string data = ReadFile("d.ovp");
    // The image follows the 84-byte header and runs to the end of the file.
    const std::string image = data.substr(84);
    // The casts to unsigned char matter where char is signed: a byte such as 0x80, found in the
    // address 0xFF80, would otherwise be sign-extended and set all the higher bits. The top byte
    // is widened before its shift so that it cannot overflow an int.
    const std::uint32_t address = static_cast<unsigned char>(data[24]) |
                                  static_cast<unsigned char>(data[25]) << 8 |
                                  static_cast<unsigned char>(data[26]) << 16 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(data[27])) << 24;
    // srec_cat writes a binary file with each byte at its address, so the data is moved down to
    // zero first. Without this the S3 image at 0x10000000 would start 256 MiB into the file.
    // objcopy begins at the lowest address and needs no offset.
    const std::string offset = "-offset -" + Hex8(address);
    // An empty format leaves the choice to the file's extension; .txt says nothing about it, hence
    // --format there. The record sizes 255 and 1 are the two ends of the range.
    struct Output {
      std::string name;
      std::vector<std::string> format;
      std::string reference;  // what makes <name>.back, the image read back at the address
    } outputs[] = {
        {"out.bin", {}, ""},
        {"out.hex", {}, "srec_cat out.hex -intel " + offset + " -o out.hex.back -binary"},
        {"out.s19", {}, "srec_cat out.s19 " + offset + " -o out.s19.back -binary"},
        {"out.txt", {"--format=srec"}, "srec_cat out.txt " + offset + " -o out.txt.back -binary"},
        {"out.ihx", {"--record-size=255"}, "objcopy -I ihex -O binary out.ihx out.ihx.back"},
        {"out.mot", {"--record-size=1"}, "objcopy -I srec -O binary out.mot out.mot.back"},
    };
    for (const Output& o : outputs) {
      SCOPED_TRACE(o.name);
      std::vector<std::string> extract = {"--extract", "d.ovp", "--output=" + o.name};
      extract.insert(extract.end(), o.format.begin(), o.format.end());
      RunResult r = Run(extract);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      // Raw output needs no tool to decode it, and the checks on text further down do not apply to
      // it.
      if (o.reference.empty()) {
        EXPECT_TRUE(ReadFile(o.name) == image) << "the raw file is not the stored image";
        continue;
      }
      ASSERT_TRUE(Shell(o.reference));
      EXPECT_TRUE(ReadFile(o.name + ".back") == image) << "the reference reads another image";
      const std::string text = ReadFile(o.name);
      // An equality, so it works both ways: carriage returns must be present from the Windows
      // program and absent from any other.
      EXPECT_EQ(text.find('\r') != std::string::npos, is_windows_program()) << "line ends";
      // Holds for the header record as well, since the file name in it is written as hex digits
      // and not as letters.
      EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << "lower-case digits";
    }
    // Where the address lies: objcopy drops it, srec_cat's start record
    // and header tell it.
    ASSERT_TRUE(Shell("srec_info out.s19 > info.txt"));
    const std::string info = ReadFile("info.txt");
    EXPECT_NE(info.find("Header: \"d.ovp\""), std::string::npos) << info;
    char start[48];
    std::snprintf(start, sizeof start, "Execution Start Address: %08X", address);
    EXPECT_NE(info.find(start), std::string::npos) << info;
  }
}

// The record type follows from the last address, not the first: 0x100 bytes at 0xFF00 end at
// 0xFFFF and fit S1, while one byte more reaches 0x10000 and needs S2. The count byte covers
// address, data and checksum, so 16 data bytes give 2 + 16 + 1 = 0x13 in S1, 0x14 in S2 and 0x15
// in S3.
TEST_F(ReadBackTest, RecordWidthsAndSizes) {
  struct Case {
    std::uint32_t address;
    std::size_t size;
    std::vector<std::string> args;
    std::string first_data;  // how the first data record starts
  } cases[] = {
      {0xFF00, 0x100, {"--output=x.s19"}, "S113FF00"},
      {0xFF00, 0x101, {"--output=x.s19"}, "S214"},
      {0xFFFF00, 0x101, {"--output=x.srec"}, "S315"},
      {0x8000, 40, {"--output=x.hex", "--record-size=32"}, ":20800000"},
      {0x12340000, 4, {"--output=x.hex"}, ":04000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_data);
    WriteFile("i.bin", pattern_bytes(c.size, 4, 7));
    // Neither this run nor the extraction names a data file, so both use the default one, replaced
    // in each round.
    ASSERT_EQ(Run({"i.bin", "-a" + Hex8(c.address)}).status, 0);
    std::vector<std::string> args = {"--extract"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Cuts off "--output=", which is 9 characters long; this is why that option has to come first
    // in a case's args.
    std::string text = ReadFile(c.args[0].substr(9));
    // S-record output opens with a header record, so the first data record is on the second line.
    // Intel HEX has no header and is looked at from the start.
    std::size_t line = text[0] == 'S' ? text.find('\n') + 1 : 0;
    // Above 64 KiB the first line sets the upper address half. Its checksum brings the byte sum to
    // zero: 02 + 04 + 12 + 34 is 4C in hex, and 100 - 4C is B4.
    if (c.address >= 0x10000 && text[0] == ':')
      EXPECT_EQ(text.substr(0, 15), ":020000041234B4");
    else
      EXPECT_EQ(text.substr(line, c.first_data.size()), c.first_data);
  }
  // One more than a record's single length byte can express; it is refused as a usage error.
  RunResult bad = Run({"--extract", "--output=x.hex", "--record-size=256"});
  EXPECT_EQ(bad.status, 2);
}

// The data file is checked first: a damaged one is refused, nothing is
// written and an older output stays as it was.
TEST_F(ReadBackTest, DamagedDataFilesAreNotExtracted) {
  WriteFile("i.bin", pattern_bytes(100, 5, 7));
  ASSERT_EQ(Run({"i.bin", "--output=good.ovp"}).status, 0);
  const std::string good = ReadFile("good.ovp");
  // Three kinds of damage: the last image byte missing, one bit changed with the size left right,
  // and a file that ends inside the header.
  WriteFile("short.ovp", good.substr(0, good.size() - 1));
  std::string flipped = good;
  // Position 90 is byte 6 of the image, after the 84 header bytes, so only the check of the data
  // can notice the change.
  flipped[90] ^= 1;
  WriteFile("flipped.ovp", flipped);
  WriteFile("tiny.ovp", good.substr(0, 40));
  // missing.ovp is never written, so it stands for a data file that cannot be opened.
  for (const char* name : {"short.ovp", "flipped.ovp", "tiny.ovp", "missing.ovp"}) {
    SCOPED_TRACE(name);
    WriteFile("old.bin", "old");
    RunResult r = Run({"--extract", name, "--output=old.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile("old.bin"), "old");
    // The second run covers an output that did not exist before, which must not appear even as an
    // empty file.
    RunResult fresh = Run({"--extract", name, "--output=new.hex"});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_FALSE(std::ifstream(Path("new.hex")).good()) << "an output was written";
  }
  // Lists the whole directory, so a temporary left by one of the refused runs would fail here too.
  ExpectEntries({"flipped.ovp", "good.ovp", "i.bin", "old.bin", "short.ovp", "tiny.ovp"});
  // The data file is good in these three, so status 2 comes from the command line alone: no
  // output, an extension that tells no format, and an unknown format name.
  EXPECT_EQ(Run({"--extract", "good.ovp"}).status, 2) << "no --output";
  EXPECT_EQ(Run({"--extract", "good.ovp", "--output=x.elf"}).status, 2);
  EXPECT_EQ(Run({"--extract", "good.ovp", "--output=x.bin", "--format=uf2"}).status, 2);
}

// Settings given to --extract are checked as --verify checks them; the
// read-back options given where they do nothing are warned about.
TEST_F(ReadBackTest, ExtractChecksTheSettingsGiven) {
  WriteFile("i.bin", pattern_bytes(10, 7, 7));
  ASSERT_EQ(Run({"i.bin", "-t58213", "--output=d.ovp"}).status, 0);
  // A differing setting stops the extraction. The report goes to stdout in the words --verify
  // uses, and the refusal itself goes to stderr.
  RunResult other = Run({"--extract", "d.ovp", "-t58214", "--output=x.hex"});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.out, "d.ovp: target_name: stored \"58213\", expected \"58214\"\n");
  EXPECT_EQ(
      other.err,
      "ovpack: data file 'd.ovp' does not hold the settings given (see its report): nothing was extracted\n");
  EXPECT_FALSE(std::ifstream(Path("x.hex")).good()) << "an output was written";
  // The same command with the matching name succeeds, and -q leaves stdout empty.
  RunResult same = Run({"--extract", "d.ovp", "-t58213", "--output=x.hex", "-q"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "");

  struct Case {
    std::vector<std::string> args;
    std::string warning;
  } cases[] = {
      {{"--check", "d.ovp", "--expect=i.bin"}, "'--expect=i.bin' is used by --verify alone; it is ignored"},
      {{"--extract", "d.ovp", "--output=y.bin", "--expect=i.bin"},
       "'--expect=i.bin' is used by --verify alone; it is ignored"},
      {{"--verify", "d.ovp", "--record-size=8"}, "--record-size is used by --extract alone; it is ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "ovpack: warning: " + c.warning + "\n");
    // The same command again with --strict, which turns the ignored option from a warning into
    // status 2.
    std::vector<std::string> strict = c.args;
    strict.push_back("--strict");
    EXPECT_EQ(Run(strict).status, 2);
  }
}

TEST_F(ReadBackTest, VerifyChecksGivenSettingsAndTheExpectedImage) {
  const std::string image = pattern_bytes(200, 6, 7);
  WriteFile("app.bin", image);
  // The same 200 bytes as app.bin, as 12 records of 16 bytes and one of 8 from 0x8000 on. That
  // lies below 64 KiB, so no base address record is needed.
  WriteFile("app.hex", [&] {
    std::string text;
    for (std::size_t i = 0; i < image.size(); i += 16)
      text += ihex_line(0, 0x8000 + static_cast<unsigned>(i), image.substr(i, 16));
    return text + ":00000001FF\n";
  }());
  ASSERT_EQ(
      Run({"app.hex", "-t58213", "-v1", "-d2", "-b1", "-i42", "-s0xe800", "-pqrs864207", "--output=l.ovp"})
          .status,
      0);
  std::string one_byte = image;
  // Byte 100 is 0x64 in hex, which puts the reported difference at 0x8000 + 0x64 = 0x8064. In
  // longer.bin the extra byte follows 200 others and is reported at 0x80c8.
  one_byte[100] ^= 0x10;
  WriteFile("changed.bin", one_byte);
  WriteFile("longer.bin", image + "!");
  // Only what a case gives is compared: most leave out the image, and settings that are not
  // mentioned draw no complaint. A raw file has no address of its own, so without -a it is taken
  // to be at 0.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string lines;  // the report after "l.ovp: "; empty: the ok line
  } cases[] = {
      {"the same image and settings", {"--expect=app.hex", "-t58213", "-v1", "-pqrs864207"}, ""},
      {"the raw image at its address", {"--expect=app.bin", "-a0x8000"}, ""},
      {"a raw image without its address",
       {"--expect=app.bin"},
       "program_address: stored 0x00008000, expected 0x00000000\n"},
      {"one byte changed",
       {"--expect=changed.bin", "-a0x8000"},
       "image: stored 200 bytes, expected 200 bytes as in 'changed.bin': 1 byte differs, the first at "
       "0x00008064\n"},
      {"one byte more",
       {"--expect=longer.bin", "-a0x8000"},
       "image: stored 200 bytes, expected 201 bytes as in 'longer.bin': 1 byte differs, the first at "
       "0x000080c8\n"},
      {"target name", {"-t58214"}, "target_name: stored \"58213\", expected \"58214\"\n"},
      {"verify", {"-v0"}, "verify_select: stored 1, expected 0\n"},
      {"vcc", {"-d1"}, "tvsrc_select: stored 2, expected 1\n"},
      {"buzzer", {"-b0"}, "buzzer_select: stored 1, expected 0\n"},
      {"address", {"-a0x9000"}, "program_address: stored 0x00008000, expected 0x00009000\n"},
      {"serial", {"-i43"}, "id: stored 0x0000002a, expected 0x0000002b\n"},
      {"serial address", {"-s0xe801"}, "id_address: stored 0x0000e800, expected 0x0000e801\n"},
      {"password", {"-pqrs864208"}, "pass: the password differs\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--verify", "l.ovp"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Run(args);
    EXPECT_EQ(r.err, "");
    if (c.lines.empty()) {
      EXPECT_EQ(r.status, 0);
      // The rest of the ok line is left open; only its beginning is fixed here.
      EXPECT_EQ(r.out.substr(0, 11), "l.ovp: ok, ") << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "l.ovp: " + c.lines);
    // Looks for the part that the stored and the given password share, so showing either of them
    // would be caught.
    EXPECT_EQ(r.out.find("qrs86420"), std::string::npos) << "the password is shown";
  }
  // Another image, at another address: both differences, the bytes
  // compared at their addresses, of which the two images share none.
  const std::string other = pattern_bytes(100, 9, 7);
  // 50 bytes are 0x32, so the second record continues at 0x9032 and the image ends at 0x9063, well
  // clear of the stored one, which ends at 0x80c7.
  WriteFile("other.hex", ihex_line(0, 0x9000, other.substr(0, 50)) + ihex_line(0, 0x9032, other.substr(50)) +
                             ":00000001FF\n");
  RunResult another = Run({"--verify", "l.ovp", "--expect=other.hex"});
  EXPECT_EQ(another.status, 1);
  EXPECT_EQ(another.out,
            "l.ovp: program_address: stored 0x00008000, expected 0x00009000\n"
            "l.ovp: image: stored 200 bytes, expected 100 bytes as in 'other.hex': 200 bytes at "
            "0x00008000..0x000080c7 are only stored; no address holds bytes of both; 100 bytes at "
            "0x00009000..0x00009063 are only expected\n");

  // The settings from an option file count as given on the command line.
  WriteFile("line3.txt", "-t58213\n-v0\n");
  // The target name agrees and -v0 does not, so exactly one line is expected.
  RunResult from_file = Run({"--verify", "l.ovp", "-fline3.txt"});
  EXPECT_EQ(from_file.status, 1);
  EXPECT_EQ(from_file.out, "l.ovp: verify_select: stored 1, expected 0\n");
}

}  // namespace
