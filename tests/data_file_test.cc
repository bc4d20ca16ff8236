/*
 * Checks the 84-byte OV52 header and its 16-bit word sums, from single bytes up to whole files.
 * The first tests compare the sum and the header layout with values worked out by hand; the later
 * ones build on those to check image measuring, loading, text dumps and verification. File-based
 * tests write into a scratch directory, call the code under relative names, and compare status,
 * printed text and error text exactly. Headers are initialized before single fields are set,
 * because the expected bytes count on zeros everywhere else.
 */
#include "data_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_util.h"

namespace {

// Views the header as its raw storage, so a comparison covers field order, byte order and total
// size at once. Padding inside the struct would show up as extra bytes.
std::string bytes_of(const ov52_header& header) {
  return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

TEST(Checksum16, SumsLittleEndianWordsModulo65536) {
  struct {
    uint16_t initial;
    // For an odd count the sum reads bytes[count] as the high byte of the last word. In the
    // "abc\x00" row the string is built from a C literal and holds only three characters, so that
    // byte is the string's own terminator, which data() guarantees.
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

// The vector loop has a body, a remainder and an odd last byte to get
// right, at any alignment: compare it with one word at a time.
TEST(Checksum16, AgreesWithAWordAtATimeAtEveryLengthAndAlignment) {
  // The multiplier 37 is odd, so the pattern repeats only after 256 bytes and neighbouring bytes
  // differ. A skipped or swapped byte therefore changes most sums.
  unsigned char bytes[600];
  for (size_t i = 0; i < sizeof bytes; ++i)
    bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  // Sixteen successive offsets cover each start position relative to a 16-byte boundary.
  for (size_t offset = 0; offset < 16; ++offset) {
    // The strict bound leaves one byte after the counted ones: at offset 0 the longest run is 599
    // bytes, and its fill is bytes[599], still inside the array.
    for (size_t count = 0; count + offset < sizeof bytes; ++count) {
      uint16_t expected = 0x8001;
      // An odd count takes its last high byte from just past the run. With count 3 the words are
      // bytes 0 and 1, then bytes 2 and 3.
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
  // The 0xAA fill shows that initialization writes the whole header, zeros included; a byte it
  // missed would stay 0xAA and break the comparison.
  memset(&header, 0xAA, sizeof header);
  ov52_header_initialize(&header);
  std::string expected = std::string("OV52\x54\x00\x00\x00\x01", 9) + std::string(75, '\0');
  EXPECT_EQ(expected, bytes_of(header));
  // The words are 0x564f, 0x3235, 0x0054, 0x0000 and 0x0001, and they add up to 0x88d9. This is
  // the plain sum; the checksum field stores its complement.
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
  // Bytes 24 to 39 hold the address, size, program checksum, two reserved zeros and the serial
  // number address. The values repeat no byte, so a swapped or shifted field cannot match by
  // chance.
  EXPECT_EQ(std::string("\x44\x33\x22\x11\x88\x77\x66\x55\xaa\x99\0\0\xee\xdd\xcc\xbb", 16),
            bytes.substr(24, 16));
  EXPECT_EQ(0x11223344u, header.program_address.get());
}

// The image goes through a real stream, as the writer reads it.
image_status measure(const std::string& image, ov52_header* header) {
  FILE* file = tmpfile();
  fwrite(image.data(), 1, image.size(), file);
  // Going back to the start is needed twice over: the measuring begins at the current position,
  // and C requires repositioning between writing and reading one stream.
  rewind(file);
  image_status status = program_property(file, header);
  fclose(file);
  return status;
}

TEST(ProgramProperty, SizeAndChecksumOfImages) {
  // Each byte holds the number of its 512-byte chunk: chunk k adds 256 words
  // of k * 0x0101, 256 k modulo 65536; chunks 0 to 255 add 256 * 32640 =
  // 0x8000, and the last byte (chunk 256, value 0) with its fill 0xff00.
  std::string chunk_numbers;
  // 131073 is 256 * 512 + 1, so the last byte alone falls in chunk 256, whose number wraps to 0.
  // The total is 0x8000 + 0xff00 = 0x7f00 modulo 65536.
  for (int i = 0; i < 131073; ++i)
    chunk_numbers.push_back(static_cast<char>(i / 512 & 0xFF));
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
      {"odd across chunks", std::string(1025, '\x02'), 1025, 0x0302},  // 512 words of 0x0202, then 0xff02
      {"one byte past a 128 KiB read", chunk_numbers, 131073, 0x7f00},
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
  // On Linux a directory opens for reading but each read from it fails, which gives a read error
  // without special hardware.
  FILE* file = fopen("image", "rb");
  ASSERT_NE(nullptr, file);
  ov52_header header;
  ov52_header_initialize(&header);
  // 7 is a marker: it must survive the failed call, so the size may be stored only once reading
  // has succeeded.
  header.program_size.set(7);
  EXPECT_EQ(image_status::read_error, program_property(file, &header));
  fclose(file);
  EXPECT_EQ(7u, header.program_size.get());
}

TEST(LoadHeader, ReadsAnyHeaderAndRejectsShortFiles) {
  scratch_directory dir;
  // 84 bytes of 0x5a have neither the right signature nor the right size field. Loading still
  // succeeds, since judging the contents is left to verification.
  std::string stored(84, '\x5a');
  write_file("ovpack.bin", stored + "image");
  write_file("short.bin", std::string(83, '\0'));

  ov52_header header;
  std::string err;
  // A null name selects ovpack.bin. The "image" bytes after the header must not disturb the load.
  ASSERT_TRUE(load_header(nullptr, &header, &err));
  EXPECT_EQ(stored, bytes_of(header));

  EXPECT_FALSE(load_header("short.bin", &header, &err));
  EXPECT_EQ("data file 'short.bin' is shorter than 84 bytes", err);
  // The same err string is used again and compared whole, so the new message has to replace the
  // earlier one, not follow it.
  EXPECT_FALSE(load_header("missing.bin", &header, &err));
  EXPECT_EQ("cannot open data file 'missing.bin': No such file or directory", err);
}

TEST(DisplayChecksum, FourLowercaseHexDigits) {
  ov52_header header;
  ov52_header_initialize(&header);
  header.program_checksum.set(0xABC);
  EXPECT_EQ("program checksum 0x0abc\n", capture([&](FILE* out) { display_checksum(&header, out); }));
}

// Returns one line of the dump, counted from 1 and without its newline. The line must exist: when
// find runs out of newlines, npos + 1 is 0 and the search starts over at the first line.
std::string dump_line(const ov52_header& header, int line) {
  std::string text = capture([&](FILE* out) { ov52_header_output(&header, out); });
  size_t begin = 0;
  for (int i = 1; i < line; ++i)
    begin = text.find('\n', begin) + 1;
  return text.substr(begin, text.find('\n', begin) - begin);
}

// The signature is dumped as character literals and the other two as string literals, so the
// single quote is escaped only in the first and the double quote only in the others. Other
// unprintable bytes become three octal digits, for example 0x1b as \033.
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
    // Copies no terminator: the zeros from initialization end a short text, while a text of 10
    // bytes fills the field and must be dumped without reading on into the next one.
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
  // Nonzero reserved bytes are stored on purpose: the dump is expected to print {0,0} whatever the
  // header holds.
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

// The image of the verify tests: odd length, so the fill byte takes part.
const std::string kImage("abc\0\0", 5);

// A data file of kImage with default settings, worked out by hand:
// program_size 5, program_checksum 0x6261 + 0x0063 + 0xff00 = 0x61c4, and
// the header checksum 0x155d, the complement of 0x88d9 + 5 + 0x61c4.
std::string good_file() {
  // Explicit lengths keep the zero bytes, at which a plain literal would end. Bytes 6 and 7 hold
  // the checksum low byte first; size and program checksum go in at offsets 28 and 32.
  std::string header = std::string("OV52\x54\x00\x5d\x15\x01", 9) + std::string(75, '\0');
  header.replace(28, 4, std::string("\x05\0\0\0", 4));
  header.replace(32, 2, "\xc4\x61");
  return header + kImage;
}

// Overwrites bytes in a copy, so the caller's string stays as it was and the length is kept while
// the replacement fits. A literal passed as replacement ends at its first zero byte; zeros need an
// explicit std::string.
std::string with(std::string bytes, size_t offset, const std::string& replacement) {
  return bytes.replace(offset, replacement.size(), replacement);
}

// What one verification gave: its status, the report it printed and the error text. The tests
// expect a report or an error text, not both.
struct verify_result {
  verify_status status;
  std::string printed;
  std::string err;
};

verify_result verify(const char* name) {
  verify_result result;
  // The lambda stores the status and the error text through references while capture collects the
  // output, so result is complete once capture returns.
  result.printed = capture([&](FILE* out) { result.status = verify_data_file(name, out, &result.err); });
  return result;
}

TEST(VerifyDataFile, GoodFilePrintsOneLine) {
  scratch_directory dir;
  write_file("ovpack.bin", good_file());
  write_file("copy.bin", good_file());
  verify_result result = verify(nullptr);
  EXPECT_EQ(verify_status::ok, result.status);
  EXPECT_EQ("ovpack.bin: ok, program size 5, program checksum 0x61c4\n", result.printed);
  EXPECT_EQ("", result.err);
  EXPECT_EQ("copy.bin: ok, program size 5, program checksum 0x61c4\n", verify("copy.bin").printed);
}

// Each file breaks one check and keeps the others; where a header field
// changes, the header checksum was worked out again so that it still holds.
TEST(VerifyDataFile, EachCheckFailsAlone) {
  const std::string good = good_file();
  // Header checksums move opposite to the sum. Zeroing the '2' lowers the sum by 0x3200, so the
  // checksum rises from 0x155d to 0x475d, stored as 5d 47. Dropping or adding two zero bytes
  // leaves the image sum at 0x61c4, so only the size is reported. The last two rows break several
  // checks at once and fix the order of the report lines.
  struct {
    const char* name;
    std::string file;
    std::string report;
  } cases[] = {
      {"signature", with(with(good, 3, std::string(1, '\0')), 6, "\x5d\x47"),
       "ovpack.bin: signature: stored OV5\\000, expected OV52\n"},
      {"signature escapes", with(with(good, 1, "'\\"), 6, "\x36\x44"),
       "ovpack.bin: signature: stored O\\'\\\\2, expected OV52\n"},
      {"size", with(with(good, 4, "\x55"), 6, "\x5c\x15"), "ovpack.bin: size: stored 85, expected 84\n"},
      {"header checksum", with(good, 6, "\x5e\x15"),
       "ovpack.bin: checksum: stored 0x155e, expected 0x155d\n"},
      {"version", with(with(good, 8, "\x02"), 6, "\x5c\x15"), "ovpack.bin: version: stored 2, expected 1\n"},
      {"truncated", good.substr(0, good.size() - 2),
       "ovpack.bin: program_size: stored 0x00000005, expected 0x00000003\n"},
      {"extended", good + std::string(2, '\0'),
       "ovpack.bin: program_size: stored 0x00000005, expected 0x00000007\n"},
      // 0xFF is the fill byte, so the word sum stays the same.
      {"extended by the fill byte", good + "\xff",
       "ovpack.bin: program_size: stored 0x00000005, expected 0x00000006\n"},
      {"flipped image bit", with(good, 84, "\x60"),
       "ovpack.bin: program_checksum: stored 0x61c4, expected 0x61c3\n"},
      {"header alone", good.substr(0, 84),
       "ovpack.bin: program_size: stored 0x00000005, expected 0x00000000\n"
       "ovpack.bin: program_checksum: stored 0x61c4, expected 0x0000\n"},
      {"zeros, reported in field order", std::string(84, '\0'),
       "ovpack.bin: signature: stored \\000\\000\\000\\000, expected OV52\n"
       "ovpack.bin: size: stored 0, expected 84\n"
       "ovpack.bin: checksum: stored 0x0000, expected 0xffff\n"
       "ovpack.bin: version: stored 0, expected 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    write_file("ovpack.bin", c.file);
    verify_result result = verify(nullptr);
    EXPECT_EQ(verify_status::damaged, result.status);
    EXPECT_EQ(c.report, result.printed);
    EXPECT_EQ("", result.err);
  }
}

TEST(VerifyDataFile, UnreadableFilePrintsNothing) {
  scratch_directory dir;
  write_file("short.bin", good_file().substr(0, 83));
  write_file("empty.bin", "");
  // A directory opens but cannot be read, so its message says "cannot read" where the missing file
  // gives "cannot open".
  std::filesystem::create_directory("folder");
  struct {
    const char* name;
    std::string err;
  } cases[] = {
      {"missing.bin", "cannot open data file 'missing.bin': No such file or directory"},
      {"short.bin", "data file 'short.bin' is shorter than 84 bytes"},
      {"empty.bin", "data file 'empty.bin' is shorter than 84 bytes"},
      {"folder", "cannot read data file 'folder': Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    verify_result result = verify(c.name);
    EXPECT_EQ(verify_status::unreadable, result.status);
    EXPECT_EQ("", result.printed);
    EXPECT_EQ(c.err, result.err);
  }
}

// Whatever the settings and the image length, a file the writer made passes.
// The images are bytes of 0x01: words of 0x0101 and, for an odd length, a
// last word of 0xff01.
TEST(VerifyDataFile, WrittenFilesAlwaysVerify) {
  // The lengths lie on and around 512-byte chunk edges, both odd and even. For 511 bytes, 255
  // words of 0x0101 give 0xffff, and the last word 0xff01 brings the sum to 0xff00.
  struct {
    size_t length;
    const char* checksum;
    void (*settings)(ov52_header*);
  } cases[] = {
      {0, "0x0000", [](ov52_header*) {}},
      {1, "0xff01",
       [](ov52_header* h) {
         memcpy(h->target_name, "58213", 5);
         h->verify_select = 1;
       }},
      {2, "0x0101",
       [](ov52_header* h) {
         // Twelve bytes fill the password field completely and leave no terminator.
         memcpy(h->pass, "ABCDEFGHIJKL", 12);
         h->security_select = 1;
       }},
      {511, "0xff00",
       [](ov52_header* h) {
         memset(h->id, 0xff, sizeof h->id);
         h->id_address.set(0xffffffff);
         h->id_select = 1;
       }},
      {512, "0x0100",
       [](ov52_header* h) {
         h->program_address.set(0x8000);
         h->tvsrc_select = 2;
         h->buzzer_select = 1;
       }},
      {513, "0x0001",
       [](ov52_header* h) {
         memcpy(h->target_name, "ABCDEFGHIJ", 10);
         h->tvsrc_select = h->verify_select = h->buzzer_select = 0xff;
       }},
      {1025, "0x0101",
       [](ov52_header* h) {
         // Every byte the options can reach.
         memset(h->target_name, 0xff, 15);
         memset(&h->program_address, 0xff, 4);
         // Covers the serial number address, the serial number and the password: 4 + 32 + 12
         // bytes, up to the end of the header. Bytes 28 to 35, with the program size, its checksum
         // and the reserved pair, are left out.
         memset(&h->id_address, 0xff, 48);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    scratch_directory dir;
    write_file("image", std::string(c.length, '\x01'));
    ov52_header header;
    ov52_header_initialize(&header);
    // Settings go in after initialization, which would wipe them, and before the writer runs, so
    // that the stored header checksum covers them.
    c.settings(&header);
    std::string err;
    // The writer reads "image" and leaves ovpack.bin, the file that verify(nullptr) then opens. A
    // failure ends the test here, before a missing file could confuse the later checks.
    ASSERT_TRUE(create_ovpack("image", &header, &err)) << err;
    verify_result result = verify(nullptr);
    EXPECT_EQ(verify_status::ok, result.status);
    EXPECT_EQ("ovpack.bin: ok, program size " + std::to_string(c.length) + ", program checksum " +
                  c.checksum + "\n",
              result.printed);
  }
}

}  // namespace
