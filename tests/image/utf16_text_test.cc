/*
 * Checks that Intel HEX and S-record text stored as UTF-16 is read like the same text in ASCII.
 * Each test writes files into a scratch directory, with the text passed through utf16() and a
 * byte-order mark put in front or left out, and opens them through read_image or open_image. Good
 * input is compared byte for byte with objcopy's image, and faulty input by its error message,
 * either against the one the ASCII text gives or word for word. The rest covers UTF-16 without a
 * mark, binary data that merely resembles UTF-16, and the folder for the intermediate ASCII copy.
 */
#include "image/text/utf16_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_test_support.h"

using namespace ovpack;

namespace {

using namespace std::string_literals;

// The mark and big_endian must agree: the mark is written as it stands, while big_endian sets the
// byte order utf16() gives the text after it.
struct encoding {
  const char* what;
  std::string mark;
  bool big_endian;
};
const encoding kMarked[] = {{"UTF-16LE", "\xFF\xFE", false}, {"UTF-16BE", "\xFE\xFF", true}};

// The type 4 record sets the upper address half to 0x0800, so data starts at 0x08001000. The 9
// bytes at 0x1010 follow the first 16 directly, while the last 3 at 0x1100 leave a gap after
// 0x1018. The s suffix keeps the zero byte in the address. Lines end in CR LF, with one blank line
// between records.
std::string hex_fixture() {
  return ihex::record(4, 0, "\x08\x00"s) + "\r\n" + ihex::record(0, 0x1000, pattern_bytes(16, 51)) +
         "\r\n\r\n" + ihex::record(0, 0x1010, pattern_bytes(9, 52)) + "\r\n" +
         ihex::record(0, 0x1100, pattern_bytes(3, 53)) + "\r\n:00000001FF\r\n";
}

// Data records with 4, 2 and 3 address bytes, out of address order: 0x2000 comes before 0x40 and
// 0x50. The 12 bytes at 0x40 end at 0x4B, which leaves a gap of 4 before 0x50. Lines end in LF
// alone.
std::string srec_fixture() {
  return srec::record(0, 2, 0, "app") + "\n" + srec::record(3, 4, 0x2000, pattern_bytes(16, 54)) + "\n" +
         srec::record(1, 2, 0x40, pattern_bytes(12, 55)) + "\n\n" +
         srec::record(2, 3, 0x50, pattern_bytes(5, 56)) + "\n" + srec::record(9, 2, 0, "") + "\n";
}

struct fixture {
  const char* name;
  std::string blanks;  // before the records, which objcopy does not take
  std::string records;
  const char* objcopy_target;
  // Both the format requested explicitly and the one expected when the request is automatic.
  image_format format;
};

std::vector<fixture> fixtures() {
  return {{"app.hex", "", hex_fixture(), "ihex", image_format::intel_hex},
          {"app.s19", "", srec_fixture(), "srec", image_format::srecord},
          // Past the first read of a file, and past its later reads.
          {"late.hex", std::string(600, '\n'), hex_fixture(), "ihex", image_format::intel_hex},
          {"late.s19", std::string(40000, ' ') + "\r\n" + std::string(40000, '\n'), srec_fixture(), "srec",
           image_format::srecord}};
}

TEST(Utf16Text, MarkedTextGivesTheImageOfItsAsciiCopy) {
  SKIP_WITHOUT("objcopy");
  scratch_directory dir;
  for (const fixture& f : fixtures()) {
    write_file("records.txt", f.records);
    const std::string expected = objcopy_image("records.txt", f.objcopy_target);
    write_file(std::string("ascii-") + f.name, f.blanks + f.records);
    read_result ascii = read_image(std::string("ascii-") + f.name);
    ASSERT_TRUE(ascii.ok) << ascii.err;
    // The ASCII read has to match objcopy first, so that a mismatch further down can only come
    // from the UTF-16 form.
    ASSERT_TRUE(ascii.bytes == expected);
    for (const encoding& e : kMarked) {
      for (image_format requested : {image_format::automatic, f.format}) {
        SCOPED_TRACE(std::string(f.name) + " in " + e.what + (requested == f.format ? ", format given" : ""));
        write_file(f.name, e.mark + utf16(f.blanks + f.records, e.big_endian));
        read_result got = read_image(f.name, requested);
        ASSERT_TRUE(got.ok) << got.err;
        EXPECT_EQ(f.format, got.format);
        // The objcopy result holds only bytes, so the start address is checked against the ASCII
        // read instead.
        EXPECT_EQ(ascii.start, got.start);
        EXPECT_TRUE(got.bytes == expected) << "differs from objcopy's image of the ASCII copy";
        std::remove(f.name);
      }
    }
  }
}

// A fault names the line and column it has in the ASCII copy.
TEST(Utf16Text, FaultsAreNamedAsInTheAsciiText) {
  scratch_directory dir;
  const std::string one = ihex::record(0, 0, "A") + "\r\n";
  const std::string end = ":00000001FF\r\n";
  // The bytes 01 00 00 00 41 add up to 0x42, so the right checksum is BE and BF is off by one. In
  // the column cases the G is the tenth character of its line.
  const std::string texts[] = {
      one + ":0100000041BF\r\n" + end,               // checksum, line 2
      "\r\n\r\n" + one + ":01000000G1BE\n" + end,    // column, after CR LF
      "\r\r" + one + one + ":01000000G1BE\n" + end,  // after CR alone
      one + end + one,                               // after the end record
      one,                                           // no end record
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    write_file("app.hex", text);
    read_result ascii = read_image("app.hex");
    // Without this, two successful reads would compare equal with empty messages and prove
    // nothing.
    ASSERT_FALSE(ascii.ok);
    for (const encoding& e : kMarked) {
      SCOPED_TRACE(e.what);
      // The same file name is used again because the messages quote it.
      write_file("app.hex", e.mark + utf16(text, e.big_endian));
      EXPECT_EQ(ascii.err, read_image("app.hex").err);
    }
  }
}

TEST(Utf16Text, RefusesCharactersBeyondAsciiWithTheirPlace) {
  scratch_directory dir;
  const std::string one = utf16(ihex::record(0, 0, "A") + "\r\n", false);
  struct row {
    const char* what;
    std::string text;  // UTF-16LE after the mark
    std::string message;
  };
  const row rows[] = {
      {"e acute", one + utf16(":01", false) + "\xE9\x00"s + utf16("00000041BE\n", false),
       "image 'app.hex' line 2 column 4: U+00E9 is not ASCII, and a HEX or S-record text holds only ASCII; "
       "remove it"},
      {"a pair beyond the first 65536", one + one + utf16("\r", false) + "\x3D\xD8\x00\xDE"s,
       "image 'app.hex' line 4 column 1: U+1F600 is not ASCII, and a HEX or S-record text holds only ASCII; "
       "remove it"},
      {"a mark within the text", one + "\xFF\xFE"s,
       "image 'app.hex' line 2 column 1: U+FEFF is not ASCII, and a HEX or S-record text holds only ASCII; "
       "remove it"},
      {"a lone low surrogate", one + "\x00\xDC"s + utf16(":", false),
       "image 'app.hex' line 2 column 1: the UTF-16 text is broken (a surrogate without its pair, or an odd "
       "last "
       "byte); save the file again"},
      {"a high surrogate at the end", one + "\x3D\xD8"s,
       "image 'app.hex' line 2 column 1: the UTF-16 text is broken (a surrogate without its pair, or an odd "
       "last "
       "byte); save the file again"},
      {"an odd last byte", one + utf16(":00000001FF", false) + "\n",
       "image 'app.hex' line 2 column 12: the UTF-16 text is broken (a surrogate without its pair, or an odd "
       "last "
       "byte); save the file again"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    write_file("app.hex", "\xFF\xFE" + r.text);
    EXPECT_EQ(r.message, read_image("app.hex").err);
  }
}

TEST(Utf16Text, RefusesUnmarkedTextAndLeavesRawImagesRaw) {
  scratch_directory dir;
  const std::string unmarked =
      "image 'app.hex' is UTF-16 text without a byte-order mark: save it as ASCII (in PowerShell: Out-File "
      "-Encoding ascii), or as UTF-16 with its mark";
  struct row {
    const char* what;
    std::string bytes;
    image_format requested;
    std::string message;  // empty: a raw image, left to the caller
  };
  const row rows[] = {
      {"unmarked UTF-16LE", utf16(hex_fixture(), false), image_format::automatic, unmarked},
      {"unmarked UTF-16BE", utf16(hex_fixture(), true), image_format::automatic, unmarked},
      {"unmarked UTF-16LE, format given", utf16(hex_fixture(), false), image_format::intel_hex, unmarked},
      {"unmarked UTF-16BE S-records", utf16("\n\n" + srec_fixture(), true), image_format::automatic,
       unmarked},
      // Raw images that share the start of UTF-16 text.
      {"FF FE and binary", "\xFF\xFE\x00\x01\x02\x03"s + pattern_bytes(600, 57), image_format::automatic, ""},
      {"FF FE and UTF-16 that is no record", "\xFF\xFE"s + utf16("\n hello", false), image_format::automatic,
       ""},
      {"FE FF and a colon without digits", "\xFE\xFF"s + utf16(":G0", true), image_format::automatic, ""},
      {"FF FE and \\177ELF",
       "\xFF\xFE"s + utf16("\x7f"
                           "ELF",
                           false),
       image_format::automatic, ""},
      {"FF FE and blank lines only", "\xFF\xFE"s + utf16("\r\n\r\n", false), image_format::automatic, ""},
      {"16-bit samples", utf16(std::string(300, '\x7F'), false), image_format::automatic, ""},
      {"16-bit samples that are blanks and a colon", utf16("\n\n:", false), image_format::automatic, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    write_file("app.hex", r.bytes);
    write_file("app.bin", r.bytes);
    opened_image opened;
    std::string err;
    // Rows expected to stay raw are opened as app.bin, since the .hex name alone gets a raw image
    // refused, as the last check of this test shows.
    const char* name = r.message.empty() ? "app.bin" : "app.hex";
    EXPECT_EQ(r.message.empty(), open_image(name, r.requested, {}, &opened, &err));
    EXPECT_EQ(r.message, err);
    if (r.message.empty()) {
      EXPECT_EQ(image_format::raw, opened.format);
    }
  }
  // Named like a text format, a raw image is refused as before.
  write_file("app.hex", "\xFF\xFE\x00\x01"s);
  EXPECT_EQ(
      "image 'app.hex' is named like an Intel HEX file but does not start like one (':' and hex digits); "
      "give "
      "--format=raw to pack it raw",
      read_image("app.hex").err);
}

TEST(Utf16Text, TheAsciiCopyGoesWhereTheSettingsSay) {
  scratch_directory dir;
  write_file("app.hex", "\xFF\xFE" + utf16(hex_fixture(), false));
  layout_settings settings;
  settings.spool_directory = "missing";
  read_result got = read_image("app.hex", image_format::automatic, settings);
  EXPECT_EQ(
      "image 'app.hex' is UTF-16 text, which is read from an ASCII copy: cannot create a temporary file in "
      "folder "
      "'missing': No such file or directory (or save the image as ASCII)",
      got.err);
  // The image is unchanged and only the folder differs, so the refusal above came from the missing
  // folder and not from the text.
  std::filesystem::create_directory("spool");
  settings.spool_directory = "spool";
  got = read_image("app.hex", image_format::automatic, settings);
  EXPECT_TRUE(got.ok) << got.err;
}

}  // namespace
