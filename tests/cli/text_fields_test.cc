// Texts longer than their fields: the fields count bytes, the field always
// gets the first bytes whatever they cut, and the warning says when the cut
// falls inside a UTF-8 character.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/wording.h"
#include "cli/options.h"

using namespace ovpack;

namespace {

// Every row overflows its field, so parse_option must fill the field with the leading bytes and
// leave a single warning. Where the text is UTF-8, the bytes left of a cut character are quoted as
// octal escapes, 0xc3 as \303, and the whole character is named after them; where it is not, the
// stored bytes are quoted raw. The password row quotes no text at all.
TEST(ParseOption, TextsLongerThanTheirFields) {
  // With 31 bytes in front, the two-byte character takes bytes 32 and 33, and the 32-byte field
  // ends between them.
  const std::string serial(31, 'S');
  // Some literals below are split in two because a hex escape takes in every hex digit after it:
  // "\xa9" directly before "Caf" would read on into C, a and f.
  struct {
    const char* name;
    std::string argument;
    std::string field;  // the bytes the field holds afterwards, zero-filled
    std::string warning;
  } cases[] = {
      {"a two-byte character cut in two", "-t123456789\xc3\xa9", "123456789\xc3",
       "the target name in '-t123456789\xc3\xa9' is 11 bytes, longer than its field of 10 bytes; "
       "'123456789\\303' is stored; the cut splits the character '\xc3\xa9'"},
      {"a three-byte character with one byte past the field", "-t12345678\xe2\x82\xac", "12345678\xe2\x82",
       "the target name in '-t12345678\xe2\x82\xac' is 11 bytes, longer than its field of 10 bytes; "
       "'12345678\\342\\202' is stored; the cut splits the character '\xe2\x82\xac'"},
      {"a four-byte character", "-tABCDEFGH\xf0\x9f\x98\x80", "ABCDEFGH\xf0\x9f",
       "the target name in '-tABCDEFGH\xf0\x9f\x98\x80' is 12 bytes, longer than its field of 10 bytes; "
       "'ABCDEFGH\\360\\237' is stored; the cut splits the character '\xf0\x9f\x98\x80'"},
      {"a cut between characters",
       "-tCaf\xc3\xa9"
       "Caf\xc3\xa9\xc3\xa9",
       "Caf\xc3\xa9"
       "Caf\xc3\xa9",
       "the target name in '-tCaf\xc3\xa9"
       "Caf\xc3\xa9\xc3\xa9' is 12 bytes, longer than its field of 10 bytes; 'Caf\xc3\xa9"
       "Caf\xc3\xa9' is stored"},
      // Bytes that are not UTF-8 are a code page's text: no character is
      // named.
      {"Latin-1 bytes", "-t123456789\xe9\xe9", "123456789\xe9",
       "the target name in '-t123456789\xe9\xe9' is 11 bytes, longer than its field of 10 bytes; "
       "'123456789\xe9' is stored"},
      {"a continuation byte without its first byte", "-t123456789\xa9\xa9", "123456789\xa9",
       "the target name in '-t123456789\xa9\xa9' is 11 bytes, longer than its field of 10 bytes; "
       "'123456789\xa9' is stored"},
      {"an overlong form", "-t123456789\xc0\xaf", "123456789\xc0",
       "the target name in '-t123456789\xc0\xaf' is 11 bytes, longer than its field of 10 bytes; "
       "'123456789\xc0' is stored"},
      {"a surrogate", "-t123456789\xed\xa0\x80", "123456789\xed",
       "the target name in '-t123456789\xed\xa0\x80' is 12 bytes, longer than its field of 10 bytes; "
       "'123456789\xed' is stored"},
      {"a character cut short in the value", "-t123456789\xe2\x82-", "123456789\xe2",
       "the target name in '-t123456789\xe2\x82-' is 12 bytes, longer than its field of 10 bytes; "
       "'123456789\xe2' is stored"},
      {"the serial number text", "-i@" + serial + "\xc3\xa9", serial + "\xc3",
       "the serial number text in '-i@" + serial.substr(0, 29) +
           "'... is 33 bytes, longer than its field of 32 bytes; '" + serial +
           "\\303' is stored; the cut splits the character '\xc3\xa9'"},
      {"the password, whose characters are not shown", "-p12345678901\xc3\xa9", "12345678901\xc3",
       "the password given with -p is 13 bytes, longer than its field of 12 bytes; only its first 12 are "
       "stored; the cut splits one of its characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ov52_header header;
    ov52_header_initialize(&header);
    run_options settings;
    option_findings found;
    parse_option(&header, &settings, &found, c.argument.c_str());
    // The letter after '-' picks the field to read back. Anything but 't' and 'p' is taken as the
    // serial number, so a row for another option needs its own case here and in the width below.
    const char letter = c.argument[1];
    const void* field = letter == 't'   ? static_cast<const void*>(header.target_name)
                        : letter == 'p' ? static_cast<const void*>(header.pass)
                                        : static_cast<const void*>(header.id);
    const size_t width = letter == 't' ? 10 : letter == 'p' ? 12 : 32;
    // The rows listed fill their fields exactly, so the resize adds nothing to them; a shorter
    // text would be completed with zeros.
    std::string expected = c.field;
    expected.resize(width, '\0');
    // A full field has no terminating zero, so the bytes are compared by width and not as a C
    // string.
    EXPECT_EQ(expected, std::string(static_cast<const char*>(field), width));
    // The cut is part of the length warning, not a second one; the assertion also keeps the index
    // below in range.
    ASSERT_EQ(1u, found.warnings.warnings().size());
    EXPECT_EQ(c.warning, in_tense(found.warnings.warnings()[0].text, false));
  }
}

// The argument is that of the first row above, and parse_option is told nothing of strict mode:
// the warning it stores can be put either way, and the flag given to in_tense turns "is stored"
// into "would be stored" and "splits" into "would split".
TEST(ParseOption, ACutCharacterUnderStrict) {
  ov52_header header;
  ov52_header_initialize(&header);
  run_options settings;
  option_findings found;
  parse_option(&header, &settings, &found, "-t123456789\xc3\xa9");
  ASSERT_EQ(1u, found.warnings.warnings().size());
  EXPECT_EQ(
      "the target name in '-t123456789\xc3\xa9' is 11 bytes, longer than its field of 10 bytes; "
      "'123456789\\303' would be stored; the cut would split the character '\xc3\xa9'",
      in_tense(found.warnings.warnings()[0].text, true));
}

}  // namespace
