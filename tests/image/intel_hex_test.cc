/*
 * Feeds the Intel HEX reader generated and hand-made files, and checks the image, the block index
 * or the exact error text that comes back. Two of the tests take their expected image from objcopy
 * or srec_cat and call for those tools; the others carry their expected result with them. Each
 * test makes its scratch directory before it writes app.hex, then reads that file back by its bare
 * name. Most go through shared helpers that take a table of cases, one calls the reader directly
 * to look at its blocks, and the last drives open, read and finish by hand because the order of
 * those calls is what it tests.
 */
#include "image/text/intel_hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "image_test_support.h"

using namespace ovpack;

namespace {

using ihex::record;
using ihex::upper;

// Holds no line end, so each case decides what follows the end record: a line end, a Ctrl-Z or
// nothing. The checksum is 0xFF because the other bytes add up to 0x01.
const std::string kEnd = ":00000001FF";

// Files that the tools of the field write, of the shapes firmware comes in.
TEST(IntelHex, MatchesObjcopyAndSrecCatOnGeneratedFiles) {
  SKIP_WITHOUT("objcopy");
  SKIP_WITHOUT("srec_cat");
  scratch_directory dir;
  write_file("a.bin", pattern_bytes(70000, 1));  // crosses a 64 KiB boundary
  write_file("b.bin", pattern_bytes(333, 2));
  write_file("c.bin", pattern_bytes(17, 3));
  // 16 bytes placed at 0xfffffff0 end exactly at 4 GiB, the highest place that data can take.
  write_file("d.bin", pattern_bytes(16, 7));
  // Each entry pairs the commands that write app.hex with the address of the image's first byte.
  // In the three-input case that is b.bin's offset, the lowest of the three, with gaps before
  // c.bin and a.bin. A line length of 521 gives 255 data bytes: 510 digits, and 11 characters for
  // the colon, count, address, type and checksum.
  const std::vector<generated_case> fixtures = {
      {"objcopy -I binary -O ihex --change-addresses 0x08000000 a.bin app.hex", 0x08000000},
      {"objcopy -I binary -O ihex b.bin app.hex", 0},
      {"srec_cat b.bin -binary -offset 0x08000000 c.bin -binary -offset 0x08004321 a.bin -binary -offset "
       "0x0800a000 "
       "-o app.hex -intel",
       0x08000000},
      // Type 02 segment records, and lines of 255 data bytes.
      {"srec_cat a.bin -binary -offset 0x12340 -o app.hex -intel -address-length=3 -line-length=521",
       0x12340},
      {"srec_cat d.bin -binary -offset 0xfffffff0 -o app.hex -intel", 0xfffffff0},
  };
  expect_as_the_tools("app.hex", image_format::intel_hex, "ihex", "-intel", fixtures);
}

// Hand-made files that use what the format allows: each must give the same
// image as objcopy makes of its plain form.
TEST(IntelHex, AcceptsWhatTheFormatAllows) {
  SKIP_WITHOUT("objcopy");
  scratch_directory dir;
  std::string a = pattern_bytes(16, 4);
  std::string b = pattern_bytes(16, 5);
  std::string c = pattern_bytes(7, 6);
  // The data lies at 0x08000010..0x0800002f and 0x08000100..0x08000106, so the image also has a
  // gap to fill. The variants below must neither move these bytes nor change the fill.
  const std::string plain = record(4, 0, upper(0x0800)) + "\n" + record(0, 0x0010, a) + "\n" +
                            record(0, 0x0020, b) + "\n" + record(0, 0x0100, c) + "\n" + kEnd + "\n";
  write_file("plain.hex", plain);
  const std::string expected = objcopy_image("plain.hex", "ihex");
  // The image runs from the first data byte, not from the base address: 0xF0 bytes up to the last
  // record and its 7 bytes, 247 in all. A wrong reference would make the comparisons below
  // meaningless, so the test stops here.
  ASSERT_EQ(0x100u - 0x10u + 7u, expected.size());

  auto lower = [](std::string text) {
    for (char& ch : text)
      ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return text;
  };
  // Puts the given text in place of each line feed of the plain form. An end that itself holds two
  // line feeds also adds a line after each record: "\n  \n" leaves a line of two blanks there.
  auto ends = [&](const std::string& end) {
    std::string text = plain;
    std::string out;
    for (char ch : text)
      out += ch == '\n' ? end : std::string(1, ch);
    return out;
  };
  // Each variant must come out as the same bytes at the same start. The overlapping record at
  // 0x0018 repeats the last 8 bytes of a and the first 8 of b, so it spans two records and still
  // agrees with both. The empty record at 0x5000 stands before the base record: if it counted as
  // data, the image would start at 0x00005000 instead of 0x08000010.
  const std::vector<text_variant> variants = {
      {"lower case", lower(plain)},
      {"CR LF", ends("\r\n")},
      {"CR", ends("\r")},
      {"blanks after records", ends(" \t \n")},
      {"blank lines", "\n\n" + ends("\n  \n")},
      {"byte-order mark", "\xEF\xBB\xBF" + plain},
      {"no final line end", plain.substr(0, plain.size() - 1)},
      {"Ctrl-Z after the end", plain + "\x1A"},
      // On the end record's line the same as after its line end.
      {"Ctrl-Z right after the end record", plain.substr(0, plain.size() - 1) + "\x1A"},
      {"Ctrl-Z after blanks on the end record's line", plain.substr(0, plain.size() - 1) + " \t\x1A\n"},
      {"Ctrl-Zs and blank lines after the end record",
       plain.substr(0, plain.size() - 1) + "\x1A\x1A \r\n\n\x1A\n"},
      {"start address records", record(5, 0, std::string("\x08\x00\x01\x23", 4)) + "\n" +
                                    record(3, 0, std::string("\x12\x34\x00\x10", 4)) + "\n" + plain},
      {"reverse order", record(4, 0, upper(0x0800)) + "\n" + record(0, 0x0100, c) + "\n" +
                            record(0, 0x0020, b) + "\n" + record(0, 0x0010, a) + "\n" + kEnd + "\n"},
      {"identical overlap", record(4, 0, upper(0x0800)) + "\n" + record(0, 0x0010, a) + "\n" +
                                record(0, 0x0018, a.substr(8) + b.substr(0, 8)) + "\n" +
                                record(0, 0x0020, b) + "\n" + record(0, 0x0100, c) + "\n" + kEnd + "\n"},
      {"empty data records", record(0, 0x5000, "") + "\n" + plain},
  };
  // The start is the type 04 base, 0x0800 shifted left by 16 bits, plus the lowest record address,
  // 0x0010.
  expect_same_image("app.hex", 0x08000010u, expected, variants);
}

TEST(IntelHex, RefusesMalformedFilesWithTheLineAtFault) {
  scratch_directory dir;
  // This is ":0100000041BE": count 0x01 and data 0x41 add up to 0x42, which leaves checksum 0xBE.
  // It is 13 characters long, so a character right behind it is at column 14, and one after a
  // blank at column 15.
  const std::string one = record(0, 0, "A");
  // The texts are matched as they stand, so a case must reach the check it is named for: the
  // unknown type, for example, carries a correct checksum. In ":01000001FF" the count calls for 12
  // digits and 10 are there, so the Ctrl-Z at column 12 is met where a digit is due. In the last
  // case the span is 0x18000001 bytes, 402653185, of which 2 are data and 402653183 are fill.
  const std::vector<malformed_case> cases = {
      {"bad checksum", ":0100000041BF\n" + kEnd, "image 'app.hex' line 1: checksum 0xbf, expected 0xbe"},
      {"count above the data", one + "\n:0200000041BD\n" + kEnd,
       "image 'app.hex' line 2: count 0x02 calls for 14 hex digits, the record has 12"},
      {"count below the data", ":000000004142\n" + kEnd,
       "image 'app.hex' line 1: count 0x00 calls for 10 hex digits, the record has 12"},
      {"no end record", one + "\n", "image 'app.hex': no end-of-file record (:00000001FF) after line 1"},
      {"empty file", "", "image 'app.hex': no end-of-file record (:00000001FF)", false},
      {"record after the end", one + "\n" + kEnd + "\n\n" + one + "\n",
       "image 'app.hex' line 4: text after the end-of-file record of line 2"},
      {"unknown type", ":00000006FA\n" + kEnd,
       "image 'app.hex' line 1: record type 0x06 is none of the Intel HEX types 0x00 to 0x05"},
      {"non-hex digit", ":01000000G1BE\n" + kEnd, "image 'app.hex' line 1 column 10: 'G' is not a hex digit"},
      // '/' and ':' lie either side of the digits: in the count, the
      // address, the type and the data.
      {"'/' in the count", one + "\n:/100000041BF\n" + kEnd,
       "image 'app.hex' line 2 column 2: '/' is not a hex digit"},
      {"':' in the address", one + "\n:01:0000041BF\n" + kEnd,
       "image 'app.hex' line 2 column 4: ':' is not a hex digit"},
      {"'/' in the type", one + "\n:010000/041BF\n" + kEnd,
       "image 'app.hex' line 2 column 8: '/' is not a hex digit"},
      {"'/' in the data", one + "\n:01000000/1BE\n" + kEnd,
       "image 'app.hex' line 2 column 10: '/' is not a hex digit"},
      {"text after a record", one + " x\n" + kEnd,
       "image 'app.hex' line 1 column 15: 'x' follows the record"},
      {"not a record", one + "\n" + "x\n", "image 'app.hex' line 2: 'x' where a record starts with ':'"},
      {"short record", ":0\n", "image 'app.hex' line 1: a record calls for 10 hex digits, the record has 1"},
      {"different overlap", one + "\n" + record(0, 0, "B") + "\n" + kEnd,
       "image 'app.hex': line 1 and line 2 put different bytes at 0x00000000"},
      {"4 GiB overrun", record(4, 0, upper(0xFFFF)) + "\n" + record(0, 0xFFFF, "AB") + "\n" + kEnd,
       "image 'app.hex' line 2: data at 0xffffffff..0x100000000 lies at or beyond 4 GiB"},
      {"type 02 wrap", record(2, 0, upper(0x1000)) + "\n" + record(0, 0xFFFF, "AB") + "\n" + kEnd,
       "image 'app.hex' line 2: data runs past the end of the 64 KiB segment at 0x00010000 (a type 02 "
       "segment "
       "does not wrap)"},
      {"base record of one byte", record(4, 0, "A") + "\n" + kEnd,
       "image 'app.hex' line 1: a type 0x04 record holds 2 bytes, this one has count 0x01"},
      {"text after a Ctrl-Z on the end record's line", one + "\n" + kEnd + "\x1Ax\n",
       "image 'app.hex' line 2: text after the end-of-file record of line 2"},
      {"a record after a Ctrl-Z on the end record's line", one + "\n" + kEnd + "\x1A\n" + one + "\n",
       "image 'app.hex' line 3: text after the end-of-file record of line 2"},
      {"Ctrl-Z after a data record", one + "\x1A\n" + kEnd,
       "image 'app.hex' line 1 column 14: '\\032' follows the record"},
      {"Ctrl-Z after an end record with a bad checksum", one + "\n:00000001FE\x1A",
       "image 'app.hex' line 2: checksum 0xfe, expected 0xff"},
      {"Ctrl-Z after an end record with data", one + "\n:01000001FF\x1A",
       "image 'app.hex' line 2 column 12: '\\032' is not a hex digit"},
      {"start address record of 3 bytes",
       record(3, 0, std::string("\x12\x34\x00", 3)) + "\n" + one + "\n" + kEnd,
       "image 'app.hex' line 1: a type 0x03 record holds 4 bytes, this one has count 0x03"},
      {"start address record of 5 bytes",
       record(5, 0, std::string("\x08\x00\x01\x23\x00", 5)) + "\n" + one + "\n" + kEnd,
       "image 'app.hex' line 1: a type 0x05 record holds 4 bytes, this one has count 0x05"},
      {"start address record of no bytes", one + "\n" + record(5, 0, "") + "\n" + kEnd,
       "image 'app.hex' line 2: a type 0x05 record holds 4 bytes, this one has count 0x00"},
      {"end record with data", record(1, 0, "A"),
       "image 'app.hex' line 1: an end-of-file record holds no data, this one has count 0x01"},
      {"no data", kEnd + "\n", "image 'app.hex' holds no data", false},
      {"fill over the limit",
       record(4, 0, upper(0x0800)) + "\n" + one + "\n" + record(4, 0, upper(0x2000)) + "\n" + one + "\n" +
           kEnd,
       "image 'app.hex' spans 0x08000000..0x20000001: 402653183 bytes of fill, more than 16777216; it spans "
       "two memories far apart, 1 byte at 0x08000000 and 1 byte at 0x20000000, and a data file holds one "
       "range: "
       "--crop=0x08000000,0x08000001 keeps the 1 byte below the gap and drops the 1 byte at 0x20000000, or "
       "--crop=0x20000000,0x20000001 keeps the 1 byte above the gap and drops the 1 byte at 0x08000000",
       false},
  };
  expect_malformed("app.hex", image_format::intel_hex, ihex_prefix(), cases);
}

// The index holds blocks, not bytes: a file of consecutive records is one
// block however long it is.
// A record that overlaps a block of several records is compared with the
// bytes of the record it lands in, not of the block's first.
TEST(IntelHex, OverlapsInsideABlockAreComparedWhereTheyLand) {
  scratch_directory dir;
  const std::string a = pattern_bytes(16, 1);
  const std::string b = pattern_bytes(16, 2);
  // These are the bytes b puts at 0x18..0x1f. Index 4 is therefore address 0x1c, the one the error
  // must name, and an XOR with a nonzero value is certain to change the byte.
  std::string changed = b.substr(8);
  changed[4] = static_cast<char>(changed[4] ^ 0x5A);
  for (bool same : {true, false}) {
    SCOPED_TRACE(same ? "the same bytes" : "one byte differs");
    write_file("app.hex", record(0, 0x00, a) + "\n" + record(0, 0x10, b) + "\n" +
                              record(0, 0x18, same ? b.substr(8) : changed) + "\n" + kEnd + "\n");
    read_result got = read_image("app.hex");
    if (same) {
      ASSERT_TRUE(got.ok) << got.err;
      EXPECT_TRUE(got.bytes == a + b);
    } else {
      EXPECT_EQ("image 'app.hex': line 2 and line 3 put different bytes at 0x0000001c", got.err);
    }
  }
}

// n 16-bit words from word first on, word w holding 0xa500 + w, as a C2000
// keeps them: two bytes each, low byte first.
std::string words(unsigned first, unsigned n) {
  // Just the low 8 bits of w go into the bytes, and the high byte is fixed. Word 0x8000 thus comes
  // out as 0xa500, the same as word 0, and the pattern repeats every 256 words.
  std::string bytes;
  for (unsigned w = first; w < first + n; ++w) {
    bytes += static_cast<char>(w & 0xFF);
    bytes += static_cast<char>(0xA5);
  }
  return bytes;
}

// Those words as hex2000 writes them without byte addressing: records of 8
// words at their word addresses, the last one shorter.
std::string word_records(unsigned first, unsigned n) {
  std::string text;
  // The address field gets the word number while the data holds two bytes a word, so full records
  // of 16 bytes lie 8 addresses apart. For 30 words the records start at 0, 8, 16 and 24, and the
  // last has 6 words, 12 bytes.
  for (unsigned w = first; w < first + n; w += 8)
    text += record(0, w, words(w, std::min(8u, first + n - w))) + "\n";
  return text;
}

// Follows the ordinary overlap message, so a case with this ending and one without it differ in
// the advice alone.
const std::string kWordAdvice =
    "; the records advance by half their length, as in a file of 16-bit word addresses: convert the program "
    "to Intel HEX with byte addresses (hex2000 --intel -memwidth 8 -romwidth 8 -o app.hex app.out) and pack "
    "that";

// Read as bytes, each record of a file of word addresses overlaps the next
// one: the error names the likely cause where the records step so, and
// only there.
TEST(IntelHex, NamesWordAddressesWhereTheRecordsAdvanceByHalfTheirLength) {
  scratch_directory dir;
  // The two differ in every byte, so any overlap between them is a conflict from its first shared
  // address on. 15-byte records that step by 7 must not bring the advice: an odd length cannot be
  // whole 16-bit words, even though 7 is half of 15 rounded down.
  const std::string a(16, 'a'), b(16, 'b');
  // Word 4's low byte, 0x04, against word 8's, 0x08, at byte address 8.
  const std::vector<malformed_case> cases = {
      {"words 0 to 29", word_records(0, 30) + kEnd,
       "image 'app.hex': line 1 and line 2 put different bytes at 0x00000008" + kWordAdvice},
      {"after a type 04 record", record(4, 0, upper(0x0008)) + "\n" + word_records(0, 30) + kEnd,
       "image 'app.hex': line 2 and line 3 put different bytes at 0x00080008" + kWordAdvice},
      {"three records", word_records(0, 20) + kEnd,
       "image 'app.hex': line 1 and line 2 put different bytes at 0x00000008" + kWordAdvice},
      // The same overlap once, among other records: an ordinary fault.
      {"one record over half of the one before",
       record(0, 0x100, a) + "\n" + record(0, 0x108, b) + "\n" + record(0, 0x200, a) + "\n" + kEnd,
       "image 'app.hex': line 1 and line 2 put different bytes at 0x00000108"},
      {"records that advance by a quarter of their length",
       record(0, 0, a) + "\n" + record(0, 4, b) + "\n" + record(0, 8, a) + "\n" + record(0, 12, b) + "\n" +
           kEnd,
       "image 'app.hex': line 1 and line 2 put different bytes at 0x00000004"},
      {"records of odd lengths",
       record(0, 0, a.substr(1)) + "\n" + record(0, 7, b.substr(1)) + "\n" + record(0, 14, a.substr(1)) +
           "\n" + kEnd,
       "image 'app.hex': line 1 and line 2 put different bytes at 0x00000007"},
  };
  expect_malformed("app.hex", image_format::intel_hex, ihex_prefix(), cases);
}

// The way out: hex2000 with -memwidth 8 -romwidth 8 writes each word as two
// bytes, low byte first, at twice its word address; such a file packs.
TEST(IntelHex, PacksWordsWrittenAtByteAddresses) {
  scratch_directory dir;
  const unsigned first = 0x8000;  // a word address, 0x10000 as bytes
  std::string text = record(4, 0, upper(0x0001)) + "\n";
  const std::string bytes = words(first, 60);
  // The 120 bytes make seven records of 16 and one of 8, as substr stops at the end of the string.
  // The addresses count from 0 because the type 04 record already supplies 0x10000.
  for (size_t at = 0; at < bytes.size(); at += 16)
    text += record(0, static_cast<unsigned>(at), bytes.substr(at, 16)) + "\n";
  write_file("app.hex", text + kEnd + "\n");
  read_result got = read_image("app.hex");
  ASSERT_TRUE(got.ok) << got.err;
  EXPECT_EQ(2u * first, got.start);
  EXPECT_TRUE(got.bytes == bytes) << "not the words, low byte first";
}

// Calls the reader itself, since the blocks have to be looked at before an image is laid out from
// them.
TEST(IntelHex, ConsecutiveRecordsMakeOneBlock) {
  scratch_directory dir;
  // The loop writes this same base record again at address 0, so the test also shows that a
  // repeated base does not split a block.
  std::string text = record(4, 0, upper(0x0800));
  for (unsigned address = 0; address < 0x30000; address += 16) {
    // A record's address has 16 bits, so each 64 KiB needs a new base: 0x0800, 0x0801 and 0x0802
    // for the 0x30000 bytes. The block must run on across both changes.
    if (address % 0x10000 == 0)
      text += "\n" + record(4, 0, upper(0x0800 + address / 0x10000));
    text += "\n" + record(0, address & 0xFFFF, pattern_bytes(16, address));
  }
  write_file("app.hex", text + "\n" + kEnd + "\n");
  FILE* file = fopen("app.hex", "rb");
  ASSERT_NE(nullptr, file);
  std::string err;
  std::unique_ptr<indexed_image> image = read_intel_hex(file, "app.hex", &err);
  ASSERT_NE(nullptr, image) << err;
  // Has to stop the test on failure, because the lines below index the first block.
  ASSERT_EQ(1u, image->blocks.size());
  EXPECT_EQ(0x08000000u, image->blocks[0].address);
  EXPECT_EQ(0x30000u, image->blocks[0].length);
}

}  // namespace

namespace {

// The bytes are read in a second pass, which trusts the first: a file
// rewritten in between fails the run when the image is finished.
TEST(IntelHex, AFileRewrittenBetweenThePassesFailsTheRun) {
  scratch_directory dir;
  const std::string text = record(0, 0x100, pattern_bytes(16, 8)) + "\n" + kEnd + "\n";
  write_file("app.hex", text);
  opened_image opened;
  std::string err;
  // The first pass is over when this returns, so the rewrite below falls between the two passes.
  ASSERT_TRUE(open_image("app.hex", image_format::automatic, {}, &opened, &err)) << err;
  std::string changed = text;
  // Index 9 is the first data digit, after the colon and the 8 digits of count, address and type.
  // The swap leaves a valid hex digit and the same file length, so neither a syntax error nor the
  // size gives the change away.
  changed[9] = changed[9] == '0' ? '1' : '0';
  {
    // Opening for both input and output keeps the contents and writes over them in place; output
    // alone would empty the file first. The inner scope closes the stream, which flushes the new
    // bytes before the reading starts.
    std::fstream out("app.hex", std::ios::in | std::ios::out | std::ios::binary);
    out.write(changed.data(), static_cast<std::streamsize>(changed.size()));
  }
  unsigned char chunk[64];
  size_t count;
  // Drains the source, ending at a count of 0 or at a failed read. Either way the verdict is left
  // to finish, which must return false and name the change.
  while (opened.laid_out.source->read(chunk, sizeof chunk, &count, &err) && count > 0) {
  }
  EXPECT_FALSE(opened.laid_out.source->finish(&err));
  EXPECT_EQ("image 'app.hex' changed while it was being read", err);
}

}  // namespace
