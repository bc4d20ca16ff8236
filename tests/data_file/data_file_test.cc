/*
 * Checks checksum16, which adds little-endian 16-bit words to an initial value, and the 84-byte
 * header: its default bytes, field offsets, own checksum and loading from disk. Expected values
 * are written out or added up by a plain loop, so they do not depend on the code under test. The
 * loading test works in a scratch directory because its file names are relative.
 */
#include "data_file/data_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "test_util.h"

using namespace ovpack;

namespace {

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
    // With an odd count the byte after the last is read as the high half of the final word, so the
    // buffer must reach that far. In the row "abc\x00" it is the string's own terminating zero:
    // 0x6261 + 0x0063 = 0x62c4.
    EXPECT_EQ(c.expected,
              checksum16(c.initial, reinterpret_cast<const unsigned char*>(c.bytes.data()), c.count));
  }
}

// The vector loop has a body, a remainder and an odd last byte to get
// right, at any alignment: compare it with one word at a time.
TEST(Checksum16, AgreesWithAWordAtATimeAtEveryLengthAndAlignment) {
  unsigned char bytes[600];
  for (size_t i = 0; i < sizeof bytes; ++i)
    bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  for (size_t offset = 0; offset < 16; ++offset) {
    // The limit keeps one byte free past the longest run, for the fill of an odd count.
    for (size_t count = 0; count + offset < sizeof bytes; ++count) {
      uint16_t expected = 0x8001;
      for (size_t i = 0; i < count; i += 2)
        expected = static_cast<uint16_t>(expected + bytes[offset + i] + 256 * bytes[offset + i + 1]);
      ASSERT_EQ(expected, checksum16(0x8001, bytes + offset, count)) << offset << " " << count;
    }
  }
}

TEST(Checksum16, LongRunsWrapModulo65536) {
  // 256 words of 0xFFFF add up to -256; 300 words of 0x0201 to 153900 - 2 * 65536 = 0x592C.
  std::string ones(512, '\xff');
  EXPECT_EQ(0xff00, checksum16(0, reinterpret_cast<const unsigned char*>(ones.data()), ones.size()));
  std::string pairs;
  for (int i = 0; i < 300; ++i)
    pairs += "\x01\x02";
  EXPECT_EQ(0x592c, checksum16(0, reinterpret_cast<const unsigned char*>(pairs.data()), pairs.size()));
}

TEST(Header, DefaultsAndHeaderChecksum) {
  ov52_header header;
  // Non-zero garbage goes in first, so that a byte the initialization skips shows up in the
  // comparison.
  memset(&header, 0xAA, sizeof header);
  ov52_header_initialize(&header);
  std::string expected = std::string("OV52\x54\x00\x00\x00\x01", 9) + std::string(75, '\0');
  EXPECT_EQ(expected, bytes_of(header));
  // The sum of the default header's non-zero words: 0x564f + 0x3235 + 0x0054 + 0x0001.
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
  // The two zeros at offset 34 belong to no field set here; id_address follows them at 36.
  EXPECT_EQ(std::string("\x44\x33\x22\x11\x88\x77\x66\x55\xaa\x99\0\0\xee\xdd\xcc\xbb", 16),
            bytes.substr(24, 16));
  EXPECT_EQ(0x11223344u, header.program_address.get());
}

TEST(LoadHeader, ReadsAnyHeaderAndRejectsShortFiles) {
  scratch_directory dir;
  // The content is not judged: 84 bytes of 'Z' load as they are, and the bytes after them do not
  // matter.
  std::string stored(84, '\x5a');
  write_file("ovpack.bin", stored + "image");
  write_file("short.bin", std::string(83, '\0'));

  ov52_header header;
  std::string err;
  ASSERT_TRUE(load_header(kDataFileName, &header, &err));
  EXPECT_EQ(stored, bytes_of(header));

  EXPECT_FALSE(load_header("short.bin", &header, &err));
  EXPECT_EQ("data file 'short.bin' is shorter than 84 bytes", err);
  EXPECT_FALSE(load_header("missing.bin", &header, &err));
  EXPECT_EQ("cannot open data file 'missing.bin': No such file or directory", err);
}

}  // namespace
