// The tool on TI-TXT images: a file srec_cat writes packs to the data file
// of the same data as Intel HEX; --extract --format=ti-txt writes a file
// srec_cat reads back as the stored image; a broken file is refused with
// its line and nothing written; a .txt file that is not TI-TXT packs raw.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "image_records.h"

namespace {

// Drives the packer from outside and judges it by files and messages, with srec_cat as an
// independent writer and reader of the format. Each test writes its inputs into the fixture's
// directory, runs the tool there, then compares the output with an image built another way. Shell
// commands and tool runs share that directory, so a later step picks up what an earlier one left,
// and the order within a test matters. Tests that need srec_cat skip themselves without it; the
// others use literal text and run anywhere.
class TiTxtTest : public OvpackTest {
 protected:
  // Changes to the test directory first, so commands can use bare file names. True only if the
  // whole line exits with 0; a failed cd stops the command from running.
  bool Shell(const std::string& command) {
    return std::system(("cd '" + Path("") + "' && " + command).c_str()) == 0;
  }
};

// Gives a form that both srec_cat and the -a option take. The longest result, 0xffffffff, is 10
// characters and its NUL, so 16 bytes are enough.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// Expects LF-only text: a CR already before a LF is kept, which would give two.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text)
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST_F(TiTxtTest, PacksTheDataFileOfTheSameImageAsIntelHex) {
  if (!have_tool("srec_cat"))
    GTEST_SKIP() << "srec_cat is needed (Debian: srecord)";
  WriteFile("a.bin", pattern_bytes(3000, 1, 7));
  WriteFile("b.bin", pattern_bytes(77, 2, 7));
  struct Case {
    const char* what;
    std::string inputs;  // srec_cat's inputs
    // Must equal the smallest offset in inputs: it shifts the reference image down to 0 and is
    // also the address the data file must carry.
    std::uint32_t lowest;
    std::string name;  // of the TI-TXT file
    std::vector<std::string> args;
  } cases[] = {
      {"MSP430 flash", "a.bin -binary -offset 0xC000", 0xC000, "app.txt", {}},
      {"scattered, past 64 KiB",
       "b.bin -binary -offset 0x4400 a.bin -binary -offset 0x5000 b.bin -binary -offset 0x1FF00",
       0x4400,
       "app.txt",
       {}},
      {"named otherwise, --format=ti-txt",
       "b.bin -binary -offset 0x20000000",
       0x20000000,
       "fw.img",
       {"--format=ti-txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Shell("srec_cat " + c.inputs + " -o " + c.name + " -Texas_Instruments_TeXT 2>/dev/null"));
    ASSERT_TRUE(Shell("srec_cat " + c.inputs + " -o app.hex -intel"));
    // Builds the expected image without the tool. The fill puts 0xFF only into the gaps between
    // the inputs, and the negative offset moves the first byte to file offset 0. The scattered
    // case spans 0x4400 to 0x1FF4D, so its image is 0x1BB4D bytes long.
    ASSERT_TRUE(Shell("srec_cat '(' '(' " + c.inputs + " ')' -fill 0xFF -over '(' " + c.inputs +
                      " ')' ')' -offset -" + Hex(c.lowest) + " -o image.bin -binary"));
    const std::string image = ReadFile("image.bin");
    ASSERT_EQ(Run({"app.hex", "--output=hex.ovp"}).status, 0);
    // LF must come first, because the second pass rewrites the same file with CR LF.
    for (bool crlf : {false, true}) {
      SCOPED_TRACE(crlf ? "CR LF" : "as srec_cat writes it");
      if (crlf)
        WriteFile(c.name, WithCrLf(ReadFile(c.name)));
      std::vector<std::string> args = c.args;
      args.push_back(c.name);
      RunResult r = Run(args);
      EXPECT_EQ("", r.err);
      expect_packed(r, ReadFile("ovpack.bin"), image, c.lowest);
      expect_same_data_file(ReadFile("ovpack.bin"), ReadFile("hex.ovp"));
    }
    // The case's own args are not passed, so fw.img has to be recognised here without --format.
    RunResult json = Run({"--json", c.name, "-q", "--output=j.ovp"});
    EXPECT_NE(std::string::npos, json.out.find("\"image_format\":\"ti-txt\"")) << json.out;
  }
}

// Written here from the format, with no tool: what TI's tools write.
TEST_F(TiTxtTest, PacksAFileAsTiWritesIt) {
  WriteFile(
      "blink.txt",
      "@F800\r\n31 40 00 04 B2 40 80 5A 20 01 D2 D3 22 00 D2 E3\r\n21 00 F9 3F\r\n@FFFE\r\n00 F8\r\nq\r\n");
  // The 20 bytes at 0xF800 end before 0xF814, so 0x7EA bytes of 0xFF fill the gap up to 0xFFFE and
  // the image is 2048 bytes. The explicit lengths keep the zero bytes, which would otherwise end
  // the strings.
  const std::string image =
      std::string("\x31\x40\x00\x04\xB2\x40\x80\x5A\x20\x01\xD2\xD3\x22\x00\xD2\xE3\x21\x00\xF9\x3F", 20) +
      std::string(0xFFFE - 0xF814, '\xFF') + std::string("\x00\xF8", 2);
  RunResult r = Run({"blink.txt"});
  EXPECT_EQ("", r.err);
  expect_packed(r, ReadFile("ovpack.bin"), image, 0xF800);
}

TEST_F(TiTxtTest, ExtractedFilesReadBackAsTheStoredImage) {
  if (!have_tool("srec_cat"))
    GTEST_SKIP() << "srec_cat is needed (Debian: srecord)";
  struct Case {
    std::uint32_t address;
    std::size_t size;
    std::vector<std::string> args;
    std::string first_line;
    // The limit for a full line; an image shorter than this gives one line of its own size.
    std::size_t bytes_a_line;
  } cases[] = {
      {0x8000, 1000, {}, "@8000", 16},
      {0x12345678, 77, {"--record-size=32"}, "@12345678", 32},
      {0x10, 16, {"--record-size=255"}, "@0010", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    WriteFile("i.bin", pattern_bytes(c.size, 3, 7));
    ASSERT_EQ(Run({"i.bin", "-a" + Hex(c.address), "--output=d.ovp"}).status, 0);
    std::vector<std::string> args = {"--extract", "d.ovp", "--output=out.txt", "--format=ti-txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("out.txt: a TI-TXT file, ", 0), 0u) << r.out;
    // Shifts the data back to 0, so that back.bin has no leading gap and can be compared with
    // i.bin directly.
    ASSERT_TRUE(Shell("srec_cat out.txt -Texas_Instruments_TeXT -offset -" + Hex(c.address) +
                      " -o back.bin -binary 2>/dev/null"));
    EXPECT_TRUE(ReadFile("back.bin") == ReadFile("i.bin")) << "srec_cat reads another image";
    const std::string end = is_windows_program() ? "\r\n" : "\n";
    const std::string text = ReadFile("out.txt");
    EXPECT_EQ(text.substr(0, c.first_line.size() + end.size()), c.first_line + end);
    EXPECT_EQ(text.substr(text.size() - 1 - end.size()), "q" + end);
    // Start of the first data line, just after the address line.
    const std::size_t second = text.find(end) + end.size();
    const std::size_t full = std::min(c.bytes_a_line, c.size);
    // A byte takes two digits and a space, with no space after the last: 16 bytes give 47
    // characters, 32 give 95.
    EXPECT_EQ(text.find(end, second) - second, 3 * full - 1) << "bytes a line";
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << "lower-case digits";
    // The file is read by the tool as its own image again.
    ASSERT_EQ(Run({"out.txt", "--output=again.ovp"}).status, 0);
    EXPECT_TRUE(ReadFile("again.ovp") == ReadFile("d.ovp"));
  }
  // Without --format, a .txt name chooses raw, as it always did.
  ASSERT_EQ(Run({"--extract", "d.ovp", "--output=plain.txt"}).status, 0);
  // Both d.ovp and i.bin are still those of the last case, 16 bytes at 0x10.
  EXPECT_TRUE(ReadFile("plain.txt") == ReadFile("i.bin"));
  RunResult json = Run({"--extract", "d.ovp", "--output=j.txt", "--format=ti-txt", "--json"});
  EXPECT_NE(std::string::npos, json.out.find("\"output_format\":\"ti-txt\"")) << json.out;
}

TEST_F(TiTxtTest, BrokenFilesAreRefusedWithNothingWritten) {
  // Shared by the --strict case, which expects it turned into errors, and by the plain run at the
  // end, which expects it as it stands.
  const std::string ignored =
      "ovpack: warning: image 'app.txt' line 4: text follows the 'q' that ends the file on line 3; it is "
      "ignored (remove it; if it is a second file's data, remove the 'q' before it)\n";
  // Lines and columns in the messages count from 1: in "03 0G" the G is column 5.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"cut short",
       "@8000\n01 02 03\n04 05\n",
       {},
       "ovpack: image 'app.txt': no end line 'q' after line 3; a file cut short looks the same (if the file "
       "is "
       "whole, end it with a line 'q')\n"},
      {"a bad digit",
       "@8000\r\n01 02\r\n03 0G\r\nq\r\n",
       {},
       "ovpack: image 'app.txt' line 3 column 5: 'G' is not a hex digit\n"},
      {"data on the address line",
       "@8000 01 02\nq\n",
       {},
       "ovpack: image 'app.txt' line 1 column 7: '0' follows the address; an address line holds '@' and hex "
       "digits alone, the data goes on the lines after it\n"},
      {"text after q, --strict", "@8000\n01 02\nq\n@9000\n03\nq\n", {"--strict"}, as_strict_errors(ignored)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("app.txt", c.text);
    std::vector<std::string> args = c.args;
    args.push_back("app.txt");
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    // With app.txt alone in the directory, no partial output was left behind, and the next case
    // starts clean.
    ExpectEntries({"app.txt"});
  }
  // Without --strict the data before the 'q' is packed, with the warning.
  WriteFile("app.txt", "@8000\n01 02\nq\n@9000\n03\nq\n");
  RunResult r = Run({"app.txt"});
  EXPECT_EQ(r.err, ignored);
  // Only the two bytes before the 'q' count; the 03 at 0x9000 must not stretch the image.
  expect_packed(r, ReadFile("ovpack.bin"), "\x01\x02", 0x8000);
}

// A .txt file that does not start like TI-TXT is no error: it packs raw,
// byte for byte, as before.
TEST_F(TiTxtTest, OtherTxtFilesPackRawAsBefore) {
  // The second text opens with '@' and a hex digit but goes on with a zero byte, so a check of the
  // first characters alone would mistake it for TI-TXT. Its length of 5 is given to keep that
  // zero.
  for (const std::string& text : {std::string("release notes\n"), std::string("@0\x00\x20\x08", 5)}) {
    WriteFile("notes.txt", text);
    RunResult r = Run({"notes.txt"});
    EXPECT_EQ("", r.err);
    // No address is given by file or option, so the raw image lands at 0.
    expect_packed(r, ReadFile("ovpack.bin"), text, 0);
  }
}

}  // namespace
