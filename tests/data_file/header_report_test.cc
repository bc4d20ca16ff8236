/*
 * Fixes the text of the header report character by character. A header is filled in memory,
 * printed into a captured stream and compared, for the dump one numbered line at a time. A line
 * added to or removed from the dump therefore shifts the numbers used for all lines after it.
 */
#include "data_file/header_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "test_util.h"

using namespace ovpack;

namespace {

TEST(DisplayChecksum, FourLowercaseHexDigits) {
  ov52_header header;
  ov52_header_initialize(&header);
  header.program_checksum.set(0xABC);
  EXPECT_EQ("program checksum 0x0abc\n", capture([&](FILE* out) { display_checksum(&header, out); }));
}

// Lines count from 1, and the line must exist: past the end, find returns npos, adding 1 wraps to
// 0, and the count starts again at the top.
std::string dump_line(const ov52_header& header, int line) {
  std::string text = capture([&](FILE* out) { ov52_header_output(&header, out); });
  size_t begin = 0;
  for (int i = 1; i < line; ++i)
    begin = text.find('\n', begin) + 1;
  return text.substr(begin, text.find('\n', begin) - begin);
}

// The signature is four separate characters, so a zero in it is printed as \000, while the other
// two are strings that stop at the first zero or at full width. Only the quote that would end the
// literal is escaped: \' in the signature, \" in the strings. Octal escapes have three digits, so
// a digit after one cannot be read as part of it.
TEST(HeaderDump, TextFieldsAreEscapedAsCLiterals) {
  struct {
    const char* name;
    std::string signature, target_name, pass;
    std::string signature_line, target_line, pass_line;
  } cases[] = {
      {"ordinary", "OV52", "58213", "qrs864207", "\t{'O', 'V', '5', '2'},\t// signature",
       "\t\"58213\",\t// target name", "\t\"qrs864207\",\t// password"},
      {"full width, no terminator", "OV52", "ABCDEFGHIJ", "ABCDEFGHIJKL",
       "\t{'O', 'V', '5', '2'},\t// signature", "\t\"ABCDEFGHIJ\",\t// target name",
       "\t\"ABCDEFGHIJKL\",\t// password"},
      {"quotes and backslashes", std::string("'\\\"\0", 4), "a\"b\\c'", "\\",
       "\t{'\\'', '\\\\', '\"', '\\000'},\t// signature", "\t\"a\\\"b\\\\c'\",\t// target name",
       "\t\"\\\\\",\t// password"},
      {"control and high bytes", "\x1b\x7f\xff\n", "\t\r\x80", "x\x01y",
       "\t{'\\033', '\\177', '\\377', '\\012'},\t// signature", "\t\"\\011\\015\\200\",\t// target name",
       "\t\"x\\001y\",\t// password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ov52_header header;
    ov52_header_initialize(&header);
    // Four bytes are copied whatever the row holds, so a signature must be given in full, with an
    // explicit length if it contains a zero.
    memcpy(header.signature, c.signature.data(), 4);
    // A text of full width is stored without a terminator, and the dump has to stop at the field's
    // end.
    memcpy(header.target_name, c.target_name.data(), c.target_name.size());
    memcpy(header.pass, c.pass.data(), c.pass.size());
    // Bytes after the first zero are not part of the text.
    if (c.target_name.size() < 9)
      header.target_name[c.target_name.size() + 1] = 'Z';
    EXPECT_EQ(c.signature_line, dump_line(header, 20));
    EXPECT_EQ(c.target_line, dump_line(header, 24));
    EXPECT_EQ(c.pass_line, dump_line(header, 43));
  }
}

TEST(HeaderDump, NumbersReservedAndSerialNumberInStorageOrder) {
  ov52_header header;
  ov52_header_initialize(&header);
  header.size.set(0x1234);
  // 200 and 255 do not fit a signed byte; they must be printed as positive numbers.
  header.version = 200;
  header.tvsrc_select = 255;
  header.program_size.set(0x00012345);
  // These values must not appear: the line for the reserved bytes is expected as {0,0} all the
  // same.
  header.reserved[0] = 7;
  header.reserved[1] = 9;
  const unsigned char serial[] = {0xaf, 0x09, 0, 0, 1, 2, 3, 4};
  memcpy(header.id, serial, sizeof serial);
  header.id[31] = 0xfe;
  EXPECT_EQ("\t4660,\t\t// size", dump_line(header, 21));
  EXPECT_EQ("\t200,\t\t// version", dump_line(header, 23));
  EXPECT_EQ("\t255,\t\t// target VCC", dump_line(header, 25));
  EXPECT_EQ("\t0x00012345,\t// program size", dump_line(header, 31));
  EXPECT_EQ("\t{0,0},\t\t// reserved", dump_line(header, 33));
  EXPECT_EQ("\taf090000", dump_line(header, 35));
  EXPECT_EQ("\t01020304", dump_line(header, 36));
  EXPECT_EQ("\t000000fe,\t// initial serial number", dump_line(header, 42));
  EXPECT_EQ("}", dump_line(header, 44));
}

}  // namespace
