/*
 * Checks the TI-TXT reader, the recognition of the format and the TI-TXT writer, on texts built in
 * memory and on files that srec_cat generates. The helpers at the top turn an address and bytes
 * into text; the reading tests put such text into a scratch directory, read it back and compare
 * the outcome with the bytes it was made from. Warnings are checked by calling read_ti_txt
 * directly. Error cases compare whole messages, so a change of wording, or of how lines and
 * columns are counted, shows up here. The writer is fed in pieces, and its output finally goes
 * through the reader, which ties the two halves together.
 */
#include "image/text/ti_txt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "image/formats.h"
#include "image/text/ti_txt_writer.h"
#include "image_test_support.h"

using namespace ovpack;

namespace {

// Data lines as TI writes them: upper-case pairs, one space between two.
std::string data_line(const std::string& bytes) {
  std::string text;
  // The loop variable is unsigned because plain char may be signed: the byte 0xAB would then be
  // widened to 0xFFFFFFAB and %02X would print more than two digits.
  for (unsigned char c : bytes) {
    char pair[4];
    snprintf(pair, sizeof pair, "%02X", c);
    // The blank goes before each pair but the first, so a line ends right after its last digit.
    // Variants that want blanks at the line end add them themselves.
    text += (text.empty() ? "" : " ") + std::string(pair);
  }
  return text + "\n";
}

// bytes at address: an address line and lines of per_line bytes.
std::string ti_txt(uint32_t address, const std::string& bytes, size_t per_line = 16) {
  // The longest line is '@', eight digits, the line end and the NUL, 11 characters. %04X is a
  // minimum width: 0x5 gives @0005, while 0x08000000 gives the seven digits @8000000.
  char line[16];
  snprintf(line, sizeof line, "@%04X\n", address);
  std::string text = line;
  // per_line must not be 0, or the loop never moves on. The last line takes what is left: 20 bytes
  // make lines of 16 and 4. Empty bytes make no data line at all, so the result is an address line
  // alone.
  for (size_t at = 0; at < bytes.size(); at += per_line)
    text += data_line(bytes.substr(at, per_line));
  return text;
}

// kPrefixRecords lines, 16 bytes each at 0x4000 from the second on, where
// no case puts data.
std::string ti_txt_prefix() {
  // The address line is itself one of the kPrefixRecords lines, so the data fills one line less.
  return ti_txt(0x4000, pattern_bytes(16 * (kPrefixRecords - 1), 30));
}

// The image srec_cat makes of files its own TI-TXT writer makes.
TEST(TiTxt, MatchesSrecCatOnGeneratedFiles) {
  SKIP_WITHOUT("srec_cat");
  scratch_directory dir;
  // The sizes matter together with the offsets below: 70000 bytes from 0x10000 end at 0x2116F, so
  // that case runs across a 64 KiB boundary in the middle of its data.
  write_file("a.bin", pattern_bytes(70000, 31));
  write_file("b.bin", pattern_bytes(333, 32));
  write_file("c.bin", pattern_bytes(17, 33));
  const std::string to = " -o app.txt -Texas_Instruments_TeXT";
  struct generated {
    std::string command;
    // The lowest address that gets data, which the reader must report as the start of the image,
    // whatever gaps follow.
    uint32_t lowest;
  };
  // The last case ends exactly at the top of the address space: 17 bytes from 0xFFFFFFEF put the
  // last one at 0xFFFFFFFF. One byte more would be the error that the malformed cases expect for
  // data past 4 GiB.
  const generated cases[] = {
      {"srec_cat b.bin -binary -offset 0x8000" + to, 0x8000},
      {"srec_cat a.bin -binary -offset 0x10000" + to, 0x10000},
      {"srec_cat c.bin -binary" + to, 0},
      // Scattered: gaps, and an address past 64 KiB and past 16 bits of
      // digits.
      {"srec_cat c.bin -binary -offset 0xC000 b.bin -binary -offset 0xC100 c.bin -binary -offset 0x1FFF0" +
           to,
       0xC000},
      {"srec_cat b.bin -binary -offset 0x08000000 c.bin -binary -offset 0x08001003" + to, 0x08000000},
      {"srec_cat c.bin -binary -offset 0xFFFFFFEF" + to, 0xFFFFFFEF},
  };
  for (const generated& c : cases) {
    SCOPED_TRACE(c.command);
    shell(c.command);
    // No format is named, so the file also has to be recognized by its content, which the check of
    // got.format confirms.
    read_result got = read_image("app.txt");
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(image_format::ti_txt, got.format);
    EXPECT_EQ(c.lowest, got.start);
    // Both sides start from the same app.txt, so srec_cat's reading of its own file is the
    // reference for the gaps too. EXPECT_TRUE on the comparison keeps up to 128 KiB of bytes out
    // of the failure message, which EXPECT_EQ would print.
    EXPECT_TRUE(got.bytes == srec_cat_image("app.txt", "-Texas_Instruments_TeXT")) << "differs from srec_cat";
  }
}

// Each variant spells the same image of 513 bytes: 500 of a, 8 of fill and 5 of b. A variant added
// here must keep to that image, since one expected string serves the whole table.
TEST(TiTxt, AcceptsWhatTheFormatAllows) {
  scratch_directory dir;
  // a at 0x8000, b after 8 bytes of fill; a is more than a window of text
  // on one line.
  const std::string a = pattern_bytes(500, 34);
  const std::string b = pattern_bytes(5, 35);
  // a fills 0x8000 to 0x81F3, so b lands at 0x81FC and the eight addresses between them are in no
  // data line of the plain text. The reader has to supply 0xFF there.
  const uint32_t at_b = 0x8000 + 500 + 8;
  const std::string expected = a + std::string(8, '\xFF') + b;
  const std::string plain = ti_txt(0x8000, a) + ti_txt(at_b, b) + "q\n";
  // Only 'A' to 'F' change, so '@', decimal digits, blanks and line ends stay as they are. The end
  // line is added outside, which lets that variant pair lower-case digits with an upper-case 'Q'.
  auto lower = [](std::string text) {
    for (char& c : text)
      c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    return text;
  };
  // Some rows depend on exact positions. Index 2 of a data line is the blank after its first pair,
  // and replace widens that one. Dropping the '@' of @8000 and putting eight zeros before the
  // digits gives 12 digits with the value still 0x8000. The 0x9000 address line has no data after
  // it and must not stretch the image. Where bytes are given twice they agree, which is allowed;
  // bytes that differ are an error.
  const std::vector<text_variant> variants = {
      {"as TI writes it", plain},
      {"lower-case digits and 'Q'", lower(ti_txt(0x8000, a) + ti_txt(at_b, b)) + "Q\n"},
      {"CR LF", with_line_ends(plain, "\r\n")},
      {"CR", with_line_ends(plain, "\r")},
      {"no line end after q", plain.substr(0, plain.size() - 1)},
      {"one byte a line", ti_txt(0x8000, a, 1) + ti_txt(at_b, b, 1) + "q\n"},
      {"all on one line, fill included", ti_txt(0x8000, expected, expected.size()) + "q\n"},
      {"the same bytes twice", ti_txt(0x8000, expected, 7) + ti_txt(0x8001, a.substr(1, 300), 300) + plain},
      {"blank lines, blanks and tabs", "\n\n" + with_line_ends(plain, " \t\n\n") + "\n"},
      {"blanks before the lines and between the bytes", "  @8000\n\t" + data_line(a.substr(0, 3)) + " " +
                                                            data_line(a.substr(3)).replace(2, 1, " \t ") +
                                                            ti_txt(at_b, b) + " q\n"},
      {"an address of 12 digits", "@00000000" + ti_txt(0x8000, a).substr(1) + ti_txt(at_b, b) + "q\n"},
      {"the later block first", ti_txt(at_b, b) + ti_txt(0x8000, a) + "q\n"},
      {"address lines that go on where the data is", ti_txt(0x8000, a.substr(0, 7)) +
                                                         ti_txt(0x8007, a.substr(7)) + ti_txt(0x9000, "") +
                                                         ti_txt(at_b, b) + "q\n"},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + plain},
      {"UTF-16 with its mark", "\xFF\xFE" + utf16(plain, false)},
      {"Ctrl-Zs and blank lines after q", plain + "\x1A\n\n\x1A\x1A"},
      {"Ctrl-Z on the line of q", ti_txt(0x8000, a) + ti_txt(at_b, b) + "q \x1A"},
  };
  expect_same_image("app.txt", 0x8000u, expected, variants);
  // A second pass over the same variants, because the image alone does not show whether the reader
  // complained: Ctrl-Z, blank lines and a missing last line end must pass without a warning.
  for (const text_variant& v : variants) {
    SCOPED_TRACE(v.what);
    write_file("app.txt", v.text);
    std::string err;
    std::unique_ptr<indexed_image> image = read_ti_txt(fopen("app.txt", "rb"), "app.txt", &err);
    // The marked UTF-16 text is the one variant that starts with 0xFF. This direct call hands over
    // the file as it stands, not converted, so nothing is expected of the result.
    if (v.text[0] != '\xFF') {  // UTF-16 goes to the reader as its ASCII copy
      ASSERT_NE(nullptr, image) << err;
      EXPECT_TRUE(image->warnings.empty());
    }
  }
}

// Columns count from 1 and name the character at fault: in "01 023" the third digit is the sixth
// character, hence column 6. Address ranges in the messages include their last byte, so three
// bytes from 0xFFFFFFFE give 0xfffffffe..0x100000000.
TEST(TiTxt, RefusesMalformedFilesWithTheLineAtFault) {
  scratch_directory dir;
  const std::string at = "image 'app.txt' line ";
  const std::vector<malformed_case> cases = {
      {"no q", "@8000\n01 02\n",
       "image 'app.txt': no end line 'q' after line 2; a file cut short looks the "
       "same (if the file is whole, end it with a line 'q')"},
      {"no q after an address line", "@8000\n01 02\n@9000\n",
       "image 'app.txt': no end line 'q' after line 3; a file cut short looks the same (if the file is "
       "whole, "
       "end it with a line 'q')"},
      {"data before any address", "01 02\nq\n",
       at + "1: data before the first address line; a TI-TXT file starts with '@' and the address of its "
            "first byte (@8000)",
       false},
      {"a single digit", "@8000\n01 2 03\nq\n",
       at + "2 column 4: a byte of one hex digit, '2': each byte is two hex digits (02)"},
      {"a single digit at the line end", "@8000\n01 02 3\nq\n",
       at + "2 column 7: a byte of one hex digit, '3': each byte is two hex digits (03)"},
      {"a single digit at the end of the file", "@8000\n01 02 3",
       at + "2 column 7: a byte of one hex digit, '3': each byte is two hex digits (03)"},
      {"three digits", "@8000\n01 023\nq\n",
       at +
           "2 column 6: a third hex digit after '02': each byte is two hex digits, and a blank separates two "
           "bytes"},
      {"pairs not separated", "@8000\n0102\nq\n",
       at +
           "2 column 3: a third hex digit after '01': each byte is two hex digits, and a blank separates two "
           "bytes"},
      {"not a hex digit, first", "@8000\n01 G2\nq\n", at + "2 column 4: 'G' is not a hex digit"},
      {"not a hex digit, second", "@8000\n01 2G\nq\n", at + "2 column 5: 'G' is not a hex digit"},
      {"something after a byte", "@8000\n01,02\nq\n", at + "2 column 3: ',' is not a hex digit"},
      {"q on a data line", "@8000\n01 02 q\n", at + "2 column 7: 'q' is not a hex digit"},
      {"Ctrl-Z after data", "@8000\n01\x1A\nq\n", at + "2 column 3: '\\032' is not a hex digit"},
      {"a line of something else", "@8000\n01\n; note\nq\n",
       at + "3 column 1: ';' where a line starts with '@' and an address, hex digits or 'q'"},
      {"'@' alone", "@\n01\nq\n",
       at + "1 column 1: '@' without an address: an address line is '@' and hex "
            "digits (@8000)"},
      {"'@' and a blank", "@ 8000\n01\nq\n",
       at + "1 column 1: '@' without an address: an address line is '@' and hex digits (@8000)"},
      {"data on the address line", "@8000 01 02\nq\n",
       at + "1 column 7: '0' follows the address; an address line holds '@' and hex digits alone, the data "
            "goes on the lines after it"},
      {"a non-hex address digit", "@80G0\n01\nq\n",
       at + "1 column 4: 'G' follows the address; an address line holds '@' and hex digits alone, the data "
            "goes on the lines after it"},
      {"an address of 33 bits", "@1FFFFFFFF\n01\nq\n",
       at + "1: the address after '@' lies at or beyond 4 GiB (it has more than 32 bits)"},
      {"an address of 9 digits past 4 GiB", "@100000000\nq\n",
       at + "1: the address after '@' lies at or beyond 4 GiB (it has more than 32 bits)"},
      {"data past 4 GiB", "@FFFFFFFE\n01 02 03\nq\n",
       at + "2: data at 0xfffffffe..0x100000000 lies at or beyond 4 GiB"},
      {"data going on past 4 GiB", "@FFFFFFF0\n" + data_line(std::string(16, 'x')) + "01\nq\n",
       at + "3: data at 0x100000000..0x100000000 lies at or beyond 4 GiB"},
      {"different bytes at one address", "@8000\n01 02\n@8001\n05\nq\n",
       "image 'app.txt': line 2 and line 4 put different bytes at 0x00008001"},
      {"no data", "@8000\nq\n", "image 'app.txt' holds no data", false},
  };
  // The prefix is a valid address line with data. The two cases that end in false could not fail
  // the same way behind it: "01 02" would then have an address to go to, and the file without data
  // would have some.
  expect_malformed("app.txt", image_format::ti_txt, ti_txt_prefix(), cases);
}

// Text after the 'q' is what srec_cat leaves out too: the data before it
// is packed, with a warning that --strict makes an error.
TEST(TiTxt, TextAfterTheEndIsIgnoredWithAWarning) {
  scratch_directory dir;
  const std::string a = pattern_bytes(20, 36);
  struct shape {
    const char* what;
    std::string text;
    std::string warning;  // empty: none
  };
  const std::string ignored = " ignored (remove it; if it is a second file's data, remove the 'q' before it)";
  const shape shapes[] = {
      {"a second file", ti_txt(0x8000, a) + "q\n" + ti_txt(0x9000, a) + "q\n",
       "image 'app.txt' line 5: text follows the 'q' that ends the file on line 4; it is" + ignored},
      {"text on the line of q, after blank lines", "\n\n" + ti_txt(0x8000, a) + "q end\n",
       "image 'app.txt' line 6: text follows the 'q' that ends the file on line 6; it is" + ignored},
      {"a word after Ctrl-Z and blank lines", ti_txt(0x8000, a) + "q\n\x1A\n\nx",
       "image 'app.txt' line 7: text follows the 'q' that ends the file on line 4; it is" + ignored},
      {"nothing", ti_txt(0x8000, a) + "q\n", ""},
  };
  for (const shape& s : shapes) {
    SCOPED_TRACE(s.what);
    write_file("app.txt", s.text);
    read_result got = read_image("app.txt");
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(0x8000u, got.start);
    // In the first shape the second block at 0x9000 must be missing; had it been read, the image
    // would go on to that address.
    EXPECT_TRUE(got.bytes == a);
    std::string err;
    std::unique_ptr<indexed_image> image = read_ti_txt(fopen("app.txt", "rb"), "app.txt", &err);
    ASSERT_NE(nullptr, image) << err;
    const std::vector<std::string> expected =
        s.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{s.warning};
    EXPECT_EQ(expected, as_warned(image->warnings));
    // The row without a warning has no warnings[0] to rephrase.
    if (!s.warning.empty()) {
      // Builds the conditional form of the same message. Cutting the common tail and two more
      // characters removes "is", so "it is ignored" becomes "it would be ignored" and the rest
      // stays word for word.
      EXPECT_EQ(s.warning.substr(0, s.warning.size() - ignored.size() - 2) + "would be" + ignored,
                in_tense(image->warnings[0], true));
    }
  }
}

// Told by its content, and only by '@' and hex digits standing alone: a
// raw image that starts with 0x40 mostly goes on with other bytes, and no
// name promises TI-TXT, so a .txt file that is not TI-TXT stays raw.
TEST(TiTxt, IsToldByItsContentAlone) {
  struct row {
    std::string head;
    bool ti_txt;
  };
  // A head may stop in the middle of the address, so "@8" is enough, but '@' with no digit is not.
  // The row with a NUL is built with an explicit length, as a plain literal would end at the NUL
  // and leave "@0", which counts as TI-TXT.
  const row rows[] = {
      {"@8000\n01", true},  {"@8000\r\n", true},    {"@f000 \n", true},
      {"@8", true},         {"@00000000000", true}, {std::string("@0\0 ", 4), false},
      {"@0x8000\n", false}, {"@ 8000\n", false},    {"@G000\n", false},
      {"@", false},         {"8000\n", false},      {"q\n", false},
      {"@8000,", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.head);
    const auto* head = reinterpret_cast<const unsigned char*>(r.head.data());
    EXPECT_EQ(r.ti_txt, starts_like_ti_txt(head, r.head.size()));
    EXPECT_EQ(r.ti_txt ? image_format::ti_txt : image_format::raw, detect_image_format(head, r.head.size()));
    // A byte-order mark and blank lines in front must not change the verdict either way. Only
    // detect_image_format is asked here, not starts_like_ti_txt.
    const std::string marked = "\xEF\xBB\xBF\n\n" + r.head;
    EXPECT_EQ(r.ti_txt ? image_format::ti_txt : image_format::raw,
              detect_image_format(reinterpret_cast<const unsigned char*>(marked.data()), marked.size()));
  }
  EXPECT_EQ(image_format::raw, named_image_format("app.txt"));
  EXPECT_EQ(image_format::raw, named_image_format("APP.TXT"));
  image_format format = image_format::raw;
  ASSERT_TRUE(parse_image_format("ti-txt", &format));
  EXPECT_EQ(image_format::ti_txt, format);
  EXPECT_STREQ("ti-txt", image_format_name(image_format::ti_txt));

  scratch_directory dir;
  // The second content starts with '@' and a hex digit, but the NUL after them breaks the address,
  // so the file is packed raw. Its length is given for the same reason as above.
  for (const std::string& raw : {std::string("notes on the build\n"), std::string("@0\0\x20\x01", 5)}) {
    write_file("notes.txt", raw);
    read_result got = read_image("notes.txt");
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(image_format::raw, got.format);
  }
}

// The text a writer makes of the bytes, given in pieces of the sizes in turn.
std::string written(const record_layout& layout, const std::string& bytes,
                    const std::vector<size_t>& pieces) {
  ti_txt_writer writer(layout);
  std::string all;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // The index moves on even when a piece is empty, so a size of 0 is fine as long as another size
  // in the list is not 0. Sizes {0, 3, 1} cut five bytes into 0, 3, 1, 0 and 1. With no bytes the
  // loop is skipped, and finish alone has to produce the address line and the 'q'.
  for (size_t done = 0, i = 0; done < bytes.size(); ++i) {
    const size_t piece = std::min(pieces[i % pieces.size()], bytes.size() - done);
    std::string text;
    writer.add(data + done, piece, &text);
    all += text;
    done += piece;
  }
  std::string text;
  writer.finish(&text);
  return all + text;
}

TEST(TiTxtWriter, WritesTheAddressTheLinesAndQ) {
  struct row {
    const char* what;
    uint32_t address;
    std::string bytes;
    size_t record_size;
    const char* line_end;
    std::string text;
  };
  // The full last line of "whole lines" must not be followed by an empty one, and the empty image
  // still gets its address line. The zero byte is built with a count, since the literal "\0" would
  // give an empty string.
  const row rows[] = {
      {"lines of 2, CR LF", 0x8000, "\x01\x02\x03\x04\x05", 2, "\r\n",
       "@8000\r\n01 02\r\n03 04\r\n05\r\nq\r\n"},
      {"whole lines", 0xC000, "\xAB\xCD\xEF\x10", 2, "\n", "@C000\nAB CD\nEF 10\nq\n"},
      {"four digits at least", 0x5, std::string(1, '\0'), 16, "\n", "@0005\n00\nq\n"},
      {"as many as the address needs", 0x12345, "\xFF\x7F", 16, "\n", "@12345\nFF 7F\nq\n"},
      {"the last address", 0xFFFFFFFF, "\x9a", 1, "\n", "@FFFFFFFF\n9A\nq\n"},
      {"an empty image", 0x8000, "", 16, "\n", "@8000\nq\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    record_layout layout;
    layout.address = r.address;
    layout.size = r.bytes.size();
    layout.record_size = r.record_size;
    layout.line_end = r.line_end;
    EXPECT_EQ("", ti_txt_layout_error(layout));
    // The same text must come out however the bytes are cut: all at once, one by one, or with an
    // empty piece and one of 3 that crosses a line of 2. The writer therefore has to remember its
    // place in the line between calls.
    for (const std::vector<size_t>& pieces : std::vector<std::vector<size_t>>{{100}, {1}, {0, 3, 1}}) {
      EXPECT_EQ(r.text, written(layout, r.bytes, pieces));
    }
  }
  record_layout past;
  past.address = 0xFFFFFFF0;
  // One byte too many: 16 bytes from 0xFFFFFFF0 would end at 0xFFFFFFFF.
  past.size = 17;
  EXPECT_EQ("the image of 17 bytes at 0xfffffff0 runs past address 0xffffffff", ti_txt_layout_error(past));
}

// What the writer writes, the reader reads back: 16 bytes a line, and lines
// longer than a cursor takes at once.
TEST(TiTxtWriter, ReadsBackAsTheImage) {
  scratch_directory dir;
  const std::string image = pattern_bytes(100000, 37);
  // 16 divides the 100000 bytes evenly, while 255 leaves a last line of 40. A line of 255 bytes is
  // 764 characters before its line end.
  for (size_t record_size : {16, 255}) {
    SCOPED_TRACE(record_size);
    record_layout layout;
    layout.address = 0x10000;
    layout.size = image.size();
    layout.record_size = record_size;
    // 4093 is a multiple of neither record size, so pieces end in the middle of lines.
    write_file("back.txt", written(layout, image, {4093}));
    read_result got = read_image("back.txt");
    ASSERT_TRUE(got.ok) << got.err;
    EXPECT_EQ(image_format::ti_txt, got.format);
    EXPECT_EQ(0x10000u, got.start);
    EXPECT_TRUE(got.bytes == image);
  }
}

}  // namespace
