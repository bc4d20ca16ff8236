#include "data_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_util.h"

namespace {

std::string bytes_of(const ov52_header& header) {
  return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

TEST(Checksum16, SumsLittleEndianWordsModulo65536) {
  struct {
    uint16_t initial;
    std::string bytes;  // one byte past the count is the odd-length fill
    size_t count;
    uint16_t expected;
  } cases[] = {
      {0, "", 0, 0},
      {0x1234, "", 0, 0x1234},
      {0, "ab", 2, 0x6261},
      {0, "abc\xff", 3, 0x61c4},  // 0x6261 + 0xff63
      {0, "abc\x00", 3, 0x62c4},  // the caller's fill byte is used as it is
      {0xffff, std::string("\x01\x00", 2), 2, 0x0000},
      {0, "\xff\xff\xff\xff\xff\xff", 6, 0xfffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.expected,
              checksum16(c.initial, reinterpret_cast<const unsigned char*>(c.bytes.data()), c.count));
  }
}

TEST(Header, DefaultsAndHeaderChecksum) {
  ov52_header header;
  memset(&header, 0xAA, sizeof header);
  ov52_header_initialize(&header);
  std::string expected = std::string("OV52\x54\x00\x00\x00\x01", 9) + std::string(75, '\0');
  EXPECT_EQ(expected, bytes_of(header));
  EXPECT_EQ(0x88d9, ov52_header_checksum(&header));
}

TEST(Header, FieldsSitAtTheirOffsetsLittleEndian) {
  ov52_header header;
  ov52_header_initialize(&header);
  header.program_address.set(0x11223344);
  header.program_size.set(0x55667788);
  header.program_checksum.set(0x99aa);
  header.id_address.set(0xbbccddee);
  std::string bytes = bytes_of(header);
  EXPECT_EQ(std::string("\x44\x33\x22\x11\x88\x77\x66\x55\xaa\x99\0\0\xee\xdd\xcc\xbb", 16),
            bytes.substr(24, 16));
  EXPECT_EQ(0x11223344u, header.program_address.get());
}

// The image goes through a real stream, as the writer reads it.
image_status measure(const std::string& image, ov52_header* header) {
  FILE* file = tmpfile();
  fwrite(image.data(), 1, image.size(), file);
  rewind(file);
  image_status status = program_property(file, header);
  fclose(file);
  return status;
}

TEST(ProgramProperty, SizeAndChecksumOfImages) {
  struct {
    const char* name;
    std::string image;
    uint32_t size;
    uint16_t checksum;
  } cases[] = {
      {"empty", "", 0, 0x0000},
      {"even", "ab", 2, 0x6261},
      {"odd gets 0xff as high byte", "abc", 3, 0x61c4},
      {"one whole chunk, no fill", std::string(512, '\x01'), 512, 0x0100},
      {"fill after a whole chunk", std::string(513, '\0'), 513, 0xff00},
      {"odd across chunks", std::string(1025, '\x02'), 1025, 0x0302}  // 512 words of 0x0202, then 0xff02,
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ov52_header header;
    ov52_header_initialize(&header);
    ASSERT_EQ(image_status::ok, measure(c.image, &header));
    EXPECT_EQ(c.size, header.program_size.get());
    EXPECT_EQ(c.checksum, header.program_checksum.get());
  }
}

TEST(ProgramProperty, ReadErrorLeavesFieldsAlone) {
  scratch_directory dir;
  std::filesystem::create_directory("image");
  FILE* file = fopen("image", "rb");
  ASSERT_NE(nullptr, file);
  ov52_header header;
  ov52_header_initialize(&header);
  header.program_size.set(7);
  EXPECT_EQ(image_status::read_error, program_property(file, &header));
  fclose(file);
  EXPECT_EQ(7u, header.program_size.get());
}

TEST(LoadHeader, ReadsAnyHeaderAndRejectsShortFiles) {
  scratch_directory dir;
  std::string stored(84, '\x5a');
  write_file("ovpack.bin", stored + "image");
  write_file("short.bin", std::string(83, '\0'));

  ov52_header header;
  std::string err;
  ASSERT_TRUE(load_header(nullptr, &header, &err));
  EXPECT_EQ(stored, bytes_of(header));

  EXPECT_FALSE(load_header("short.bin", &header, &err));
  EXPECT_EQ("data file 'short.bin' is shorter than 84 bytes", err);
  EXPECT_FALSE(load_header("missing.bin", &header, &err));
  EXPECT_EQ("cannot open data file 'missing.bin': No such file or directory", err);
}

TEST(DisplayChecksum, FourLowercaseHexDigits) {
  ov52_header header;
  ov52_header_initialize(&header);
  header.program_checksum.set(0xABC);
  EXPECT_EQ("program checksum 0x0abc\n", capture([&](FILE* out) { display_checksum(&header, out); }));
}

std::string dump_line(const ov52_header& header, int line) {
  std::string text = capture([&](FILE* out) { ov52_header_output(&header, out); });
  size_t begin = 0;
  for (int i = 1; i < line; ++i)
    begin = text.find('\n', begin) + 1;
  return text.substr(begin, text.find('\n', begin) - begin);
}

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
    memcpy(header.signature, c.signature.data(), 4);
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
  header.version = 200;
  header.tvsrc_select = 255;
  header.program_size.set(0x00012345);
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
