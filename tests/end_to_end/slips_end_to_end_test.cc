// Runs a new user is likely to type that mean something else than they
// say: each one either warns (an error under --strict, with nothing
// written and nothing on standard output) or is refused with the way to
// say it, and none passes silently.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end_support.h"

namespace {

// A data file of the three bytes "abc", as a run with the defaults and
// those bytes writes it.
const std::string kAbcData = header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc";
// Ends the output of a run that names no output file. With -o or --output the cases put the name
// and ": " before it. The sum fits little-endian 16-bit words with the odd last byte filled up
// with 0xFF: 0x6261 + 0xFF63 = 0x161C4, and its low 16 bits are 0x61C4.
const std::string kAbcLine = "program checksum 0x61c4\n";

// One command line and what it must leave behind. Both output streams are compared whole, so a
// change to the wording of a message has to be made here too.
struct SlipCase {
  const char* name;
  Files files;
  // Without --strict, which ExpectSlip adds itself for the second run.
  std::vector<std::string> args;
  std::string out;
  // Also decides how often the case runs: an empty text means one run, any other text a second one
  // with --strict.
  std::string err;
  // Of the run without --strict: 0 for a warning, 2 for a usage error, 1 for an image that is
  // refused.
  int status;
  // A file in a subfolder has its bytes compared but adds nothing to the expected listing, so its
  // folder must already come from the input files.
  Files written = {};  // files the run writes, with their bytes; under --strict none is
  // A refusal (a usage error or a failure) is the same with --strict; a
  // warning becomes an error, exit 2.
  bool refused = false;
};

// Each test builds a table of cases and hands them one by one to ExpectSlip, which starts from an
// emptied directory every time, so the cases do not depend on their order.
class SlipsTest : public OvpackTest {
 protected:
  // Runs the case once as given and, where it expects a message, again with --strict. A failed
  // ASSERT leaves this function alone: the caller's loop goes on with the next case.
  void ExpectSlip(const SlipCase& c) {
    for (const bool strict : {false, true}) {
      // With no message expected there is no warning that --strict could turn into an error.
      if (strict && c.err.empty())
        continue;
      SCOPED_TRACE(std::string(c.name) + (strict ? " (--strict)" : ""));
      // The first run may have written ovpack.bin. Left in place, it would show up in the listing
      // of the strict run, which must write nothing.
      std::filesystem::remove_all(dir_);
      ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
      std::vector<std::string> names;
      // Input names may hold a folder, which is made first. For a plain name the parent is the
      // test's own directory, which is already there, and the call does nothing.
      for (const auto& [name, bytes] : c.files) {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        WriteFile(name, bytes);
        // The listing is of the top level, so "my dir/app 1.bin" counts as "my dir". Without a '/'
        // find gives npos and the whole name is taken. Two inputs in one folder would put that
        // folder in the list twice.
        names.push_back(name.substr(0, name.find('/')));
      }
      std::vector<std::string> args = c.args;
      // Goes last so that the argument numbers in the expected messages stay right. It also lands
      // behind a bare "-f" or "--add" at the end of a case, and since a refusal must read the same
      // in both runs, the tool may not take "--strict" for the value of that option.
      if (strict)
        args.push_back("--strict");
      const RunResult r = Run(args);
      // A refusal is checked against the same text, status and files in both runs. Its list of
      // written files is empty, so the names gathered so far, the inputs alone, are what the
      // directory must hold.
      if (!strict || c.refused) {
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        for (const auto& [name, bytes] : c.written) {
          EXPECT_EQ(hex_dump(ReadFile(name)), hex_dump(bytes)) << name;
          // Files written at the top level join the inputs in the expected listing.
          if (name.find('/') == std::string::npos)
            names.push_back(name);
        }
      } else {
        // The warning run again as an error. No written file is added to the names here, so an
        // output file left by this run fails the listing below.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, as_strict_errors(c.err));
        EXPECT_EQ(r.status, 2);
      }
      ExpectEntries(names);
      // Checked for every case, not just those with a password. A case that tests a hidden
      // password must therefore have "secret" in it, and no other case may use that word in a name
      // or value that a message quotes.
      EXPECT_EQ(r.err.find("secret"), std::string::npos) << "a line shows the password";
    }
  }
};

// A text value in an option file ends at its first blank, and the words after it are lost. The
// expected headers prove that the part before the blank is what gets stored.
TEST_F(SlipsTest, ValuesThatAreDropped) {
  const std::vector<SlipCase> cases = {
      {"a text cut at a blank in an option file",
       {{"app.bin", "abc"}, {"o.txt", "-tMY BOARD\n"}},
       {"-fo.txt", "app.bin"},
       kAbcLine,
       "ovpack: warning: option file 'o.txt' line 1: the target name in '-tMY' ends at the first blank: 'MY' "
       "is "
       "stored and 'BOARD' is dropped; a value cannot hold spaces or tabs (words after '#' are a comment)\n",
       0,
       {{"ovpack.bin",
         header_bytes({.target_name = "MY", .program_size = 3, .program_checksum = 0x61c4}) + "abc"}}},
      {"a serial number text cut at a blank",
       {{"app.bin", "abc"}, {"o.txt", "  -i@LINE 3\r\n"}},
       {"-fo.txt", "app.bin"},
       kAbcLine,
       "ovpack: warning: option file 'o.txt' line 1: the serial number text in '-i@LINE' ends at the first "
       "blank: 'LINE' is stored and '3' is dropped; a value cannot hold spaces or tabs (words after '#' are "
       "a "
       "comment)\n",
       0,
       {{"ovpack.bin",
         header_bytes({.id_select = 1, .program_size = 3, .program_checksum = 0x61c4, .id = "LINE"}) +
             "abc"}}},
      {"a password cut at a blank, never shown",
       {{"app.bin", "abc"}, {"o.txt", "-pmy secret\n"}},
       {"-fo.txt", "app.bin"},
       kAbcLine,
       "ovpack: warning: option file 'o.txt' line 1: the password given with -p ends at the first blank: the "
       "words after it are dropped; a password cannot hold spaces or tabs\n",
       0,
       {{"ovpack.bin",
         header_bytes({.security_select = 1, .program_size = 3, .program_checksum = 0x61c4, .pass = "my"}) +
             "abc"}}},
  };
  for (const auto& c : cases)
    ExpectSlip(c);
}

// A name glued to a read-back option would have the run read ovpack.bin
// and report on it as if it were the file named: refused, nothing read.
TEST_F(SlipsTest, NamesGluedToReadBackOptions) {
  // The default ovpack.bin is a good data file and broken.bin is not. A run that overlooked the
  // glued name would report the good file's checksum, and one that read broken.bin would not end
  // in this usage error, so either slip shows.
  const Files files = {{"ovpack.bin", kAbcData}, {"broken.bin", "not a data file"}};
  // Both marks stand for the option as it was typed. They are filled in with replace below, not by
  // printf.
  const std::string error =
      "ovpack: option %s takes the data file as its own argument: %s broken.bin (see ovpack --help)\n";
  for (const char* option : {"-c", "--check", "--checksum", "--verify"}) {
    // A second '-' marks a long option, which takes its value after '=': "-c" gives "-cbroken.bin"
    // and "--check" gives "--check=broken.bin".
    std::string glued = std::string(option) + (option[1] == '-' ? "=" : "") + "broken.bin";
    std::string err = error;
    // Each call fills the first mark still left. The option names hold no "%s", so the second call
    // finds the second mark.
    err.replace(err.find("%s"), 2, option);
    err.replace(err.find("%s"), 2, option);
    ExpectSlip({"a name glued to a read-back option", files, {glued}, kShortUsage, err, 2, {}, true});
  }
}

// A line of an option file that starts with no '-' is a comment. It draws a warning where it reads
// like an option, and the cases at the end of the table hold down the other side: ordinary remarks
// must stay silent.
TEST_F(SlipsTest, OptionLinesThatAreComments) {
  // The same bytes as a run with no option file, which is how a case shows that its comment line
  // set nothing.
  const std::string defaults = kAbcData;
  // U+2013 in UTF-8, written as bytes so that the text does not hang on the encoding of the
  // source.
  const std::string en_dash = "\xe2\x80\x93";
  // U+2212 in UTF-8, the mathematical minus sign. The message calls it a dash as well.
  const std::string minus = "\xe2\x88\x92";
  const std::vector<SlipCase> cases = {
      {"the dash forgotten before a text",
       {{"app.bin", "abc"}, {"o.txt", "t58213\n"}},
       {"-fo.txt", "app.bin"},
       kAbcLine,
       "ovpack: warning: option file 'o.txt' line 1: 't58213' looks like an option without its '-': the line "
       "is "
       "a comment and sets nothing; write '-t58213'\n",
       0,
       {{"ovpack.bin", defaults}}},
      {"the dash forgotten before a number, with a comment after it",
       {{"app.bin", "abc"}, {"o.txt", "# line 3\n  a0x8000   top of flash\n"}},
       {"-fo.txt", "app.bin"},
       kAbcLine,
       "ovpack: warning: option file 'o.txt' line 2: 'a0x8000' looks like an option without its '-': the "
       "line "
       "is a comment and sets nothing; write '-a0x8000'\n",
       0,
       {{"ovpack.bin", defaults}}},
      {"an en dash from a word processor",
       {{"app.bin", "abc"}, {"o.txt", "-v1\n" + en_dash + "t58213\n"}},
       {"-fo.txt", "app.bin"},
       kAbcLine,
       "ovpack: warning: option file 'o.txt' line 2: '" + en_dash +
           "t58213' looks like an option without its '-': it starts with the dash U+2013, not '-', so the "
           "line is "
           "a comment and sets nothing; write '-t58213'\n",
       0,
       {{"ovpack.bin",
         header_bytes({.verify_select = 1, .program_size = 3, .program_checksum = 0x61c4}) + "abc"}}},
      {"a minus sign before a long option",
       {{"app.bin", "abc"}, {"o.txt", minus + "output=x.ovp\n"}},
       {"-fo.txt", "app.bin"},
       kAbcLine,
       "ovpack: warning: option file 'o.txt' line 1: '" + minus +
           "output=x.ovp' looks like an option without its '-': it starts with the dash U+2212, not '-', so "
           "the "
           "line is a comment and sets nothing; write '--output=x.ovp'\n",
       0,
       {{"ovpack.bin", defaults}}},
      {"a password without its dash is not shown",
       {{"app.bin", "abc"}, {"o.txt", "psecret7\n"}},
       {"-fo.txt", "app.bin"},
       kAbcLine,
       "ovpack: warning: option file 'o.txt' line 1: the line looks like an option without its '-': the line "
       "is "
       "a comment and sets nothing (its value is not shown); write -p and the password\n",
       0,
       {{"ovpack.bin", defaults}}},
      {"options written as Windows switches, on every system",
       {{"app.bin", "abc"}, {"o.txt", "-v1\n/t58213\n  /psecret7\n/output=x.ovp   # the line 3 file\n"}},
       {"-fo.txt", "app.bin"},
       kAbcLine,
       "ovpack: warning: option file 'o.txt' line 2: '/t58213' looks like an option without its '-': it "
       "starts with '/', not '-', so the line is a comment and sets nothing; write '-t58213'\n"
       "ovpack: warning: option file 'o.txt' line 3: the line looks like an option without its '-': it "
       "starts "
       "with '/', not '-', so the line is a comment and sets nothing (its value is not shown); write -p and "
       "the password\n"
       "ovpack: warning: option file 'o.txt' line 4: '/output=x.ovp' looks like an option without its '-': "
       "it "
       "starts with '/', not '-', so the line is a comment and sets nothing; write '--output=x.ovp'\n",
       0,
       {{"ovpack.bin",
         header_bytes({.verify_select = 1, .program_size = 3, .program_checksum = 0x61c4}) + "abc"}}},
      {"comments that start with a slash stay silent",
       {{"app.bin", "abc"},
        {"o.txt", "// line 3\n/ see the manual\n/etc/ovpack.conf\n/t58213 is the board\n"}},
       {"-fo.txt", "app.bin"},
       kAbcLine,
       "",
       0,
       {{"ovpack.bin", defaults}}},
      {"ordinary comments and trailing words after numbers stay silent",
       {{"app.bin", "abc"},
        {"o.txt", "settings for the line 3 fixture\ntarget board\n# t58213\n" + en_dash +
                      " see the manual\n-a0x8000   top of flash\n-t58213 # the board\n"}},
       {"-fo.txt", "app.bin"},
       kAbcLine,
       "",
       0,
       {{"ovpack.bin", header_bytes({.target_name = "58213",
                                     .program_address = 0x8000,
                                     .program_size = 3,
                                     .program_checksum = 0x61c4}) +
                           "abc"}}},
  };
  for (const auto& c : cases)
    ExpectSlip(c);
}

// These options take their value in the same argument. The refusal spells out the joined form with
// the user's own value, so that it can be copied.
TEST_F(SlipsTest, ValuesGivenAsTheirOwnArgumentAreRefusedWithTheSpelling) {
  // line3.txt exists and holds a valid option, so the refusal of "-f line3.txt" cannot come from a
  // file that is not there.
  const Files app = {{"app.bin", "abc"}, {"line3.txt", "-v1\n"}};
  // Builds a usage error: the short usage on standard output, exit status 2, no file written, and
  // the same result under --strict. The line is given without the program's name and the pointer
  // to --help, which are added here.
  auto refused = [](const char* name, const Files& files, std::vector<std::string> args, std::string line) {
    return SlipCase{
        name, files, std::move(args), kShortUsage, "ovpack: " + line + " (see ovpack --help)\n", 2, {}, true};
  };
  // With nothing to quote after the option, the advice says FILE instead. A slip inside an option
  // file is reported with that file's name and line. The lower-case S-records are written out in
  // full rather than through the helper, because they are an image failure: status 1, and no usage
  // text.
  const std::vector<SlipCase> cases = {
      refused("-f and its file as two arguments", app, {"-f", "line3.txt", "app.bin"},
              "option -f needs its file name in the same argument: -fline3.txt"),
      refused("-f at the end", app, {"app.bin", "-f"},
              "option -f needs its file name in the same argument: -fFILE"),
      refused("-o and its file as two arguments", app, {"app.bin", "-o", "out.ovp"},
              "option -o needs its file name in the same argument: -oout.ovp"),
      refused("--format and its value as two arguments", app, {"--format", "elf", "app.bin"},
              "option '--format' needs its value after '=': --format=elf"),
      refused("--max-fill and its value as two arguments", app, {"app.bin", "--max-fill", "0x100"},
              "option '--max-fill' needs its value after '=': --max-fill=0x100"),
      refused("--add alone", app, {"app.bin", "--add"},
              "option '--add' needs its value after '=': --add=FILE"),
      refused("--format given with a space in an option file",
              {{"app.bin", "abc"}, {"o.txt", "-v1\n--format elf\n"}}, {"-fo.txt", "app.bin"},
              "option file 'o.txt' line 2: option '--format' needs its value after '=': --format=elf"),
      refused("-o given with a space in an option file", {{"app.bin", "abc"}, {"o.txt", "-o out.ovp\n"}},
              {"-fo.txt", "app.bin"},
              "option file 'o.txt' line 1: option -o needs its file name in the same argument: -oout.ovp"),
      refused(
          "an unclosed quote", {{"app.bin", "abc"}, {"o.txt", "--output=\"my dir/x.ovp\n"}},
          {"-fo.txt", "app.bin"},
          "option file 'o.txt' line 1: the quote that starts the value of '--output' is not closed on its "
          "line; end the name with '\"' (write \\\" for a quote in it)"),
      {"S-record marks in lower case",
       {{"app.s19", "s1060000616263f3\ns9030000fc\n"}},
       {"app.s19"},
       "",
       "ovpack: image 'app.s19' has its S-record marks in lower case ('s' on its first line): S-records "
       "start "
       "with an upper-case 'S'; change the marks to 'S', or give --format=raw to pack the text as raw "
       "bytes\n",
       1,
       {},
       true},
  };
  for (const auto& c : cases)
    ExpectSlip(c);
}

// Spellings that are accepted, with what they must not change: the data file has the same bytes as
// that of a plain run.
TEST_F(SlipsTest, NewSpellings) {
  const Files app = {{"app.bin", "abc"}};
  // -q takes away the checksum line of a packing run and nothing else: warnings still come, and
  // the report asked for with -c is still printed. In "-qq" the second 'q' is read as a value and
  // ignored, and the run is quiet all the same. In the option file the quotes let a name hold
  // blanks, the address follows the closing quote as "@0x0", and a '#' after the quote starts a
  // comment as usual.
  const std::vector<SlipCase> cases = {
      {"-o names the data file, and the line names it",
       app,
       {"app.bin", "-oout.ovp"},
       "out.ovp: " + kAbcLine,
       "",
       0,
       {{"out.ovp", kAbcData}}},
      {"-q leaves out the checksum line", app, {"-q", "app.bin"}, "", "", 0, {{"ovpack.bin", kAbcData}}},
      {"-q keeps the warnings",
       {{"app.bin", "abc"}, {"b.bin", "abc"}},
       {"-q", "b.bin", "app.bin"},
       "",
       "ovpack: warning: argument 2: 'b.bin' is not used: the last name, 'app.bin', is the image; give one "
       "name\n",
       0,
       {{"ovpack.bin", kAbcData}}},
      {"-q with a value",
       app,
       {"-qq", "app.bin"},
       "",
       "ovpack: warning: argument 1: -q takes no value, 'q' is ignored\n",
       0,
       {{"ovpack.bin", kAbcData}}},
      {"-q does not quiet the checksum report, and says so",
       {{"ovpack.bin", kAbcData}},
       {"-q", "-c"},
       kAbcLine,
       "ovpack: warning: argument 1: '-q' is not used by -c; it is ignored\n",
       0},
      {"quoted file names in an option file",
       {{"my dir/app 1.bin", "abc"},
        {"o.txt", "--output=\"my dir/x 1.ovp\"  # the quoted name\n--add=\"my dir/app 1.bin\"@0x0\n"}},
       {"-fo.txt"},
       "my dir/x 1.ovp: " + kAbcLine,
       "",
       0,
       {{"my dir/x 1.ovp", kAbcData}}},
  };
  for (const auto& c : cases)
    ExpectSlip(c);
}

// Calls Run directly, because the help text is checked in parts and the wildcard failures need no
// second run.
TEST_F(SlipsTest, WindowsSpellings) {
  if (!is_windows_program())
    GTEST_SKIP() << "'/?' and wildcards that match nothing are answered by the shell elsewhere";
  RunResult r = Run({"/?"});
  // rfind with position 0 can match at the start alone, so this asks that the output begins with
  // the version.
  EXPECT_EQ(r.out.rfind("ovpack version ", 0), 0u) << r.out;
  // Tells the full help from the short usage that comes with an error.
  EXPECT_NE(r.out.find("Options the usage above leaves out"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);

  // Gives "b?n/app.elf" a last part that exists, so that the wildcard in its folder is what fails,
  // and shows that "nomatch*.elf" is not satisfied by the ending alone.
  WriteFile("app.elf", "x");
  const std::string last_part = " (a wildcard works in the last part of a path only)";
  // Each row is the arguments and what the message adds after the name. The pattern must be the
  // last argument, since the message is built from args.back(). The vector's type is spelled out
  // because it cannot be deduced from nested braces.
  for (const auto& [args, tail] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{{{"nomatch*.elf"}, ""},
                                                                     {{"-c", "a?.bin"}, ""},
                                                                     {{"--verify", "*.ovp"}, ""},
                                                                     {{"b?n/app.elf"}, last_part}}) {
    SCOPED_TRACE(args.back());
    r = Run(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ovpack: no file matches '" + args.back() + "'" + tail + "\n");
    EXPECT_EQ(r.status, 1);
    // No ovpack.bin may appear: a pattern that matches nothing must not fall back to some other
    // input.
    ExpectEntries({"app.elf"});
  }
}

// Windows programs take switches written with '/', in any case, and so do
// its users type them: "/v1" read as a name would drop the setting, so it
// is refused with the option written as meant. A '/' also starts a path
// there, and one that is there is used.
TEST_F(SlipsTest, OptionsWrittenAsWindowsSwitches) {
  if (!is_windows_program())
    GTEST_SKIP() << "'/' starts no switch outside Windows: '/v1' is a path like any other there";
  // A folder whose path starts like "-t" and a text; Wine finds "/tmp/..."
  // on the drive that holds the working directory, and "/tmp" is there.
  std::string folder = "/tmp/ovpack-slash-XXXXXX";
  // mkdtemp writes the real name over the X's in place, so the string must be one that can be
  // changed and is read only after this call.
  ASSERT_NE(mkdtemp(folder.data()), nullptr) << std::strerror(errno);
  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before any run reads it.
  std::ofstream(folder + "/app.bin", std::ios::binary) << "abc";
  const Files app = {{"app.bin", "abc"}};
  // Just the first switch is reported, even where several follow, and its advice is in lower case:
  // '/V1' gives -v1 and '/HELP' gives --help. What exists wins over what it looks like: "/tmp"
  // could be read as -t with the text "mp", but it is there, so it is a name. A second '/' also
  // makes it a path, whether the file exists or not. "/v" with no value is no switch either, while
  // "/c" and "/q" are, since those letters need none.
  const std::vector<SlipCase> cases = {
      {"letters with their values",
       app,
       {"/v1", "/d2", "/t58213", "app.bin"},
       kShortUsage,
       "ovpack: argument 1: '/v1' is an option written as a Windows switch; write options with '-': -v1 (see "
       "ovpack --help)\n",
       2,
       {},
       true},
      {"a letter in upper case",
       app,
       {"app.bin", "/V1"},
       kShortUsage,
       "ovpack: argument 2: '/V1' is an option written as a Windows switch; write options with '-': -v1 (see "
       "ovpack --help)\n",
       2,
       {},
       true},
      {"letters that take no value, and a number",
       app,
       {"/c", "/q", "/a0x8000", "app.bin"},
       kShortUsage,
       "ovpack: argument 1: '/c' is an option written as a Windows switch; write options with '-': -c (see "
       "ovpack --help)\n",
       2,
       {},
       true},
      {"long option names, in any case",
       app,
       {"/HELP", "/verify", "app.bin"},
       kShortUsage,
       "ovpack: argument 1: '/HELP' is an option written as a Windows switch; write options with '-': "
       "--help (see ovpack --help)\n",
       2,
       {},
       true},
      {"a long option with its value",
       app,
       {"/output=x.ovp", "app.bin"},
       kShortUsage,
       "ovpack: argument 1: '/output=x.ovp' is an option written as a Windows switch; write options with "
       "'-': --output=x.ovp (see ovpack --help)\n",
       2,
       {},
       true},
      {"a password is not shown",
       app,
       {"/psecret7", "app.bin"},
       kShortUsage,
       "ovpack: argument 1 is an option written as a Windows switch (its value is not shown); write options "
       "with '-': -p and the password (see ovpack --help)\n",
       2,
       {},
       true},
      {"a path that is there is the image, as always",
       {},
       {folder + "/app.bin"},
       kAbcLine,
       "",
       0,
       {{"ovpack.bin", kAbcData}}},
      {"a path with a second '/' is no switch, there or not",
       app,
       {folder + "/missing.bin", "app.bin"},
       kAbcLine,
       "ovpack: warning: argument 1: '" + folder + "/missing.bin' is not used: the last name, 'app.bin', " +
           "is the image; give one name\n",
       0,
       {{"ovpack.bin", kAbcData}}},
      {"a name of a switch's form that is there is a name",
       app,
       {"/tmp", "app.bin"},
       kAbcLine,
       "ovpack: warning: argument 1: '/tmp' is not used: the last name, 'app.bin', is the image; give one "
       "name\n",
       0,
       {{"ovpack.bin", kAbcData}}},
      {"a name that is not used, and no switch",
       {{"app.bin", "abc"}, {"b.bin", "abc"}},
       {"b.bin", "/v", "app.bin"},
       kAbcLine,
       "ovpack: warning: argument 1: 'b.bin' is not used: the last name, 'app.bin', is the image; give one "
       "name\n"
       "ovpack: warning: argument 2: '/v' is not used: the last name, 'app.bin', is the image; give one "
       "name\n",
       0,
       {{"ovpack.bin", kAbcData}}},
  };
  for (const auto& c : cases)
    ExpectSlip(c);
  // This folder lies outside the test's directory, so the clearing in ExpectSlip does not reach
  // it. A case that fails returns from ExpectSlip and not from here, so the loop still comes to
  // this line.
  std::filesystem::remove_all(folder);
}

// The other half of the rule above: here the same argument is a plain name.
TEST_F(SlipsTest, SlashesElsewhereStartPaths) {
  if (is_windows_program())
    GTEST_SKIP() << "on Windows '/v1' reads as a switch (OptionsWrittenAsWindowsSwitches)";
  // As the last name, app.bin is the image and '/v1' is reported as unused. The expected file has
  // the default header, so a run that took '/v1' for -v1 and set verify_select would fail.
  ExpectSlip({"a name that starts like a switch",
              {{"app.bin", "abc"}},
              {"/v1", "app.bin"},
              kAbcLine,
              "ovpack: warning: argument 1: '/v1' is not used: the last name, 'app.bin', is the image; give "
              "one name\n",
              0,
              {{"ovpack.bin", kAbcData}}});
}

}  // namespace
