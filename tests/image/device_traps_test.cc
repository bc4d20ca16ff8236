/*
 * Lays out small images built in memory and checks two device-specific behaviours: the warning
 * about 0xFF fill over the Kinetis flash configuration field, and the LPC vector checksum with its
 * refusals. The helpers build images from little-endian words and read words back. The tests are
 * tables of parts and layout settings; a row goes through lay_out_parts, and its warnings, bytes
 * or error text are compared with what is expected. Messages are spelled out in full, so a change
 * of their wording has to be made here too.
 */
#include "image/device_traps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/memory_image.h"

using namespace ovpack;
using ovpack_test::lay_out_parts;
using ovpack_test::layout_result;
using part = ovpack_test::memory_blocks::part;

namespace {

// Low byte first, as a Cortex-M vector table is stored: 0x20030000 becomes 00 00 03 20.
std::string word(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i)
    bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// Works from the highest byte down, so the byte at offset at ends in the low bits. The caller must
// keep at + 4 within bytes, as operator[] checks nothing.
uint32_t word_at(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // Without the cast to unsigned char, a byte such as 0xB3 would be sign-extended where char is
  // signed and would overwrite the bits above it with ones.
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

// Bytes 0x00, 0x01, ... after a vector table of stack and reset, size
// bytes in all.
std::string vectors(uint32_t stack, uint32_t reset, size_t size) {
  std::string bytes = word(stack) + word(reset);
  // A filler byte is the low byte of its own offset: the first one, after the two words, is 0x08,
  // and offset 0x100 starts again at 0x00. A size below 8 still gives the 8 bytes of the two
  // words.
  while (bytes.size() < size)
    bytes += static_cast<char>(bytes.size());
  return bytes;
}

// The range named is only the fill within 0x40c..0x40f: a gap over the whole of 0x400..0x40f is
// still reported from 0x40c on.
const std::string kFsecWarning =
    "image 'app.hex' has 0xFF fill at 0x0000040c..0x0000040f, where an NXP Kinetis part reads its flash "
    "configuration field: FSEC=0xFF at 0x0000040c secures the part until a mass erase; give the image its "
    "own "
    "bytes at 0x00000400..0x0000040f (the linker's .FlashConfig section) and crop or exclude none of them";

// A Cortex-M image with fill over the Kinetis security byte warns, from a
// gap, -a below the data or --pad-to; one with its own bytes there, or one
// that is no Cortex-M vector table, does not.
TEST(DeviceTraps, WarnsOfFillOverTheKinetisSecurityByte) {
  // low fills 0..0x3FF and high, placed at 0x410, fills 0x410..0x7FF, which leaves just the 16
  // bytes of the field as a gap. The reset vector 0x411 has its Thumb bit set and points at 0x410,
  // the first byte of high.
  const std::string low = vectors(0x20030000, 0x00000411, 0x400);
  const std::string high = std::string(0x3F0, 'h');
  layout_settings at_0;
  at_0.address_given = true;
  // Padding low alone to 0x800 puts fill over 0x400..0x7FF, the field included.
  layout_settings padded;
  padded.pad_to_given = true;
  padded.pad_to = 0x800;
  layout_settings lpc;
  lpc.lpc_checksum = true;
  struct row {
    const char* what;
    std::vector<part> parts;
    layout_settings settings;
    std::string warning;  // empty: none
  };
  // The rows pin both sides of each limit. Stacks 0x1fff0000 and 0x20100000 count as RAM, while 4
  // bytes beyond either does not. Reset 0x801 means address 0x800, one past the last byte at
  // 0x7FF. In the -a row the table is at 0x410, where the data begin, with only fill at address 0.
  // Thirteen bytes after low reach 0x40C, so fill from 0x40D on gives no warning.
  const row rows[] = {
      {"a gap over the field", {{0, low}, {0x410, high}}, {}, kFsecWarning},
      {"its own bytes there", {{0, low}, {0x400, std::string(16, '\xFE')}, {0x410, high}}, {}, ""},
      {"padding over the field", {{0, low}}, padded, kFsecWarning},
      {"-a below a vector table above the field",
       {{0x410, vectors(0x1fff8000, 0x00000421, 0x20)}},
       at_0,
       kFsecWarning},
      {"fill at the security byte alone",
       {{0, low}, {0x40D, high}},
       {},
       "image 'app.hex' has 0xFF fill at 0x0000040c, where an NXP Kinetis part reads its flash configuration "
       "field: FSEC=0xFF at 0x0000040c secures the part until a mass erase; give the image its own bytes at "
       "0x00000400..0x0000040f (the linker's .FlashConfig section) and crop or exclude none of them"},
      {"fill after the security byte", {{0, low + std::string(13, '\xFE')}, {0x410, high}}, {}, ""},
      {"a vector table split over blocks",
       {{0, word(0x20030000)}, {4, word(0x00000411)}, {8, low.substr(8)}, {0x410, high}},
       {},
       kFsecWarning},
      {"the lowest stack", {{0, vectors(0x1fff0000, 0x411, 0x400)}, {0x410, high}}, {}, kFsecWarning},
      {"the highest stack", {{0, vectors(0x20100000, 0x411, 0x400)}, {0x410, high}}, {}, kFsecWarning},
      {"a stack below RAM", {{0, vectors(0x1ffefffc, 0x411, 0x400)}, {0x410, high}}, {}, ""},
      {"a stack above RAM", {{0, vectors(0x20100004, 0x411, 0x400)}, {0x410, high}}, {}, ""},
      {"a stack not word-aligned", {{0, vectors(0x20030002, 0x411, 0x400)}, {0x410, high}}, {}, ""},
      {"an even reset vector", {{0, vectors(0x20030000, 0x410, 0x400)}, {0x410, high}}, {}, ""},
      {"a reset vector past the image", {{0, vectors(0x20030000, 0x801, 0x400)}, {0x410, high}}, {}, ""},
      {"erased vectors, not Cortex-M", {{0, std::string(0x400, '\xFF')}, {0x410, high}}, {}, ""},
      {"an image that starts above 0x400", {{0x401, vectors(0x20030000, 0x411, 0x8)}, {0x410, high}}, {}, ""},
      {"an image that ends before the field", {{0, vectors(0x20030000, 0x11, 0x40C)}}, {}, ""},
      {"--lpc-checksum names another part", {{0, low}, {0x410, high}}, lpc, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    layout_result got = lay_out_parts(r.parts, r.settings);
    ASSERT_TRUE(got.ok) << got.err;
    // The whole list is compared, so an additional, unrelated warning fails a row too.
    std::vector<std::string> expected;
    if (!r.warning.empty())
      expected.push_back(r.warning);
    EXPECT_EQ(expected, got.warnings);
  }
}

// Words 0..7 of the image sum to 0 mod 2^32 after --lpc-checksum; every
// other byte is as it was. The expected word is computed here, apart from
// the tool's code, and checked against a sum worked out by hand.
TEST(DeviceTraps, LpcChecksumSetsWordSeven) {
  // Word 7 starts as 0x12345678 to show that its old value is replaced and takes no part in the
  // sum.
  std::string vectors_by_hand = word(0x10002000) + word(0xc1) + word(0xc5) + word(0xc7) + word(0) + word(0) +
                                word(0) + word(0x12345678) + "rest of the program";
  layout_settings lpc;
  lpc.lpc_checksum = true;
  layout_result got = lay_out_parts({{0, vectors_by_hand}}, lpc);
  ASSERT_TRUE(got.ok) << got.err;
  // 0x10002000 + 0xc1 + 0xc5 + 0xc7 = 0x1000224d; 2^32 - 0x1000224d.
  EXPECT_EQ(0xefffddb3u, word_at(got.bytes, 0x1C));
  EXPECT_EQ(vectors_by_hand.substr(0, 0x1C), got.bytes.substr(0, 0x1C));
  EXPECT_EQ(vectors_by_hand.substr(0x20), got.bytes.substr(0x20));

  struct row {
    const char* what;
    std::vector<part> parts;
    layout_settings settings;
  };
  layout_settings padded = lpc;
  padded.pad_to_given = true;
  padded.pad_to = 0x20;
  // Word 7 is at 0x1C, which is offset 16 of the second block in the first row. In the third,
  // words 2 to 5 are fill and "efgh" is overwritten; in the last, word 7 is itself fill. Fill
  // counts in the sum like other bytes.
  const row rows[] = {
      {"vectors in two blocks", {{0, vectors(0x10008000, 0x1235, 12)}, {12, vectors(7, 9, 40)}}, lpc},
      {"exactly 32 bytes", {{0, vectors(0x10001000, 0xd5, 32)}}, lpc},
      {"fill inside the vectors", {{0, vectors(0x10001000, 0xd5, 8)}, {0x18, "abcdefghij"}}, lpc},
      {"padding up to 32 bytes", {{0, vectors(0x10001000, 0xd5, 9)}}, padded},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    layout_result laid = lay_out_parts(r.parts, r.settings);
    ASSERT_TRUE(laid.ok) << laid.err;
    // The same layout without the checksum supplies the bytes to sum, fill included, so the test
    // need not work out the fill itself.
    layout_settings plain = r.settings;
    plain.lpc_checksum = false;
    layout_result unpatched = lay_out_parts(r.parts, plain);
    ASSERT_EQ(unpatched.bytes.size(), laid.bytes.size());
    uint32_t sum = 0;
    for (size_t at = 0; at < 0x1C; at += 4)
      sum += word_at(unpatched.bytes, at);
    // Unsigned subtraction wraps modulo 2^32, which gives the word that brings the sum of all
    // eight to 0.
    EXPECT_EQ(uint32_t(0) - sum, word_at(laid.bytes, 0x1C));
    EXPECT_EQ(unpatched.bytes.substr(0, 0x1C), laid.bytes.substr(0, 0x1C));
    EXPECT_EQ(unpatched.bytes.substr(0x20), laid.bytes.substr(0x20));
  }
}

TEST(DeviceTraps, LpcChecksumRefusesAnImageItCannotPatch) {
  layout_settings lpc;
  lpc.lpc_checksum = true;
  layout_settings at_0x10 = lpc;
  at_0x10.address_given = true;
  at_0x10.address = 0x10;
  struct row {
    const char* what;
    std::vector<part> parts;
    layout_settings settings;
    std::string err;
  };
  // The start must be 0 whether it comes from the data or from -a. 31 bytes is one short of the
  // eight words, and the 1-byte row also pins the singular "byte" in the message.
  const row rows[] = {
      {"an image at 0x1000",
       {{0x1000, std::string(64, 'a')}},
       lpc,
       "image 'app.hex' starts at 0x00001000: --lpc-checksum sets the vector checksum of an image at address "
       "0, where an LPC boot ROM reads it; leave --lpc-checksum out for an image that the boot ROM does not "
       "start"},
      {"-a above 0",
       {{0x10, std::string(64, 'a')}},
       at_0x10,
       "image 'app.hex' starts at 0x00000010: --lpc-checksum sets the vector checksum of an image at address "
       "0, where an LPC boot ROM reads it; leave --lpc-checksum out for an image that the boot ROM does not "
       "start"},
      {"31 bytes",
       {{0, std::string(31, 'a')}},
       lpc,
       "image 'app.hex' is 31 bytes long: --lpc-checksum sets the word at 0x0000001c so that the first 8 "
       "words "
       "sum to 0, and needs an image of at least 32 bytes; give the whole image, its vector table included"},
      {"1 byte",
       {{0, "a"}},
       lpc,
       "image 'app.hex' is 1 byte long: --lpc-checksum sets the word at 0x0000001c so that the first 8 words "
       "sum to 0, and needs an image of at least 32 bytes; give the whole image, its vector table included"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    layout_result got = lay_out_parts(r.parts, r.settings);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(r.err, got.err);
  }
}

}  // namespace
