// The lines of option files as Windows tools and careless joins leave them:
// what a line sets, and what it warns.
#include "cli/option_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/wording.h"
#include "test_util.h"

using namespace ovpack;

namespace {

const std::string kMark = "\xef\xbb\xbf";
const std::string kNoBreakSpace = "\xc2\xa0";

struct line_case {
  const char* name;
  std::string contents;
  std::string target_name;  // as stored, up to its first zero byte
  int verify_select;
  uint32_t program_address;
  std::vector<std::string> warnings;  // as a run without --strict prints them
};

void expect_read(const line_case& c) {
  SCOPED_TRACE(c.name);
  scratch_directory dir;
  write_file("o.txt", c.contents);
  ov52_header header;
  ov52_header_initialize(&header);
  run_options settings;
  option_findings found;
  std::string err;
  read_option_file(&header, &settings, &found, run_mode::none, "o.txt", &err);
  EXPECT_EQ("", err);
  EXPECT_EQ(c.target_name, std::string(header.target_name, strnlen(header.target_name, 10)));
  EXPECT_EQ(c.verify_select, header.verify_select);
  EXPECT_EQ(c.program_address, header.program_address.get());
  std::vector<std::string> warnings;
  for (const warning& w : found.warnings.warnings())
    warnings.push_back(in_tense(w.text, false));
  EXPECT_EQ(c.warnings, warnings);
}

TEST(ReadOptionFile, MarksAndNoBreakSpacesBeforeAnOption) {
  const std::string joined =
      "option file 'o.txt' line 2: the line starts with a byte-order mark, U+FEFF (two files joined by copy "
      "/b?); the line is read without the mark";
  const line_case cases[] = {
      {"two Notepad files joined by copy /b",
       kMark + "-v1\r\n" + kMark + "-t58213\r\n",
       "58213",
       1,
       0,
       {joined}},
      {"non-breaking spaces among the blanks",
       kNoBreakSpace + "-t58213\n\t" + kNoBreakSpace + " -a0x8000\n",
       "58213",
       0,
       0x8000,
       {}},
      {"a mark and blanks before a comment",
       "-v1\n  " + kMark + kNoBreakSpace + "# the line 3 board\n",
       "",
       1,
       0,
       {joined}},
      {"a mark on a blank line", "-v1\n" + kMark + "\n-a0x8000\n", "", 1, 0x8000, {joined}},
      {"a second mark on the first line is the file's, and silent", kMark + kMark + "-v1\n", "", 1, 0, {}},
      {"a mark on a later line of a file without one",
       "-a0x8000\n# the board\n" + kMark + "-t58213\n",
       "58213",
       0,
       0x8000,
       {"option file 'o.txt' line 3: the line starts with a byte-order mark, U+FEFF (two files joined by "
        "copy /b?); the line is read without the mark"}},
  };
  for (const auto& c : cases)
    expect_read(c);
}

// Lines written with a Windows switch's '/' are comments, on every system;
// those that read as an option warn.
TEST(ReadOptionFile, SwitchesWrittenWithASlash) {
  const line_case cases[] = {
      {"a letter and its value",
       "/v1\n",
       "",
       0,
       0,
       {"option file 'o.txt' line 1: '/v1' looks like an option without its '-': it starts with '/', not "
        "'-', "
        "so the line is a comment and sets nothing; write '-v1'"}},
      {"a long option's name, after blanks",
       "-t58213\n\t/output=x.ovp\n",
       "58213",
       0,
       0,
       {"option file 'o.txt' line 2: '/output=x.ovp' looks like an option without its '-': it starts with "
        "'/', "
        "not '-', so the line is a comment and sets nothing; write '--output=x.ovp'"}},
      {"a number with a comment after it",
       "/a0x8000   top of flash\n",
       "",
       0,
       0,
       {"option file 'o.txt' line 1: '/a0x8000' looks like an option without its '-': it starts with '/', "
        "not "
        "'-', so the line is a comment and sets nothing; write '-a0x8000'"}},
      {"a password, not shown",
       "/psecret7\n",
       "",
       0,
       0,
       {"option file 'o.txt' line 1: the line looks like an option without its '-': it starts with '/', not "
        "'-', so the line is a comment and sets nothing (its value is not shown); write -p and the "
        "password"}},
      {"comments that start with a slash",
       "// settings for line 3\n/ see the manual\n/etc/ovpack.conf\n/t58213 is the board\n/x1\n-v1\n",
       "",
       1,
       0,
       {}},
  };
  for (const auto& c : cases)
    expect_read(c);
}

TEST(ReadOptionFile, JoinedFilesUnderStrict) {
  scratch_directory dir;
  write_file("o.txt", "-v1\n" + kMark + "-t58213\n");
  ov52_header header;
  ov52_header_initialize(&header);
  run_options settings;
  option_findings found;
  std::string err;
  read_option_file(&header, &settings, &found, run_mode::none, "o.txt", &err);
  ASSERT_EQ(1u, found.warnings.warnings().size());
  EXPECT_EQ(
      "option file 'o.txt' line 2: the line starts with a byte-order mark, U+FEFF (two files joined by copy "
      "/b?); the line would be read without the mark",
      in_tense(found.warnings.warnings()[0].text, true));
}

}  // namespace
