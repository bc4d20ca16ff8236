// End-to-end tests of option files as Notepad, word processors and old
// editors leave them: file names with spaces or in typographic quotes,
// CR line ends, lines longer than 1023 bytes, and on Windows files saved
// as "ANSI". Each run leaves either the data file that was meant or
// nothing at all: an old data file of the same name stays as it was.

#include "end_to_end_support.h"

namespace {

class OptionFileRulesTest : public OvpackTest {};

const std::string kImage = "abc";
const std::string kOld = "the data file of yesterday";  // "line 3.ovp" before every run

// The data file of the image "abc" with these settings.
std::string Packed(Header header) {
  header.program_size = 3;
  header.program_checksum = 0x61c4;
  return header_bytes(header) + kImage;
}

enum class Where { every_system, windows, unix_only };

struct RuleCase {
  const char* name;
  std::string options;  // the bytes of opts.txt
  std::vector<std::string> args;
  int status;
  std::string err;  // a part of standard error; empty: nothing is printed there
  Files after;      // every file besides app.bin and opts.txt, with its bytes
  Where where = Where::every_system;
  std::string out = "";  // a part of standard output, if it matters
  // The Unix locale Wine takes the system's (LC_CTYPE) and the user's
  // (LC_MESSAGES) from; empty: the session's own.
  std::string system_locale = "";
};

// Locales that a bare machine lacks, built with localedef in a folder of
// their own (LOCPATH) when wanted, and removed after the test; none when
// they cannot be built.
class Locales {
 public:
  Locales(const std::string& folder, bool wanted) : folder_(folder) {
    if (!wanted || !have_tool("localedef") || mkdir(folder.c_str(), 0700) != 0)
      return;
    for (const char* name : {"ja_JP", "en_US"}) {
      std::string command = "timeout 120 localedef -i " + std::string(name) + " -f UTF-8 " + folder + "/" +
                            name + ".UTF-8 >/dev/null 2>&1";
      // localedef fails on warnings it may give even for a locale it wrote.
      (void)std::system(command.c_str());
    }
    std::error_code ec;
    built_ = std::filesystem::exists(folder + "/ja_JP.UTF-8/LC_CTYPE", ec) &&
             std::filesystem::exists(folder + "/en_US.UTF-8/LC_CTYPE", ec);
  }
  ~Locales() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  bool built() const { return built_; }
  // The words that run Wine with a system locale of its own and an
  // English user.
  std::vector<std::string> Wrapper(const std::string& system_locale) const {
    return {"env",
            "-u",
            "LC_ALL",
            "LOCPATH=" + folder_,
            "LANG=en_US.UTF-8",
            "LC_CTYPE=" + system_locale,
            "LC_MESSAGES=en_US.UTF-8"};
  }

 private:
  std::string folder_;
  bool built_ = false;
};

const char kCommentHint[] = ", and words after a name are a comment only after '#', ';' or '//'; quote it: ";
const char kSeeHelp[] = " (see ovpack --help)\n";

TEST_F(OptionFileRulesTest, LinesAreReadAsTheyWereMeant) {
  const std::vector<std::string> pack = {"app.bin", "-fopts.txt"};
  const std::string long_text = "-t" + std::string(1100, 'T');
  const std::string cut_done =
      "the line is 1102 bytes long: only its first 1023 are read and the other 79 are dropped; shorten the "
      "line, or put its comment on a line of its own";
  const std::string cut_would =
      "the line is 1102 bytes long: only its first 1023 would be read and the other 79 would be dropped; "
      "shorten the line, or put its comment on a line of its own";
  const std::vector<RuleCase> cases = {
      // A name with a space, as Notepad lets anyone type it: today a file
      // named "line" and exit 0.
      {"--output with a space",
       "-v1\r\n--output=line 3.ovp\r\n",
       pack,
       2,
       "ovpack: option file 'opts.txt' line 2: the file name of '--output' ends at the first blank, which "
       "would "
       "cut 'line 3.ovp' to 'line'" +
           std::string(kCommentHint) + "--output=\"line 3.ovp\"" + kSeeHelp,
       {{"line 3.ovp", kOld}}},
      {"-o with a space",
       "-oline 3.ovp\r\n",
       pack,
       2,
       "ovpack: option file 'opts.txt' line 1: the file name of '-o' ends at the first blank, which would "
       "cut "
       "'line 3.ovp' to 'line'" +
           std::string(kCommentHint) + "-o\"line 3.ovp\"" + kSeeHelp,
       {{"line 3.ovp", kOld}}},
      {"--expect with a space, for --verify",
       "--expect=app 2.hex\n",
       {"--verify", "line 3.ovp", "-fopts.txt"},
       2,
       "ovpack: option file 'opts.txt' line 1: the file name of '--expect' ends at the first blank, which "
       "would "
       "cut 'app 2.hex' to 'app'" +
           std::string(kCommentHint) + "--expect=\"app 2.hex\"" + kSeeHelp,
       {{"line 3.ovp", kOld}}},
      // Pasted from a word processor: today a file named "“my".
      {"curly quotes",
       "--output=\xe2\x80\x9cmy file.ovp\xe2\x80\x9d\r\n",
       pack,
       2,
       "ovpack: option file 'opts.txt' line 1: the file name of '--output' starts with the typographic quote "
       "'\xe2\x80\x9c' (U+201C), which would be part of the name; quote it with straight quotes: "
       "--output=\"my file.ovp\"" +
           std::string(kSeeHelp),
       {{"line 3.ovp", kOld}}},
      {"a quoted name", "--output=\"line 3.ovp\"\r\n", pack, 0, "", {{"line 3.ovp", Packed({})}}},
      {"-o quoted, and a comment after ';'",
       "-o\"line 3.ovp\" ; the fixture's file\r\n-v1\r\n",
       pack,
       0,
       "",
       {{"line 3.ovp", Packed({.verify_select = 1})}}},
      {"a comment after '#'",
       "--output=x.ovp # the output\r\n",
       pack,
       0,
       "",
       {{"line 3.ovp", kOld}, {"x.ovp", Packed({})}}},
      {"a comment after '//'",
       "-ox.ovp // the output\r\n",
       pack,
       0,
       "",
       {{"line 3.ovp", kOld}, {"x.ovp", Packed({})}}},
      {"-f lines warn and read nothing; the lines after them apply",
       "-fother file.txt\r\n-v1\r\n--output=x.ovp\r\n",
       pack,
       0,
       "ovpack: warning: option file 'opts.txt' line 1: '-fother' is ignored: option files do not nest; give "
       "the file with an -f of its own on the command line\n",
       {{"line 3.ovp", kOld}, {"x.ovp", Packed({.verify_select = 1})}}},
      {"a text value keeps its warning",
       "-tMY BOARD\r\n--output=x.ovp\r\n",
       pack,
       0,
       "ovpack: warning: option file 'opts.txt' line 1: the target name in '-tMY' ends at the first blank: "
       "'MY' "
       "is stored and 'BOARD' is dropped",
       {{"line 3.ovp", kOld}, {"x.ovp", Packed({.target_name = "MY"})}}},
      // Saved with CR line ends: today only the first line applies.
      {"CR line ends",
       "-v1\r-b1\r-tCR\r--output=cr.ovp\r",
       pack,
       0,
       "",
       {{"line 3.ovp", kOld},
        {"cr.ovp", Packed({.target_name = "CR", .verify_select = 1, .buzzer_select = 1})}}},
      {"CR line ends: the error names the third line",
       "-v1\r-b1\r--output=line 3.ovp\r",
       pack,
       2,
       "ovpack: option file 'opts.txt' line 3: the file name of '--output' ends",
       {{"line 3.ovp", kOld}}},
      {"CR LF leaves no CR in a name or a text",
       "-tAB\r\n--output=crlf.ovp\r\n",
       pack,
       0,
       "",
       {{"line 3.ovp", kOld}, {"crlf.ovp", Packed({.target_name = "AB"})}}},
      {"a text line longer than 1023 bytes",
       long_text + "\r\n--output=x.ovp\r\n",
       pack,
       0,
       "ovpack: warning: option file 'opts.txt' line 1: " + cut_done + "\n",
       {{"line 3.ovp", kOld}, {"x.ovp", Packed({.target_name = "TTTTTTTTTT"})}}},
      {"the same under --strict",
       long_text + "\r\n--output=x.ovp\r\n",
       {"app.bin", "-fopts.txt", "--strict"},
       2,
       "ovpack: option file 'opts.txt' line 1: " + cut_would + "\n",
       {{"line 3.ovp", kOld}}},
      // Saved as "ANSI" (1252 in the test session): today the target name
      // stores "Caf\351", where the command line stores UTF-8.
      {"an ANSI text value",
       "-tCaf\xe9\r\n--output=x.ovp\r\n",
       pack,
       0,
       "",
       {{"line 3.ovp", kOld}, {"x.ovp", Packed({.target_name = "Caf\xc3\xa9"})}},
       Where::windows},
      {"a Unix system stores a file's bytes",
       "-tCaf\xe9\r\n--output=x.ovp\r\n",
       pack,
       0,
       "",
       {{"line 3.ovp", kOld}, {"x.ovp", Packed({.target_name = "Caf\xe9"})}},
       Where::unix_only},
      // Today the report names "\u0080uro.ovp".
      {"an ANSI name in the JSON report",
       "--output=\x80uro.ovp\r\n",
       {"app.bin", "-fopts.txt", "--json"},
       0,
       "",
       {{"line 3.ovp", kOld}, {"\xe2\x82\xacuro.ovp", Packed({})}},
       Where::windows,
       "{\"file\":\"\\u20acuro.ovp\","},
      // A Japanese system with an English user: Notepad saves in 932, and
      // today the name is read in 1252, "o\342\200\224\303\215.ovp".
      {"Shift-JIS on a Japanese system",
       "--output=\x8f\x6f\x97\xcd.ovp\r\n",
       pack,
       0,
       "",
       {{"line 3.ovp", kOld}, {"\xe5\x87\xba\xe5\x8a\x9b.ovp", Packed({})}},
       Where::windows,
       "",
       "ja_JP.UTF-8"},
  };
  // Only Wine takes the system's locale from them.
  Locales locales(dir_ + ".locales", is_windows_program());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.where == Where::windows && !is_windows_program())
      continue;  // a Unix system takes a file's bytes as they are
    if (c.where == Where::unix_only && is_windows_program())
      continue;
    if (!c.system_locale.empty() && !locales.built()) {
      std::fprintf(stderr, "note: no locales built with localedef; the row \"%s\" is skipped\n", c.name);
      continue;
    }
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", kImage);
    WriteFile("opts.txt", c.options);
    WriteFile("line 3.ovp", kOld);
    RunOptions options;
    if (!c.system_locale.empty())
      options.wrapper = locales.Wrapper(c.system_locale);
    const RunResult r = Run(c.args, options);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.err.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    std::vector<std::string> names = {"app.bin", "opts.txt"};
    for (const auto& [name, bytes] : c.after) {
      names.push_back(name);
      EXPECT_EQ(hex_dump(ReadFile(name)), hex_dump(bytes)) << name;
    }
    ExpectEntries(names);
  }
}

// The form an error shows, put in the file in place of the line, packs
// the file that was meant.
TEST_F(OptionFileRulesTest, TheSuggestedFormWorks) {
  const struct {
    std::string line;
    std::string name;
  } cases[] = {
      {"--output=line 3.ovp", "line 3.ovp"},
      {"-oline 3.ovp", "line 3.ovp"},
      {"--output=\xe2\x80\x9cmy file.ovp\xe2\x80\x9d", "my file.ovp"},
      {"-o\xc2\xabmy file.ovp\xc2\xbb", "my file.ovp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", kImage);
    WriteFile("opts.txt", "-v1\r\n" + c.line + "\r\n");
    RunResult r = Run({"app.bin", "-fopts.txt"});
    ASSERT_EQ(r.status, 2);
    const std::string lead = "quote it: ";
    const std::string straight = "quote it with straight quotes: ";
    size_t at = r.err.find(straight);
    at = at != std::string::npos ? at + straight.size() : r.err.find(lead) + lead.size();
    ASSERT_LT(at, r.err.size()) << r.err;
    // The form ends the error line.
    std::string form = r.err.substr(at, r.err.find(kSeeHelp, at) - at);
    WriteFile("opts.txt", "-v1\r\n" + form + "\r\n");
    r = Run({"app.bin", "-fopts.txt"});
    EXPECT_EQ(r.err, "") << form;
    EXPECT_EQ(r.status, 0) << form;
    EXPECT_EQ(hex_dump(ReadFile(c.name)), hex_dump(Packed({.verify_select = 1}))) << form;
    ExpectEntries({"app.bin", "opts.txt", c.name});
  }
}

// An --output path of 1,100 characters is read whole: today a file named
// after its first 1023 bytes would be written (in a folder that exists).
TEST_F(OptionFileRulesTest, LongFileNamesAreReadWhole) {
  std::string folder;
  for (int i = 0; i < 11; ++i)
    folder += (i ? "/" : "") + std::string(99, static_cast<char>('a' + i));
  std::filesystem::create_directories(Path(folder));
  const std::string output = folder + "/x.ovp";
  ASSERT_EQ(output.size(), 1105u);
  WriteFile("app.bin", kImage);
  WriteFile("opts.txt", "--output=" + output + "\r\n-b1\r\n");
  const RunResult r = Run({"app.bin", "-fopts.txt", "-q"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex_dump(ReadFile(output)), hex_dump(Packed({.buzzer_select = 1})));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(Path(folder)))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"x.ovp"});
  ExpectEntries({std::string(99, 'a'), "app.bin", "opts.txt"});
}

// A target name from an ANSI file is stored as the command line stores it,
// so --verify with the same name typed finds it.
TEST_F(OptionFileRulesTest, AnsiTextValuesVerifyAsTyped) {
  if (!is_windows_program())
    GTEST_SKIP() << "a Unix system takes a file's bytes as they are";
  WriteFile("app.bin", kImage);
  WriteFile("opts.txt", "-tCaf\xe9\r\n");
  RunResult r = Run({"app.bin", "-fopts.txt", "--output=x.ovp", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"--verify", "x.ovp", "-tCaf\xc3\xa9"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
