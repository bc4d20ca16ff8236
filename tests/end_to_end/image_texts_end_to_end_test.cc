// The tool on image texts as Windows tools and others leave them: Intel
// HEX and S-records saved as UTF-16 (PowerShell 5's ">"), which pack as
// their ASCII copies do and leave no temporary file behind, and S-records
// without an end record, which pack as objcopy reads them.
#include <cstdio>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "image_records.h"

namespace {

using namespace std::string_literals;

class ImageTextsTest : public OvpackTest {
 protected:
  // Runs a shell command in the test directory.
  void Shell(const std::string& command) {
    ASSERT_EQ(0, std::system(("cd '" + Path("") + "' && " + command).c_str())) << command;
  }
};

const std::string kHex = ihex_line(4, 0, "\x08\x00"s, "\r\n") +
                         ihex_line(0, 0x100, "0123456789abcdef", "\r\n") +
                         ihex_line(0, 0x110, "ghij", "\r\n") + ":00000001FF\r\n";
const std::string kSrec =
    srec_line(0, 2, 0, "hdr", "\r\n") + srec_line(1, 2, 0x40, "0123456789", "\r\n") + "S9030000FC\r\n";

TEST_F(ImageTextsTest, Utf16TextPacksAsItsAsciiCopy) {
  struct Case {
    const char* name;
    std::string text;
  };
  for (const Case& c : {Case{"app.hex", kHex}, Case{"app.s19", kSrec}}) {
    WriteFile(c.name, c.text);
    const RunResult ascii = Run({c.name});
    ASSERT_EQ(0, ascii.status) << ascii.err;
    const std::string expected = ReadFile("ovpack.bin");
    for (bool big_endian : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (big_endian ? " in UTF-16BE" : " in UTF-16LE"));
      std::remove(Path("ovpack.bin").c_str());
      WriteFile(c.name, (big_endian ? "\xFE\xFF"s : "\xFF\xFE"s) + utf16(c.text, big_endian));
      const RunResult r = Run({c.name});
      EXPECT_EQ("", r.err);
      EXPECT_EQ(0, r.status);
      EXPECT_EQ(ascii.out, r.out);
      EXPECT_EQ(hex_dump(expected), hex_dump(ReadFile("ovpack.bin")));
      ExpectEntries({c.name, "ovpack.bin"});  // the ASCII copy is gone
    }
    std::remove(Path(c.name).c_str());
    std::remove(Path("ovpack.bin").c_str());
  }
}

TEST_F(ImageTextsTest, Utf16TextIsRefusedWithoutItsMarkOrBeyondAscii) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string err;
  };
  const Case cases[] = {
      {"no mark", utf16(kHex, false),
       "ovpack: image 'app.hex' is UTF-16 text without a byte-order mark: save it as ASCII (in PowerShell: "
       "Out-File -Encoding ascii), or as UTF-16 with its mark\n"},
      {"a character beyond ASCII", "\xFF\xFE"s + utf16(kHex.substr(0, 20), false) + "\xE9\x00"s,
       "ovpack: image 'app.hex' line 2 column 4: U+00E9 is not ASCII, and a HEX or S-record text holds only "
       "ASCII; remove it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("app.hex", c.bytes);
    const RunResult r = Run({"app.hex"});
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    ExpectEntries({"app.hex"});
  }
}

// What a run of S-records without an end record packs: what objcopy reads
// of them.
TEST_F(ImageTextsTest, SrecordsWithoutAnEndRecordPackAsObjcopyReadsThem) {
  if (!have_tool("objcopy"))
    GTEST_SKIP() << "objcopy is needed (Debian: binutils)";
  const std::string text = srec_line(1, 2, 0x40, "0123456789") + srec_line(1, 2, 0x60, "abc");
  WriteFile("app.s19", text);
  Shell("objcopy -I srec -O binary --gap-fill 0xff app.s19 app.ref");
  const std::string image = ReadFile("app.ref");
  std::remove(Path("app.ref").c_str());
  const RunResult r = Run({"app.s19"});
  expect_packed(r, ReadFile("ovpack.bin"), image, 0x40);
}

// Disabled until the run prints the image readers' warnings (and --strict
// stops at them) before it writes: enable it with that change.
TEST_F(ImageTextsTest, SrecordsWithoutAnEndRecordWarnAndStrictRefusesThem) {
  WriteFile("app.s19", srec_line(1, 2, 0x40, "0123456789") + srec_line(1, 2, 0x60, "abc"));
  const std::string warning =
      "image 'app.s19': no end record (S7, S8 or S9) after line 2; the data is packed as read (a file cut "
      "short "
      "would look the same)\n";
  RunResult r = Run({"app.s19"});
  EXPECT_EQ("ovpack: warning: " + warning, r.err);
  EXPECT_EQ(0, r.status);
  ExpectEntries({"app.s19", "ovpack.bin"});
  std::remove(Path("ovpack.bin").c_str());
  r = Run({"--strict", "app.s19"});
  EXPECT_EQ(
      "ovpack: image 'app.s19': no end record (S7, S8 or S9) after line 2; the data would be packed as read "
      "(a "
      "file cut short would look the same)\n",
      r.err);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  ExpectEntries({"app.s19"});
}

// A DOS end-of-file mark after the end record, as DOS tools leave one.
TEST_F(ImageTextsTest, CtrlZAfterTheEndRecordIsTaken) {
  WriteFile("plain.s19", kSrec);
  const RunResult plain = Run({"plain.s19"});
  ASSERT_EQ(0, plain.status) << plain.err;
  const std::string expected = ReadFile("ovpack.bin");
  for (const std::string& text : {kSrec + "\x1A", kSrec.substr(0, kSrec.size() - 2) + "\x1A\r\n"}) {
    std::remove(Path("ovpack.bin").c_str());
    WriteFile("app.s19", text);
    const RunResult r = Run({"app.s19"});
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(plain.out, r.out);
    EXPECT_EQ(hex_dump(expected), hex_dump(ReadFile("ovpack.bin")));
  }
}

}  // namespace
