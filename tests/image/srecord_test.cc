#include "image/text/srecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "image_test_support.h"

using namespace ovpack;

namespace {

using srec::record;

// Count 03 covers two address bytes and the checksum, and the checksum is the ones' complement of
// 03 + 00 + 00, which is FC. There is no line end here, so each text adds its own or leaves it out
// on purpose.
const std::string kEnd = "S9030000FC";

TEST(Srecord, MatchesObjcopyAndSrecCatOnGeneratedFiles) {
  SKIP_WITHOUT("objcopy");
  SKIP_WITHOUT("srec_cat");
  scratch_directory dir;
  write_file("a.bin", pattern_bytes(70000, 11));
  write_file("b.bin", pattern_bytes(333, 12));
  write_file("c.bin", pattern_bytes(17, 13));
  const std::vector<generated_case> fixtures = {
      {"objcopy -I binary -O srec --change-addresses 0x08000000 a.bin app.s19", 0x08000000},
      {"objcopy -I binary -O srec --srec-forceS3 b.bin app.s19", 0},
      // srec_cat writes the end record only for a start address.
      {"srec_cat b.bin -binary -offset 0x100 c.bin -binary -offset 0x4321 -execution-start-address=0x100 -o "
       "app.s19 "
       "-motorola -address-length=2",
       0x100},
      {"srec_cat a.bin -binary -offset 0x123456 -execution-start-address=0 -o app.s19 -motorola "
       "-address-length=3 -line-length=514",
       0x123456},
      {"srec_cat c.bin -binary -offset 0x20000000 b.bin -binary -offset 0x20001000 -o app.s19 -motorola "
       "-address-length=4 -data-only -header=x -start-address=0x20000000 -enable=header -enable=data-count "
       "-enable=exec-start-address",
       0x20000000},
  };
  expect_as_the_tools("app.s19", image_format::srecord, "srec", "-motorola", fixtures);
}

TEST(Srecord, AcceptsWhatTheFormatAllows) {
  SKIP_WITHOUT("objcopy");
  scratch_directory dir;
  std::string a = pattern_bytes(16, 14);
  std::string b = pattern_bytes(16, 15);
  std::string c = pattern_bytes(5, 16);
  const std::string plain = record(0, 2, 0, "hdr") + "\n" + record(1, 2, 0x1000, a) + "\n" +
                            record(2, 3, 0x1010, b) + "\n" + record(3, 4, 0x1100, c) + "\n" + kEnd + "\n";
  write_file("plain.s19", plain);
  const std::string expected = objcopy_image("plain.s19", "srec");
  ASSERT_EQ(0x105u, expected.size());
  auto lower_digits = [](std::string text) {
    for (size_t i = 1; i < text.size(); ++i) {
      if (text[i - 1] != '\n' && text[i] != 'S')
        text[i] = static_cast<char>(tolower(static_cast<unsigned char>(text[i])));
    }
    return text;
  };
  auto ends = [&](const std::string& end) {
    std::string out;
    for (char ch : plain)
      out += ch == '\n' ? end : std::string(1, ch);
    return out;
  };
  const std::vector<text_variant> variants = {
      {"lower-case digits", lower_digits(plain)},
      {"CR LF", ends("\r\n")},
      {"CR", ends("\r")},
      {"blank lines and blanks", "\n" + ends(" \t\n\n")},
      {"S5 count", record(1, 2, 0x1000, a) + "\n" + record(2, 3, 0x1010, b) + "\n" + record(3, 4, 0x1100, c) +
                       "\n" + record(5, 2, 3, "") + "\n" + kEnd + "\n"},
      {"S6 count and S7 end", record(1, 2, 0x1000, a) + "\n" + record(2, 3, 0x1010, b) + "\n" +
                                  record(3, 4, 0x1100, c) + "\n" + record(6, 3, 3, "") + "\n" +
                                  record(7, 4, 0x1000, "") + "\n"},
      {"S8 end", record(1, 2, 0x1000, a) + "\n" + record(2, 3, 0x1010, b) + "\n" + record(3, 4, 0x1100, c) +
                     "\n" + record(8, 3, 0, "") + "\n"},
      {"reverse order", record(3, 4, 0x1100, c) + "\n" + record(2, 3, 0x1010, b) + "\n" +
                            record(1, 2, 0x1000, a) + "\n" + kEnd},
      // A DOS end-of-file mark (Ctrl-Z) after the end record, on its line
      // the same as after its line end.
      {"Ctrl-Z after the end", plain + "\x1A"},
      {"Ctrl-Z right after the end record", plain.substr(0, plain.size() - 1) + "\x1A"},
      {"Ctrl-Z after blanks on the end record's line", plain.substr(0, plain.size() - 1) + " \t\x1A\n"},
      {"Ctrl-Zs and blank lines after the end record",
       plain.substr(0, plain.size() - 1) + "\x1A\x1A \r\n\n\x1A\n"},
      {"Ctrl-Z after an S7 end", record(1, 2, 0x1000, a) + "\n" + record(2, 3, 0x1010, b) + "\n" +
                                     record(3, 4, 0x1100, c) + "\n" + record(7, 4, 0x1000, "") + "\x1A"},
  };
  expect_same_image("app.s19", 0x1000u, expected, variants);
}

TEST(Srecord, RefusesMalformedFilesWithTheLineAtFault) {
  scratch_directory dir;
  const std::string one = record(1, 2, 0, "A");  // S104000041BA
  const std::vector<malformed_case> cases = {
      {"bad checksum", "S104000041BB\n" + kEnd, "image 'app.s19' line 1: checksum 0xbb, expected 0xba"},
      {"count above the data", "S10500004139\n" + kEnd,
       "image 'app.s19' line 1: count 0x05 calls for 12 hex digits, the record has 10"},
      {"record after the end", one + "\n" + kEnd + "\n" + one + "\n",
       "image 'app.s19' line 3: text after the end record of line 2"},
      {"two end records", one + "\n" + kEnd + "\n" + kEnd + "\n",
       "image 'app.s19' line 3: text after the end record of line 2"},
      {"text after a Ctrl-Z on the end record's line", one + "\n" + kEnd + "\x1Ax\n",
       "image 'app.s19' line 2: text after the end record of line 2"},
      {"a record after a Ctrl-Z on the end record's line", one + "\n" + kEnd + "\x1A\n" + one + "\n",
       "image 'app.s19' line 3: text after the end record of line 2"},
      {"Ctrl-Z after a data record", one + "\x1A\n" + kEnd,
       "image 'app.s19' line 1 column 13: '\\032' follows the record"},
      {"Ctrl-Z before the end record", one + "\n\x1A\n" + kEnd,
       "image 'app.s19' line 2 column 1: '\\032' where a record starts with 'S'"},
      {"Ctrl-Z after an end record with a bad checksum", one + "\nS9030000FB\x1A",
       "image 'app.s19' line 2: checksum 0xfb, expected 0xfc"},
      {"Ctrl-Z after an end record with data", one + "\n" + record(9, 2, 0, "A") + "\x1A",
       "image 'app.s19' line 2: an S9 record holds only its start address, this one has 1 more byte"},
      {"S4", "S4030000FC\n" + kEnd, "image 'app.s19' line 1: S4 is a reserved record type"},
      {"unknown type", "SX030000FC\n" + kEnd, "image 'app.s19' line 1 column 2: 'X' is not an S-record type"},
      // The characters either side of the digits.
      {"type after 9", "S:030000FC\n" + kEnd, "image 'app.s19' line 1 column 2: ':' is not an S-record type"},
      {"type before 0", "S/030000FC\n" + kEnd,
       "image 'app.s19' line 1 column 2: '/' is not an S-record type"},
      {"lower-case mark", "s1040000413A\n" + kEnd,
       "image 'app.s19' line 1 column 1: 's' is not a record mark, S-records start with 'S'"},
      {"non-hex digit", "S10400004G3A\n" + kEnd, "image 'app.s19' line 1 column 10: 'G' is not a hex digit"},
      {"S5 count wrong", one + "\n" + record(5, 2, 2, "") + "\n" + kEnd,
       "image 'app.s19' line 2: S5 counts 2 data records, the file has 1 before it", false},
      {"count too small", "S10200FD\n" + kEnd,
       "image 'app.s19' line 1: count 0x02 is too small for an S1 record, which has 2 address bytes and a "
       "checksum"},
      {"different overlap", one + "\n" + record(1, 2, 0, "B") + "\n" + kEnd,
       "image 'app.s19': line 1 and line 2 put different bytes at 0x00000000"},
      // Records of 8 words at word addresses, word w 0xa500 + w, low byte
      // first: word 4's low byte against word 8's at byte address 8.
      {"records that advance by half their length",
       [] {
         std::string text;
         for (unsigned w = 0; w < 24; w += 8) {
           std::string bytes;
           for (unsigned i = w; i < w + 8; ++i)
             bytes += std::string{static_cast<char>(i), static_cast<char>(0xA5)};
           text += record(1, 2, w, bytes) + "\n";
         }
         return text + kEnd;
       }(),
       "image 'app.s19': line 1 and line 2 put different bytes at 0x00000008; the records advance by half "
       "their "
       "length, as in a file of 16-bit word addresses: convert the program to Intel HEX with byte addresses "
       "(hex2000 --intel -memwidth 8 -romwidth 8 -o app.hex app.out) and pack that"},
      {"4 GiB overrun", record(3, 4, 0xFFFFFFFF, "AB") + "\n" + kEnd,
       "image 'app.s19' line 1: data at 0xffffffff..0x100000000 lies at or beyond 4 GiB"},
      {"no data", record(0, 2, 0, "x") + "\n" + kEnd, "image 'app.s19' holds no data", false},
      {"fill over the limit",
       record(3, 4, 0x08000000, "A") + "\n" + record(3, 4, 0x20000000, "A") + "\n" + kEnd,
       "image 'app.s19' spans 0x08000000..0x20000001: 402653183 bytes of fill, more than 16777216; it spans "
       "two memories far apart, 1 byte at 0x08000000 and 1 byte at 0x20000000, and a data file holds one "
       "range: "
       "--crop=0x08000000,0x08000001 keeps the 1 byte below the gap and drops the 1 byte at 0x20000000, or "
       "--crop=0x20000000,0x20000001 keeps the 1 byte above the gap and drops the 1 byte at 0x08000000",
       false},
  };
  expect_malformed("app.s19", image_format::srecord, srec_prefix(), cases);
}

// Many tools write no end record: the data is packed as objcopy reads it,
// and the run is warned, as a file cut short at a line end looks the same.
TEST(Srecord, WithoutAnEndRecordPacksWhatObjcopyReadsAndWarns) {
  SKIP_WITHOUT("objcopy");
  scratch_directory dir;
  // a covers 0x100 to 0x10F and b 0x110 to 0x116, so the data has no gap to fill.
  const std::string a = pattern_bytes(16, 17);
  const std::string b = pattern_bytes(7, 18);
  struct shape {
    const char* what;
    std::string text;
    std::string warning;
  };
  const std::string after = "; the data is packed as read (a file cut short would look the same)";
  const shape shapes[] = {
      {"data only", record(1, 2, 0x100, a) + "\n" + record(1, 2, 0x110, b) + "\n",
       "image 'app.s19': no end record (S7, S8 or S9) after line 2" + after},
      {"a header and a count, no final line end",
       record(0, 2, 0, "hdr") + "\n" + record(3, 4, 0x100, a) + "\n" + record(2, 3, 0x110, b) + "\n" +
           record(5, 2, 2, ""),
       "image 'app.s19': no end record (S7, S8 or S9) after line 4" + after},
      {"blank lines after the last record",
       record(1, 2, 0x100, a) + "\r\n" + record(1, 2, 0x110, b) + "\r\n\r\n",
       "image 'app.s19': no end record (S7, S8 or S9) after line 2" + after},
  };
  for (const shape& s : shapes) {
    SCOPED_TRACE(s.what);
    write_file("app.s19", s.text);
    read_result got = read_image("app.s19");
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(0x100u, got.start);
    EXPECT_TRUE(got.bytes == objcopy_image("app.s19", "srec")) << "differs from objcopy";
    // The warnings are kept on the indexed_image, so the file is parsed a second time with
    // read_srecord to get at them.
    FILE* file = fopen("app.s19", "rb");
    std::string err;
    std::unique_ptr<indexed_image> image = read_srecord(file, "app.s19", &err);
    ASSERT_NE(nullptr, image) << err;
    // Comparing the whole list also rules out a second warning.
    EXPECT_EQ(std::vector<std::string>{s.warning}, as_warned(image->warnings));
  }
  // With its end record, no warning.
  write_file("app.s19", record(1, 2, 0x100, a) + "\n" + kEnd + "\n");
  FILE* file = fopen("app.s19", "rb");
  std::string err;
  std::unique_ptr<indexed_image> image = read_srecord(file, "app.s19", &err);
  ASSERT_NE(nullptr, image) << err;
  EXPECT_TRUE(image->warnings.empty());
}

}  // namespace
