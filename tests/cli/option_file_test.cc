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

// The UTF-8 bytes of U+FEFF and, below, of U+00A0. They are std::string objects so that the cases
// can join them to literals with '+'.
const std::string kMark = "\xef\xbb\xbf";
const std::string kNoBreakSpace = "\xc2\xa0";

// One option file and what reading it must leave behind. A field that the file does not set is
// expected at the value a newly initialized header has, 0 or an empty name.
struct line_case {
  const char* name;
  std::string contents;
  std::string target_name;  // as stored, up to its first zero byte
  int verify_select;
  uint32_t program_address;
  std::vector<std::string> warnings;  // as a run without --strict prints them
};

// Reads the contents as o.txt into a newly initialized header and new settings, then compares the
// three header fields and the whole list of warnings. A warning that the case does not list
// therefore fails it, as does one out of order.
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
  // The field is 10 bytes wide and a name that fills it leaves no room for a zero byte, so the
  // length is bounded instead of relying on a terminator.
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
  // A mark at the very start of the file is dropped without a word, even when it is doubled; one
  // at the start of a later line is dropped with a warning. It counts as the start of the line
  // even after blanks, and also when only a comment or nothing follows. Non-breaking spaces are
  // skipped like spaces and tabs, without a warning. In each case the options after the mark must
  // still be applied.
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
  // The expected fields show that a slash line sets nothing, whether or not it warns: "/a0x8000"
  // leaves the address at 0. The warning shows the first word only, without "top of flash", and
  // for /p it shows neither the word nor the value, since that is a password. The last case holds
  // lines that must stay silent, "/t58213 is the board" among them, and ends with -v1 to show that
  // reading goes on after them.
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
  // Reading does not depend on strictness here: the stored text serves both wordings, and in_tense
  // picks one when it is shown. With true it says "would be read", where the cases above have "is
  // read".
  read_option_file(&header, &settings, &found, run_mode::none, "o.txt", &err);
  // Ends the test before the list is indexed if there is no warning to look at.
  ASSERT_EQ(1u, found.warnings.warnings().size());
  EXPECT_EQ(
      "option file 'o.txt' line 2: the line starts with a byte-order mark, U+FEFF (two files joined by copy "
      "/b?); the line would be read without the mark",
      in_tense(found.warnings.warnings()[0].text, true));
}

// What a file sets besides the fields line_case holds, and how its reading
// ends.
struct read_result {
  // The defaults are what a file that sets nothing leaves behind, so a case names only the fields
  // it changes. Designated initializers have to follow the order of declaration, so a new field's
  // place here decides where the cases may name it.
  std::string target_name = "";
  int verify_select = 0;
  int buzzer_select = 0;
  std::string output = "";
  std::vector<std::string> added = {};  // the --add names
  std::string usage_error = "";
  std::vector<std::string> warnings = {};  // as a run without --strict prints them
};

// Reads contents as an option file, starting from an initialized header, and gathers the outcome.
// strict_tense changes only the wording of the gathered warnings, not how the file is read.
read_result read(const std::string& contents, bool strict_tense = false) {
  scratch_directory dir;
  write_file("o.txt", contents);
  ov52_header header;
  ov52_header_initialize(&header);
  run_options settings;
  option_findings found;
  std::string err;
  read_option_file(&header, &settings, &found, run_mode::none, "o.txt", &err);
  // Errors in the lines themselves are reported in found.usage_error, which the cases compare; err
  // has to stay empty even for those.
  EXPECT_EQ("", err);
  read_result r;
  r.target_name = std::string(header.target_name, strnlen(header.target_name, 10));
  r.verify_select = header.verify_select;
  r.buzzer_select = header.buzzer_select;
  r.output = settings.output;
  for (const auto& added : settings.image.choices.added)
    r.added.push_back(added.name);
  r.usage_error = found.usage_error;
  for (const warning& w : found.warnings.warnings())
    r.warnings.push_back(in_tense(w.text, strict_tense));
  return r;
}

// Compares every field, those a case left at their defaults too. That is how a case proves that a
// line after an error, or the dropped part of a long line, set nothing.
void expect_result(const read_result& expected, const read_result& r) {
  EXPECT_EQ(expected.target_name, r.target_name);
  EXPECT_EQ(expected.verify_select, r.verify_select);
  EXPECT_EQ(expected.buzzer_select, r.buzzer_select);
  EXPECT_EQ(expected.output, r.output);
  EXPECT_EQ(expected.added, r.added);
  EXPECT_EQ(expected.usage_error, r.usage_error);
  EXPECT_EQ(expected.warnings, r.warnings);
}

struct read_case {
  const char* name;
  std::string contents;
  read_result expected;
};

// A CR alone ends a line as LF and CR LF do, so a file saved with CR line
// ends applies every line, and the places of warnings and errors count its
// lines. No line end is part of a value.
TEST(ReadOptionFile, LineEnds) {
  const read_case cases[] = {
      {"CR alone",
       "-v1\r-b1\r-tCR\r--output=cr.ovp\r",
       {.target_name = "CR", .verify_select = 1, .buzzer_select = 1, .output = "cr.ovp"}},
      {"CR LF",
       "-tAB\r\n--output=x.ovp\r\n-v1\r\n",
       {.target_name = "AB", .verify_select = 1, .output = "x.ovp"}},
      {"mixed",
       "-v1\r\n-b1\r-tMIX\n--output=m.ovp",
       {.target_name = "MIX", .verify_select = 1, .buzzer_select = 1, .output = "m.ovp"}},
      {"CR alone: the third line is named",
       "# line 3\r-v1\r-x\r",
       {.verify_select = 1, .warnings = {"option file 'o.txt' line 3: unknown option '-x' is skipped"}}},
      {"CR CR LF is a line and an empty one",
       "-v1\r\r\n-x\n",
       {.verify_select = 1, .warnings = {"option file 'o.txt' line 3: unknown option '-x' is skipped"}}},
      {"an error on the third line of CR line ends",
       "-v1\r-b1\r--output=line 3.ovp\r-tnever\r",
       {.verify_select = 1,
        .buzzer_select = 1,
        .usage_error =
            "option file 'o.txt' line 3: the file name of '--output' ends at the first blank, which "
            "would cut 'line 3.ovp' to 'line', and words after a name are a comment only after '#', ';' or "
            "'//'; quote it: --output=\"line 3.ovp\""}},
      {"a CR LF after an unclosed quote",
       "--output=\"open\r\n-v1\r\n",
       {.usage_error =
            "option file 'o.txt' line 1: the quote that starts the value of '--output' is not closed "
            "on its line; end the name with '\"' (write \\\" for a quote in it)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_result(c.expected, read(c.contents));
  }
}

// Past 1023 bytes a line is cut as it always was, now with a warning when
// an option loses the rest; a file name is read whole.
TEST(ReadOptionFile, LongLines) {
  // 1104 bytes, longer than the 1023 to which other lines are cut, so a name stored whole cannot
  // have come through the cut.
  const std::string name = std::string(1100, 'n') + ".ovp";
  // Builds the warning for a line of the given length, which must be above 1023 or the subtraction
  // would wrap. The length leaves out the line end: 1102 gives 79 bytes dropped.
  auto cut = [](size_t length) {
    return "the line is " + std::to_string(length) +
           " bytes long: only its first 1023 are read and the other " + std::to_string(length - 1023) +
           " are dropped; shorten the line, or put its comment on a line of its own";
  };
  const std::string place = "option file 'o.txt' line 1: ";
  // The length counts the option as well as its value: "-t" and 1100 letters are 1102 bytes. The
  // cut leaves 1023 - 2 = 1021 of the name, the figure in the second warning, and 10 of those fit
  // the field. "-v1 " and 1019 letters make exactly 1023, which is not cut. Long comments after a
  // whole file name, long comment lines and -f lines give no length warning. The last case ends in
  // "-v1" beyond the cut: it must be dropped with the rest, not read as a line of its own, so
  // verify_select stays 0.
  const read_case cases[] = {
      {"--output reads the whole name", "--output=" + name + "\n-v1\n", {.verify_select = 1, .output = name}},
      {"-o too, after blanks", "\t-o" + name + "\r\n", {.output = name}},
      {"--add too, with its address", "--add=" + name + "@0x8000 # the app\n", {.added = {name}}},
      {"a quoted name", "--output=\"" + name + "\"\r-b1\r", {.buzzer_select = 1, .output = name}},
      {"a comment after a whole name",
       "--output=x.ovp ; " + std::string(1100, 'c') + "\n",
       {.output = "x.ovp"}},
      {"a text is cut at 1023 bytes",
       "-t" + std::string(1100, 'T') + "\n-v1\n",
       {.target_name = std::string(10, 'T'),
        .verify_select = 1,
        .warnings = {place + cut(1102),
                     place + "the target name in '-t" + std::string(30, 'T') +
                         "'... is 1021 bytes, longer than its field of 10 bytes; 'TTTTTTTTTT' "
                         "is stored"}}},
      {"an option with a long comment",
       "-v1 " + std::string(1100, 'c') + "\n",
       {.verify_select = 1, .warnings = {place + cut(1104)}}},
      {"1023 bytes are read whole", "-v1 " + std::string(1019, 'c') + "\r\n", {.verify_select = 1}},
      {"a long comment line loses nothing", "# " + std::string(1100, 'c') + "\n-v1\n", {.verify_select = 1}},
      {"a long -f line warns and reads nothing",
       "-f" + name + "\n",
       {.warnings = {place + "'-f" + std::string(30, 'n') +
                     "'... is ignored: option files do not nest; give the file with an -f of its own on the "
                     "command line"}}},
      {"the cut line is still one line",
       "-b1 " + std::string(1100, 'c') + "-v1\n",
       {.buzzer_select = 1, .warnings = {place + cut(1107)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_result(c.expected, read(c.contents));
  }
  // The same warning in the wording of a strict run, for a line of 4 + 1100 = 1104 bytes, of which
  // 1104 - 1023 = 81 are past the limit.
  EXPECT_EQ(
      std::vector<std::string>{place + "the line is 1104 bytes long: only its first 1023 would be read and "
                                       "the other 81 would be dropped; shorten the line, or put its comment "
                                       "on a line of its own"},
      read("-v1 " + std::string(1100, 'c') + "\n", true).warnings);
}

// The middle of the error for a name cut at a blank; the suggested form follows straight after it,
// so the blank at its end is needed.
const char kCommentHint[] = ", and words after a name are a comment only after '#', ';' or '//'; quote it: ";

// The words after a file name are a comment only when they say so; a name
// cut at a blank, or in typographic quotes, is an error that shows the
// line as it should be written. Text values keep their rule.
TEST(ReadOptionFile, WordsAfterFileNames) {
  const std::string place = "option file 'o.txt' line 2: ";
  // Builds the error for a name that a blank would cut: meant is the text taken for the whole
  // name, with its address if it has one, word is the part before the blank, and form is the
  // option as it should be written.
  auto cut = [&](const char* option, const char* meant, const char* word, const char* form) {
    return place + "the file name of '" + option + "' ends at the first blank, which would cut '" + meant +
           "' to '" + word + "'" + kCommentHint + form;
  };
  // Builds the error for a name that opens with a typographic quote; quote holds its UTF-8 bytes
  // and code its U+ number.
  auto curly = [&](const char* option, const char* quote, const char* code, const char* form) {
    return place + "the file name of '" + option + "' starts with the typographic quote '" + quote + "' (" +
           code + "), which would be part of the name; quote it with straight quotes: " + form;
  };
  // Trailing comments are left out of the suggested form, as in the --expect case. A name that
  // ends in a backslash has it doubled there, since a single one would escape the closing quote. A
  // typographic quote is reported ahead of a blank in the same name, and its error keeps an
  // address outside the new quotes: "boot.hex"@0x100. The German case is split into two literals
  // because the 'b' of boot would otherwise be read as another digit of the escape \\x9e. An -f
  // line only warns, so the -b1 after it is applied; a usage error ends the reading.
  const read_case cases[] = {
      {"a comment after '#'", "-v1\n--output=x.ovp # the output\n", {.verify_select = 1, .output = "x.ovp"}},
      {"after ';'", "-v1\n--output=x.ovp\t; the output\n", {.verify_select = 1, .output = "x.ovp"}},
      {"after '//'", "-v1\n-ox.ovp  // the output\n", {.verify_select = 1, .output = "x.ovp"}},
      {"after a quoted name",
       "-v1\n--output=\"my x.ovp\" # mine\n",
       {.verify_select = 1, .output = "my x.ovp"}},
      {"a mark without a blank is part of the name",
       "-v1\n--output=x#1.ovp\n",
       {.verify_select = 1, .output = "x#1.ovp"}},
      {"--output with a space",
       "-v1\n--output=line 3.ovp\n",
       {.verify_select = 1, .usage_error = cut("--output", "line 3.ovp", "line", "--output=\"line 3.ovp\"")}},
      {"-o with a space",
       "-v1\n-oline 3.ovp\n",
       {.verify_select = 1, .usage_error = cut("-o", "line 3.ovp", "line", "-o\"line 3.ovp\"")}},
      {"--expect, and a comment after the name",
       "-v1\n--expect=app 2.hex   # the image\n",
       {.verify_select = 1, .usage_error = cut("--expect", "app 2.hex", "app", "--expect=\"app 2.hex\"")}},
      {"--add with its address",
       "-v1\n--add=my app.bin@0x8000\n",
       {.verify_select = 1,
        .usage_error = cut("--add", "my app.bin@0x8000", "my", "--add=\"my app.bin@0x8000\"")}},
      {"a backslash before the closing quote is doubled",
       "-v1\n-oC:\\my fw\\\n",
       {.verify_select = 1, .usage_error = cut("-o", "C:\\my fw\\", "C:\\my", "-o\"C:\\my fw\\\\\"")}},
      {"words after a quoted name",
       "-v1\n--output=\"my x.ovp\" draft\n",
       {.verify_select = 1,
        .usage_error = place +
                       "the quoted file name of '--output' is followed by 'draft' on its line; end the "
                       "line after the name, or start a comment there with '#', ';' or '//'"}},
      {"curly quotes",
       "-v1\n--output=\xe2\x80\x9cmy file.ovp\xe2\x80\x9d\n",
       {.verify_select = 1,
        .usage_error = curly("--output", "\xe2\x80\x9c", "U+201C", "--output=\"my file.ovp\"")}},
      {"curly quotes around a name without a blank",
       "-v1\n-o\xe2\x80\x9cx.ovp\xe2\x80\x9d\n",
       {.verify_select = 1, .usage_error = curly("-o", "\xe2\x80\x9c", "U+201C", "-o\"x.ovp\"")}},
      {"German quotes and an address",
       "-v1\n--add=\xe2\x80\x9e"
       "boot.hex\xe2\x80\x9c@0x100 # boot\n",
       {.verify_select = 1,
        .usage_error = curly("--add", "\xe2\x80\x9e", "U+201E", "--add=\"boot.hex\"@0x100")}},
      {"guillemets",
       "-v1\n--output=\xc2\xabx.ovp\xc2\xbb\n",
       {.verify_select = 1, .usage_error = curly("--output", "\xc2\xab", "U+00AB", "--output=\"x.ovp\"")}},
      {"Japanese corner brackets",
       "-v1\n-o\xe3\x80\x8cx.ovp\xe3\x80\x8d\n",
       {.verify_select = 1, .usage_error = curly("-o", "\xe3\x80\x8c", "U+300C", "-o\"x.ovp\"")}},
      {"a typographic quote inside straight ones is the name's",
       "-v1\n-o\"\xe2\x80\x9cx\xe2\x80\x9d.ovp\"\n",
       {.verify_select = 1, .output = "\xe2\x80\x9cx\xe2\x80\x9d.ovp"}},
      {"-f lines warn and read nothing; the lines after them apply",
       "-v1\n-fother file.txt and more\n-b1\n",
       {.verify_select = 1,
        .buzzer_select = 1,
        .warnings = {place +
                     "'-fother' is ignored: option files do not nest; give the file with an -f of its "
                     "own on the command line"}}},
      {"-f with its name after a space",
       "-v1\n-f other.txt\n-b1\n",
       {.verify_select = 1,
        .buzzer_select = 1,
        .warnings = {place + "'-f' is ignored: option files do not nest; give the file with an -f of its own "
                             "on the command line"}}},
      {"a text value keeps its warning",
       "-v1\n-tMY BOARD\n",
       {.target_name = "MY",
        .verify_select = 1,
        .warnings = {place +
                     "the target name in '-tMY' ends at the first blank: 'MY' is stored and 'BOARD' is "
                     "dropped; a value cannot hold spaces or tabs (words after '#' are a comment)"}}},
      {"a value after a space keeps its error",
       "-v1\n-o line3.ovp\n",
       {.verify_select = 1,
        .usage_error = place + "option -o needs its file name in the same argument: -oline3.ovp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_result(c.expected, read(c.contents));
  }
}

// The form an error suggests, put in the file, stores the name that was
// meant.
TEST(ReadOptionFile, SuggestedFormsAreRead) {
  // The names hold what quoting has to carry through unchanged: blanks, a quote inside the name, a
  // backslash at the end, two backslashes in a row, and a backslash right before a quote. The
  // output column is the name as first typed, without the typographic quotes of the third row.
  const struct {
    std::string line;
    std::string output;
  } cases[] = {
      {"--output=line 3.ovp", "line 3.ovp"},
      {"-oline 3.ovp", "line 3.ovp"},
      {"-o\xe2\x80\x9cmy file.ovp\xe2\x80\x9d", "my file.ovp"},
      {"--output=a\"b c", "a\"b c"},
      {"-oC:\\my fw\\", "C:\\my fw\\"},
      {"-oC:\\my fw\\\\x", "C:\\my fw\\\\x"},
      {"--output=\\\" x", "\\\" x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The first reading has to fail, as only its error holds a form to try.
    read_result r = read(c.line + "\n");
    // The form is the end of the error.
    size_t at = r.usage_error.find("quote it");
    // Without this check a npos would go into the search below, and the text compared would come
    // from somewhere else in the error.
    ASSERT_NE(std::string::npos, at) << r.usage_error;
    std::string form = r.usage_error.substr(r.usage_error.find(": ", at) + 2);
    // The CR LF also checks that no line end gets into the name after the closing quote.
    read_result again = read(form + "\r\n");
    EXPECT_EQ("", again.usage_error) << form;
    EXPECT_EQ(c.output, again.output) << form;
  }
}

}  // namespace
