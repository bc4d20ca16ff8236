#include "cli/option_text.h"

#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

using namespace ovpack;

namespace {

using namespace std::string_literals;

TEST(DetectEncoding, MarksAndNulBytes) {
  struct {
    std::string start;
    text_encoding expected;
  } cases[] = {
      {"", text_encoding::bytes},
      {"-v1\n", text_encoding::bytes},
      {"\xef\xbb\xbf-v1\n", text_encoding::utf8},
      {"\xef\xbb", text_encoding::bytes},  // a mark cut short is text
      {"\xff\xfe-\0v\0"s, text_encoding::utf16le},
      {"\xfe\xff\0-\0v"s, text_encoding::utf16be},
      {"-\0v\0001\0"s, text_encoding::unmarked_utf16},
      {"\0-\0v\0001"s, text_encoding::unmarked_utf16},
      {"-\0v\0001"s, text_encoding::unmarked_utf16},  // the odd last byte is not a pair
      {"-\0"s, text_encoding::unmarked_utf16},
      {"-"s, text_encoding::bytes},
      {"-v1\0-x\n"s, text_encoding::bytes},  // one NUL byte ends an option, as always
      {"\0\0\0\0"s, text_encoding::bytes},   // nothing but NUL is no text at all
      {"-\0v1"s, text_encoding::bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.start));
    EXPECT_EQ(c.expected,
              detect_encoding(reinterpret_cast<const unsigned char*>(c.start.data()), c.start.size()));
  }
}

std::string read_text(const std::string& contents, text_encoding* encoding) {
  scratch_directory dir;
  write_file("text.txt", contents);
  FILE* file = fopen("text.txt", "rb");
  EXPECT_NE(nullptr, file);
  std::string text;
  if (!file)
    return text;
  option_text reader(file);
  *encoding = reader.encoding();
  for (int c; (c = reader.get()) != EOF;)
    text.push_back(static_cast<char>(c));
  fclose(file);
  return text;
}

// The UTF-8 forms are those of the Unicode standard's tables.
TEST(OptionText, Utf16BecomesUtf8) {
  struct {
    const char* name;
    std::string contents;
    std::string text;
  } cases[] = {
      {"ASCII, little-endian", "\xff\xfe-\0v\0001\0\r\0\n\0"s, "-v1\r\n"},
      {"ASCII, big-endian", "\xfe\xff\0-\0v\0001\0\n"s, "-v1\n"},
      {"two and three bytes", "\xff\xfe\xe9\x00\xac\x20"s, "\xc3\xa9\xe2\x82\xac"},
      {"a surrogate pair", "\xfe\xff\xd8\x3d\xde\x00"s, "\xf0\x9f\x98\x80"},
      {"a lone high surrogate before ASCII", "\xff\xfe\x3d\xd8-\0"s, "\xef\xbf\xbd-"},
      {"a lone low surrogate", "\xff\xfe\x00\xde"s, "\xef\xbf\xbd"},
      {"a high surrogate at the end", "\xff\xfe\x3d\xd8"s, "\xef\xbf\xbd"},
      {"a last odd byte", "\xff\xfe-\0v"s, "-\xef\xbf\xbd"},
      {"a NUL unit stays a NUL byte", "\xff\xfe-\0\0\0x\0"s, "-\0x"s},
      {"a UTF-8 mark is skipped once", "\xef\xbb\xbf\xef\xbb\xbf-"s, "\xef\xbb\xbf-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    text_encoding encoding;
    std::string text = read_text(c.contents, &encoding);
    EXPECT_EQ(c.text, text);
  }
}

// The first bytes are read ahead to tell the encoding; the text goes on
// unbroken after them. The unit 0x6161 is U+6161, E6 85 A1 in UTF-8.
TEST(OptionText, LongerThanTheSample) {
  text_encoding encoding;
  std::string expected;
  for (int i = 0; i < 300; ++i)
    expected += "\xe6\x85\xa1";
  EXPECT_EQ(expected, read_text("\xff\xfe" + std::string(600, 'a'), &encoding));
  std::string plain = std::string(kEncodingSample + 7, 'x');
  EXPECT_EQ(plain, read_text(plain, &encoding));
  EXPECT_EQ(text_encoding::bytes, encoding);
}

TEST(OptionText, UnmarkedUtf16GivesNoText) {
  text_encoding encoding;
  EXPECT_EQ("", read_text("-\0v\0001\0\n\0"s, &encoding));
  EXPECT_EQ(text_encoding::unmarked_utf16, encoding);
}

// The lines of a text as read_line() gives them, joined with '|'.
std::string read_lines(const std::string& contents) {
  scratch_directory dir;
  write_file("text.txt", contents);
  FILE* file = fopen("text.txt", "rb");
  EXPECT_NE(nullptr, file);
  std::string lines;
  if (!file)
    return lines;
  option_text reader(file);
  for (std::string line; reader.read_line(&line);)
    lines += line + "|";
  fclose(file);
  return lines;
}

// LF, CR LF and a CR alone each end a line, as in text images; none is
// part of the line. A last line without its end is a line.
TEST(OptionText, LineEnds) {
  struct {
    const char* name;
    std::string contents;
    std::string lines;
  } cases[] = {
      {"LF", "-v1\n-b1\n", "-v1|-b1|"},
      {"CR LF", "-v1\r\n-b1\r\n", "-v1|-b1|"},
      {"CR alone", "-v1\r-b1\r", "-v1|-b1|"},
      {"mixed", "-v1\r\n-b1\r-d2\n-a0", "-v1|-b1|-d2|-a0|"},
      {"CR CR LF is a line and an empty one", "-v1\r\r\n-b1", "-v1||-b1|"},
      {"LF CR is two line ends", "-v1\n\r-b1", "-v1||-b1|"},
      {"empty lines", "\n\r\n\r", "|||"},
      {"a CR at the very end", "-v1\r", "-v1|"},
      {"nothing", "", ""},
      {"UTF-16 with CR alone", "\xff\xfe-\0v\0\r\0-\0b\0\r\0"s, "-v|-b|"},
      {"a NUL byte stays in the line", "-v1\0x\n"s, "-v1\0x|"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.lines, read_lines(c.contents));
  }
}

// Bytes that are not UTF-8 in a file without a mark: a Unix system keeps
// them as they are, as it always has (the unit tests are built for Unix
// only; the end-to-end tests show Windows reading them in its ANSI code
// page).
TEST(OptionText, BytesOfACodePageStayOnUnix) {
  EXPECT_EQ("-tCaf\xe9|--output=\x80uro.ovp|", read_lines("-tCaf\xe9\r\n--output=\x80uro.ovp\r\n"));
  EXPECT_EQ("-tCaf\xc3\xa9|", read_lines("-tCaf\xc3\xa9\r"));
}

// What an editor shows as blank before an option: the option text is
// UTF-8, so U+00A0 is C2 A0 and U+FEFF is EF BB BF, whatever the file was.
TEST(LineStart, SkipsWhatShowsAsBlank) {
  const std::string bom = "\xef\xbb\xbf";
  const std::string nbsp = "\xc2\xa0";
  struct {
    std::string line;
    std::string rest;
    bool marked;
  } cases[] = {
      {"-v1\n", "-v1\n", false},
      {" \t -v1", "-v1", false},
      {bom + "-v1\r\n", "-v1\r\n", true},
      {nbsp + "-t58213", "-t58213", false},
      {" " + nbsp + "\t" + bom + nbsp + " " + bom + "-a0x8000", "-a0x8000", true},
      {bom + "\n", "\n", true},
      {nbsp, "", false},
      {"", "", false},
      // Blanks within the line, and bytes that are only part of a mark or
      // of a non-breaking space, are the line's own.
      {"-t" + nbsp + "x", "-t" + nbsp + "x", false},
      {"\xc2-v1", "\xc2-v1", false},
      {"\xa0-v1", "\xa0-v1", false},
      {"\xef\xbb-v1", "\xef\xbb-v1", false},
      {"\xef\xbf\xbe-v1", "\xef\xbf\xbe-v1", false},  // U+FFFE is no mark
      {"# " + bom, "# " + bom, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    bool marked = !c.marked;
    const char* start = line_start(c.line.c_str(), &marked);
    EXPECT_EQ(c.rest, start);
    EXPECT_EQ(c.marked, marked);
  }
}

}  // namespace
