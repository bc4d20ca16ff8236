// End-to-end tests of the warnings about likely slips and of --strict: each
// run is made as it is and again with --strict, which must turn the same
// lines into errors, print nothing on standard output and write nothing.
// Also the option files that Windows tools write.

#include "end_to_end_support.h"
#include "image_records.h"

namespace {

using namespace std::string_literals;

// A separate class gives these tests a suite name of their own, which gtest needs where several
// files define fixtures in one program.
class WarningsTest : public OvpackTest {};

// Without an image there are no words to add, so the checksum line shows 0x0000; an empty image
// gives the same.
const std::string kNone = "program checksum 0x0000\n";
// For "abc" the words are 0x6261 and 0xff63, the last one filled up with 0xff. They add up to
// 0x161c4, of which 16 bits are kept.
const std::string kAbcOut = "program checksum 0x61c4\n";
// The common end of the messages about numbers, without a newline because further text may follow
// it.
const std::string kNumberForms = "write the number in decimal, in hexadecimal after 0x or in octal after 0";
// 100 bytes of 'a': read as a header, signature "aaaa", size 0x6161.
const std::string kRawImage(100, 'a');

// Completes a header for the image "abc": the caller sets the fields a case is about, and the size
// and checksum are overwritten here. The argument is a copy, so the caller's header stays as it
// was. The image bytes are not included; the cases append "abc" themselves.
Header Abc(Header h = {}) {
  h.program_size = 3;
  h.program_checksum = 0x61c4;
  return h;
}

// One row describes a plain run and a strict one. An empty err means that both must behave alike,
// and strict_status is then not looked at.
struct WarningCase {
  const char* name;
  Files files;
  std::vector<std::string> args;
  std::string out;    // without --strict
  int status;         // without --strict
  // An empty text means that the run is not expected to leave an ovpack.bin: the name is then not
  // added to the expected directory entries, so such a file would fail the case.
  std::string data;   // ovpack.bin afterwards, without --strict
  std::string err;    // the warnings, without --strict; empty: none
  // In the table this is 2 where the slip is in the options or names, and 1 where the files
  // themselves are at fault: an image past the top, an empty one, or one read as a data file.
  int strict_status;  // with --strict, when there are warnings
  // Under --strict, standard error before the errors: standard output holds
  // only a report, so the unknown-option lines of option files go here.
  std::string strict_err_head = "";
};

TEST_F(WarningsTest, LikelySlipsAndStrict) {
  const Files app = {{"app.bin", "abc"}};
  const std::string good = header_bytes(Abc()) + "abc";
  // 33 bytes is one more than the serial number field holds, the shortest text that gets cut.
  const std::string serial(33, 'S');
  // 257 bytes at 0xffffff00 need 0x100000000 for the last one; 256 end at
  // the top, 0xffffffff.
  const std::string past_top = pattern_bytes(257, 3);
  // The image one byte shorter is the counterpart that must pass without a warning, which fixes
  // the limit from both sides.
  const std::string to_top = past_top.substr(0, 256);
  // Numbers behind some rows: -b300 keeps its low 8 bits, 300 - 256 = 44. -a-1 is 0xffffffff, so
  // three bytes there end at 0x100000001. -a-3 wraps to 0xfffffffd and is no slip. "123456789" and
  // a two-byte character make 11 bytes, so the cut at 10 leaves the lone byte 0xc3, shown as \303.
  // Rows that name no image expect kNoImageWarning after their own warning, because leaving out
  // the image is itself a slip.
  const std::vector<WarningCase> cases = {
      {"a raw image past the top of the address space",
       {{"top.bin", past_top}},
       {"-a0xFFFFFF00", "top.bin"},
       checksum_line(program_checksum_of(past_top)),
       0,
       data_file_of(past_top, 0xffffff00),
       "ovpack: warning: image 'top.bin' of 257 bytes at 0xffffff00 reaches past 4 GiB: its last byte would "
       "be at 0x100000000, above 0xffffffff; it is packed as given, but no image format with addresses can "
       "hold it (give a lower -a, or only the first 256 bytes of the image)\n",
       1},
      {"a raw image past the top, its -a in an option file",
       {{"o.txt", "-a-1\n"}, {"app.bin", "abc"}},
       {"-fo.txt", "app.bin"},
       kAbcOut,
       0,
       header_bytes(Abc({.program_address = 0xffffffff})) + "abc",
       "ovpack: warning: image 'app.bin' of 3 bytes at 0xffffffff reaches past 4 GiB: its last byte would "
       "be at 0x100000001, above 0xffffffff; it is packed as given, but no image format with addresses can "
       "hold it (give a lower -a, or only the first byte of the image)\n",
       1},
      {"-f in an option file",
       {{"o.txt", "-v1\n-fmore.txt\n  -f more.txt # the rest\n-f\n-tB\n"}, {"app.bin", "abc"}},
       {"-fo.txt", "app.bin"},
       kAbcOut,
       0,
       header_bytes(Abc({.target_name = "B", .verify_select = 1})) + "abc",
       "ovpack: warning: option file 'o.txt' line 2: '-fmore.txt' is ignored: option files do not nest; give "
       "the file with an -f of its own on the command line\n"
       "ovpack: warning: option file 'o.txt' line 3: '-f' is ignored: option files do not nest; give the "
       "file with an -f of its own on the command line\n"
       "ovpack: warning: option file 'o.txt' line 4: '-f' is ignored: option files do not nest; give the "
       "file with an -f of its own on the command line\n",
       2},
      {"a value as the next argument",
       app,
       {"-a", "0x8000", "app.bin"},
       kAbcOut,
       0,
       header_bytes(Abc()) + "abc",
       "ovpack: warning: argument 2: '0x8000' is not the value of '-a' before it: '-a' has an empty value; "
       "write "
       "the value in the same argument, as in '-a0x8000'\n",
       2},
      {"target name and password as next arguments",
       app,
       {"-t", "MYBOARD", "-p", "secret", "app.bin"},
       kAbcOut,
       0,
       header_bytes(Abc({.security_select = 1})) + "abc",
       "ovpack: warning: argument 2: 'MYBOARD' is not the value of '-t' before it: '-t' has an empty value; "
       "write the value in the same argument, as in '-tMYBOARD'\n"
       "ovpack: warning: argument 4: this argument is not the value of '-p' before it: '-p' has an empty "
       "value; write the password in the same argument, right after -p\n",
       2},
      {"two image names",
       {{"a.bin", "ab"}, {"app.bin", "abc"}},
       {"a.bin", "app.bin"},
       kAbcOut,
       0,
       good,
       "ovpack: warning: argument 1: 'a.bin' is not used: the last name, 'app.bin', is the image; give one "
       "name\n",
       2},
      {"the winning name follows -p and is not shown",
       {{"a.bin", "ab"}, {"secret", "abc"}},
       {"a.bin", "-p", "secret"},
       kAbcOut,
       0,
       header_bytes(Abc({.security_select = 1})) + "abc",
       "ovpack: warning: argument 1: 'a.bin' is not used: the last name, argument 3, is the image; give one "
       "name\n"
       "ovpack: warning: argument 3: this argument is not the value of '-p' before it: '-p' has an empty "
       "value; write the password in the same argument, right after -p\n",
       2},
      {"hexadecimal with an h",
       app,
       {"-a8000h", "app.bin"},
       kAbcOut,
       0,
       header_bytes(Abc({.program_address = 0x1f40})) + "abc",
       "ovpack: warning: argument 1: '-a8000h' stores 0x00001f40: 'h' after the digits is ignored; " +
           kNumberForms + "\n",
       2},
      {"a digit separator",
       {},
       {"-a0x1_0000"},
       kNone,
       0,
       header_bytes({.program_address = 1}),
       "ovpack: warning: argument 1: '-a0x1_0000' stores 0x00000001: '_0000' after the digits is ignored; " +
           kNumberForms + "\n" + kNoImageWarning,
       2},
      {"a number without digits",
       {},
       {"-s0xg"},
       kNone,
       0,
       header_bytes({.id_select = 1}),
       "ovpack: warning: argument 1: '-s0xg' has no digits and stores 0x00000000; " + kNumberForms + "\n" +
           kNoImageWarning,
       2},
      {"a number beyond 32 bits",
       {},
       {"-a0x100000000"},
       kNone,
       0,
       header_bytes({.program_address = 0xffffffff}),
       "ovpack: warning: argument 1: '-a0x100000000' is beyond 32 bits and stores 0xffffffff; the largest "
       "value is 0xffffffff\n" +
           kNoImageWarning,
       2},
      {"a select without digits",
       {},
       {"-vyes"},
       kNone,
       0,
       kDefaultHeader,
       "ovpack: warning: argument 1: '-vyes' has no digits and stores 0; -v takes 0 or 1\n" + kNoImageWarning,
       2},
      {"a select outside its meaning",
       {},
       {"-d5"},
       kNone,
       0,
       header_bytes({.tvsrc_select = 5}),
       "ovpack: warning: argument 1: '-d5' stores 5, which -d does not define; -d takes 0, 1 or 2\n" +
           kNoImageWarning,
       2},
      {"a small number outside 0 to 255",
       {},
       {"-b300"},
       kNone,
       0,
       header_bytes({.buzzer_select = 44}),
       "ovpack: warning: argument 1: '-b300' is outside 0 to 255 and stores its low 8 bits, 44; -b takes 0 "
       "or "
       "1\n" +
           kNoImageWarning,
       2},
      {"a target name longer than its field",
       {},
       {"-tTOOLONGNAME123"},
       kNone,
       0,
       header_bytes({.target_name = "TOOLONGNAM"}),
       "ovpack: warning: argument 1: the target name in '-tTOOLONGNAME123' is 14 bytes, longer than its "
       "field of 10 bytes; 'TOOLONGNAM' is stored\n" +
           kNoImageWarning,
       2},
      {"a password longer than its field is not shown",
       {},
       {"-psecretsecret99"},
       kNone,
       0,
       header_bytes({.security_select = 1, .pass = "secretsecret"}),
       "ovpack: warning: argument 1: the password given with -p is 14 bytes, longer than its field of "
       "12 bytes; "
       "only its first 12 are stored\n" +
           kNoImageWarning,
       2},
      {"a serial number text longer than its field",
       {},
       {"-i@" + serial},
       kNone,
       0,
       header_bytes({.id_select = 1, .id = serial.substr(0, 32)}),
       "ovpack: warning: argument 1: the serial number text in '-i@" + serial.substr(0, 29) +
           "'... is 33 bytes, longer than its field of 32 bytes; '" + serial.substr(0, 32) + "' is stored\n" +
           kNoImageWarning,
       2},
      // In an option file, whose bytes reach the tool as they are on every
      // system (a Windows command line comes in its code page).
      {"a target name cut inside a character",
       {{"o.txt", "-t123456789\xc3\xa9\n"}},
       {"-fo.txt"},
       kNone,
       0,
       header_bytes({.target_name = "123456789\xc3"}),
       "ovpack: warning: option file 'o.txt' line 1: the target name in '-t123456789\xc3\xa9' is 11 bytes, "
       "longer than its field of 10 bytes; '123456789\\303' is stored; the cut splits the character "
       "'\xc3\xa9'\n" +
           kNoImageWarning,
       2},
      {"the checksum of an image",
       {{"raw.bin", kRawImage}},
       {"-c", "raw.bin"},
       "program checksum 0x6161\n",
       0,
       "",
       "ovpack: warning: 'raw.bin' is not a data file (signature 'aaaa', size 24929; a data file has 'OV52' "
       "and 84)\n",
       1},
      {"the checksum of one of two names",
       {{"ovpack.bin", good}, {"raw.bin", kRawImage}},
       {"-c", "raw.bin", "ovpack.bin"},
       kAbcOut,
       0,
       good,
       "ovpack: warning: argument 2: 'raw.bin' is not used: the last name, 'ovpack.bin', is the data file "
       "read; give one name\n",
       2},
      {"an empty argument",
       {{"line3.txt", "-t58213\n"}},
       {"", "-fline3.txt"},
       kNone,
       0,
       header_bytes({.target_name = "58213"}),
       "ovpack: warning: argument 1: an empty argument is skipped; an unset variable in a script gives "
       "one\n" +
           kNoImageWarning,
       2},
      {"a value after a space in an option file",
       {{"o.txt", "-a 0x8000\n"}, {"app.bin", "abc"}},
       {"-fo.txt", "app.bin"},
       kAbcOut,
       0,
       good,
       "ovpack: warning: option file 'o.txt' line 1: '-a' has an empty value and the rest of the line is "
       "ignored; write the value right after the letter, as in '-a0x8000'\n",
       2},
      {"a password after a space in an option file",
       {{"o.txt", "# line 3\r\n-p  secret\r\n"}},
       {"-fo.txt"},
       kNone,
       0,
       header_bytes({.security_select = 1}),
       "ovpack: warning: option file 'o.txt' line 2: '-p' has an empty value and the rest of the line is "
       "ignored; write the password right after the letter, with no space\n" +
           kNoImageWarning,
       2},
      {"an unknown option in an option file",
       {{"o.txt", "-v1\n-tX\n-w\n"}},
       {"-fo.txt"},
       unknown_option("-w") + kNone,
       0,
       header_bytes({.target_name = "X", .verify_select = 1}),
       "ovpack: warning: option file 'o.txt' line 3: unknown option '-w' is skipped\n" + kNoImageWarning,
       2,
       unknown_option("-w")},
      {"no image", {}, {"-v1"}, kNone, 0, header_bytes({.verify_select = 1}), kNoImageWarning, 2},
      {"an empty image",
       {{"empty.bin", ""}},
       {"empty.bin"},
       kNone,
       0,
       kDefaultHeader,
       "ovpack: warning: image 'empty.bin' is empty\n",
       1},
      // None of these is a slip.
      {"a target name as long as its field",
       app,
       {"-t1234567890", "app.bin"},
       kAbcOut,
       0,
       header_bytes(Abc({.target_name = "1234567890"})) + "abc",
       "",
       0},
      {"-p alone",
       app,
       {"app.bin", "-p"},
       kAbcOut,
       0,
       header_bytes(Abc({.security_select = 1})) + "abc",
       "",
       0},
      {"an image name after its options",
       app,
       {"-v1", "-t58213", "app.bin"},
       kAbcOut,
       0,
       header_bytes(Abc({.target_name = "58213", .verify_select = 1})) + "abc",
       "",
       0},
      {"a negative number",
       app,
       {"-a-3", "app.bin"},
       kAbcOut,
       0,
       header_bytes(Abc({.program_address = 0xfffffffd})) + "abc",
       "",
       0},
      {"a raw image that ends at the top of the address space",
       {{"top.bin", to_top}},
       {"-a0xFFFFFF00", "top.bin"},
       checksum_line(program_checksum_of(to_top)),
       0,
       data_file_of(to_top, 0xffffff00),
       "",
       0},
      {"words after a number or after a text's '#' are a comment",
       {{"o.txt", "-a0x8000   top of flash\n-v0 off\n-t58213 # the line 3 board\n-pqrs // kept\n"},
        {"app.bin", "abc"}},
       {"-fo.txt", "app.bin"},
       kAbcOut,
       0,
       header_bytes(
           Abc({.target_name = "58213", .security_select = 1, .program_address = 0x8000, .pass = "qrs"})) +
           "abc",
       "",
       0},
      {"the checksum of a data file", {{"ovpack.bin", good}}, {"-c"}, kAbcOut, 0, good, "", 0},
      {"the version with a name", {}, {"app.bin", "", "--version"}, "", 0, "", "", 0},
  };
  for (const auto& c : cases) {
    for (const bool strict : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (strict ? " (--strict)" : ""));
      // A fresh directory for both passes: otherwise the ovpack.bin written by the plain run would
      // still be there when the strict run is checked for having written nothing.
      std::filesystem::remove_all(dir_);
      ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
      // Collects the names expected in the directory at the end: the input files first, and
      // ovpack.bin once a plain run should have written it.
      std::vector<std::string> names;
      for (const auto& [name, bytes] : c.files) {
        WriteFile(name, bytes);
        names.push_back(name);
      }
      std::vector<std::string> args = c.args;
      // Appended last, so the argument numbers in the warnings are the same in both runs.
      if (strict)
        args.push_back("--strict");
      const RunResult r = Run(args);
      // Rows without a warning come here in both passes: they must pack the same file and return
      // the same status with --strict as without it.
      if (!strict || c.err.empty()) {
        // The version text changes between releases, so just its start is compared. That row
        // creates no app.bin and passes an empty argument, and still expects status 0 and no
        // warning: --version answers before either matters.
        if (c.args.back() != "--version") {
          EXPECT_EQ(r.out, c.out);
        } else {
          EXPECT_EQ(r.out.rfind("ovpack version ", 0), 0u) << r.out;
        }
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        // Compared as hex dumps, so that a wrong header byte can be found in the failure message.
        if (!c.data.empty()) {
          EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(c.data));
          // In the checksum rows ovpack.bin is already among the input files; adding it again
          // would list one directory entry twice.
          if (std::find(names.begin(), names.end(), "ovpack.bin") == names.end())
            names.push_back("ovpack.bin");
        }
      } else {
        EXPECT_EQ(r.out, "");
        // The strict errors are derived from the same warnings, with the unknown-option line of an
        // option file ahead of them, since standard output has to stay empty.
        EXPECT_EQ(r.err, c.strict_err_head + as_strict_errors(c.err));
        EXPECT_EQ(r.status, c.strict_status);
      }
      // In a strict run with warnings the list holds just the input files, so an ovpack.bin
      // created in spite of the errors is caught here.
      ExpectEntries(names);
      // Checked after both passes and for all rows: the passwords in the warning rows contain
      // "secret", also where the password was given as a separate argument and is taken for the
      // image name. Messages have to call it "this argument" or "argument 3" instead of quoting
      // it.
      EXPECT_EQ(r.err.find("secret"), std::string::npos) << "a warning shows the password";
    }
  }
}

// Where --crop, --exclude or --pad-to place a raw image at its -a, one that
// runs past 0xffffffff was always refused, before the warning above.
TEST_F(WarningsTest, RawImagePlacedPastTheTopIsRefused) {
  WriteFile("top.bin", pattern_bytes(257, 3));
  // The second run excludes a range at address 0, far below the image, and is refused like the
  // others: what counts is that the image gets placed at its address, not whether the range
  // touches it.
  const std::vector<std::vector<std::string>> runs = {
      {"-a0xFFFFFF00", "top.bin", "--crop=0xFFFFFF00,0x100000000"},
      {"-a0xFFFFFF00", "top.bin", "--exclude=0,16"},
      {"-a0xFFFFFF00", "top.bin", "--pad-to=0x100000000"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args.back());
    const RunResult r = Run(args);
    // An error from the start and not a warning turned into one: the runs have no --strict, the
    // advice about a lower -a is missing, and nothing is packed.
    EXPECT_EQ(r.err, "ovpack: image 'top.bin' of 257 bytes at 0xffffff00 reaches past 4 GiB\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    // The directory is not cleared between the runs, so a file written by one of them would also
    // fail the ones after it.
    ExpectEntries({"top.bin"});
  }
}

// --strict applies to the whole command line, including slips read before it, so the tool has to
// gather the warnings and decide once the options and option files have been read.
TEST_F(WarningsTest, StrictCountsWhereverItStands) {
  // Strict messages say "would be stored", because nothing is stored. In the first three cases the
  // slip is argument 2, with --strict or the option file before it or the image name.
  const std::string error =
      "ovpack: argument 2: '-a8000h' would be stored as 0x00001f40: 'h' after the digits would be ignored; " +
      kNumberForms + "\n";
  // The same slip as argument 1. In spite of the variable's name the slip is on the command line
  // here; what comes from the option file is the --strict that follows it.
  const std::string in_file =
      "ovpack: argument 1: '-a8000h' would be stored as 0x00001f40: 'h' after the digits would be ignored; " +
      kNumberForms + "\n";
  struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"first", {"--strict", "-a8000h", "app.bin"}, error},
      {"last", {"app.bin", "-a8000h", "--strict"}, error},
      {"in an option file", {"-fstrict.txt", "-a8000h", "app.bin"}, error},
      {"in an option file after the slip", {"-a8000h", "app.bin", "-fstrict.txt"}, in_file},
      {"a slip in an option file",
       {"--strict", "-fslip.txt", "app.bin"},
       "ovpack: option file 'slip.txt' line 2: '-d3' would be stored as 3, which -d does not define; -d "
       "takes 0, "
       "1 or 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", "abc");
    WriteFile("strict.txt", "# every slip fails the build\n--strict\n");
    WriteFile("slip.txt", "-v1\n-d3\n");
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 2);
    // The image is there and could be packed, so the absence of ovpack.bin is due to --strict.
    ExpectEntries({"app.bin", "slip.txt", "strict.txt"});
  }

  // Matched by its whole name, unlike the older long options.
  const RunResult r = Run({"--stricter", "app.bin"});
  // An unknown option on the command line prints the usage on standard output, as without
  // --strict; had the word been taken for --strict, standard output would be empty. Compare
  // --verifyall, which is accepted as --verify.
  EXPECT_EQ(r.out, unknown_option("--stricter") + kShortUsage);
  EXPECT_EQ(r.status, 2);
}

// The dump is complete output that a plain run prints along with the warning. Under --strict it
// has to be held back, so the file must be judged before the first line is printed.
TEST_F(WarningsTest, StrictDumpOfAnImagePrintsNothing) {
  WriteFile("raw.bin", kRawImage);
  const RunResult plain = Run({"--check", "raw.bin"});
  // Just the opening line is compared: it is enough to show that the dump was made although the
  // file is no data file.
  EXPECT_EQ(plain.out.rfind("struct ov52_header {\n", 0), 0u) << plain.out;
  // The values come from reading the letters as a header: four bytes of 'a' as the signature and
  // two as the size, 0x6161, which is 24929.
  EXPECT_EQ(
      plain.err,
      "ovpack: warning: 'raw.bin' is not a data file (signature 'aaaa', size 24929; a data file has 'OV52' "
      "and 84)\n");
  EXPECT_EQ(plain.status, 0);
  const RunResult strict = Run({"--check", "raw.bin", "--strict"});
  EXPECT_EQ(strict.out, "");
  EXPECT_EQ(
      strict.err,
      "ovpack: 'raw.bin' is not a data file (signature 'aaaa', size 24929; a data file has 'OV52' and 84)\n");
  // Status 1 and not 2, because the options are correct and the file is what fails.
  EXPECT_EQ(strict.status, 1);
  ExpectEntries({"raw.bin"});
}

// ---------------------------------------------------------------------------
// Option files as Windows tools save them.

TEST_F(WarningsTest, OptionFileEncodings) {
  // Lines end in CR LF, as Windows editors write them. The CR must not become part of the target
  // name, which the comparison of the packed header would show.
  const std::string lines = "-tBOM\r\n-v1\r\n";
  const Header expected = {.target_name = "BOM", .verify_select = 1};
  // The rows hold the same settings in several encodings, so they must give the same header. In
  // the row beyond ASCII the units 0xD83D and 0xDE00 are one surrogate pair for U+1F600. As UTF-8
  // the name takes 2 + 4 = 6 bytes and fits its field of 10. The s suffix on that literal keeps
  // its zero bytes, at which a plain C string would end.
  struct {
    const char* name;
    std::string contents;
    Header header;
  } cases[] = {
      {"UTF-8 with its mark", "\xef\xbb\xbf" + lines, expected},
      {"UTF-16LE with its mark", "\xff\xfe" + utf16(lines, false), expected},
      {"UTF-16BE with its mark", "\xfe\xff" + utf16(lines, true), expected},
      // U+00C9 and U+1F600 (a surrogate pair) in UTF-16LE, then as UTF-8.
      {"UTF-16LE beyond ASCII",
       "\xff\xfe" + utf16("-t", false) + "\xc9\x00\x3d\xd8\x00\xde"s + utf16("\n-v1\n", false),
       {.target_name = "\xc3\x89\xf0\x9f\x98\x80", .verify_select = 1}},
      {"a mark alone is an empty file", "\xef\xbb\xbf", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("opts.txt", c.contents);
    WriteFile("app.bin", "abc");
    // With --strict a warning would stop the run, so success also shows that a mark at the start
    // of a file is accepted without a word.
    const RunResult r = Run({"-fopts.txt", "app.bin", "--strict"});
    EXPECT_EQ(r.out, kAbcOut);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    Header h = c.header;
    // Comparing the packed file shows how the options were decoded: a mark left on the first line
    // would spoil the -t there. For the file with a mark alone the header has no settings beyond
    // those of the image.
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(header_bytes(Abc(h)) + "abc"));
  }

  // Without a mark the tool recognizes UTF-16 in either byte order but refuses the file instead of
  // guessing the order, and its message says how to save it.
  for (const bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "UTF-16BE without a mark" : "UTF-16LE without a mark");
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("opts.txt", utf16(lines, big_endian));
    WriteFile("app.bin", "abc");
    const RunResult r = Run({"-fopts.txt", "app.bin"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "ovpack: option file 'opts.txt' is UTF-16 without a byte-order mark; save it as UTF-8, or as "
              "UTF-16 with its mark\n");
    // Status 1 without --strict: this is an error about a file that cannot be used, not a warning,
    // and the image is not packed with the options left out.
    EXPECT_EQ(r.status, 1);
    ExpectEntries({"app.bin", "opts.txt"});
  }
}

// Two option files joined with copy /b (common settings and a target's),
// as Notepad saves them: the second file's mark starts its first line, and
// the text copied from a web page has non-breaking spaces before options.
TEST_F(WarningsTest, JoinedOptionFiles) {
  // Latin-1 bytes are the UTF-16 units of the same code points: 0xA0 is
  // U+00A0.
  const std::string common = "-v1\r\n";
  // Two forms of leading space are tried: a non-breaking space alone, and one between a space and
  // a tab. Both must be skipped like ordinary blanks.
  const std::string target = "\xa0-t58213\r\n \xa0\t-a0x8000\r\n";
  // The same character in UTF-8 takes two bytes, so the UTF-8 row spells the text out instead of
  // reusing the Latin-1 string.
  const std::string nbsp = "\xc2\xa0";
  struct {
    const char* name;
    std::string contents;
  } cases[] = {
      {"UTF-8", "\xef\xbb\xbf-v1\r\n\xef\xbb\xbf" + nbsp + "-t58213\r\n " + nbsp + "\t-a0x8000\r\n"},
      {"UTF-16LE", "\xff\xfe" + utf16(common, false) + "\xff\xfe" + utf16(target, false)},
      {"UTF-16BE", "\xfe\xff" + utf16(common, true) + "\xfe\xff" + utf16(target, true)},
  };
  const std::string warning =
      "ovpack: warning: option file 'all.txt' line 2: the line starts with a byte-order mark, U+FEFF (two "
      "files joined by copy /b?); the line is read without the mark\n";
  for (const auto& c : cases) {
    for (const bool strict : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (strict ? " (--strict)" : ""));
      std::filesystem::remove_all(dir_);
      ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
      WriteFile("all.txt", c.contents);
      WriteFile("app.bin", "abc");
      std::vector<std::string> args = {"-fall.txt", "app.bin"};
      if (strict)
        args.push_back("--strict");
      const RunResult r = Run(args);
      if (strict) {
        EXPECT_EQ(r.out, "");
        // The strict text is written out here because its verb changes as well: "is read" becomes
        // "would be read".
        EXPECT_EQ(r.err,
                  "ovpack: option file 'all.txt' line 2: the line starts with a byte-order mark, U+FEFF (two "
                  "files joined by copy /b?); the line would be read without the mark\n");
        EXPECT_EQ(r.status, 2);
        ExpectEntries({"all.txt", "app.bin"});
        // The checks below are for the plain run, which is the one that writes ovpack.bin.
        continue;
      }
      EXPECT_EQ(r.out, kAbcOut);
      EXPECT_EQ(r.err, warning);
      EXPECT_EQ(r.status, 0);
      // The three settings show that nothing was lost at the join: -v1 comes from the first part,
      // -t58213 from the line with the mark, and -a0x8000 from the line after it.
      EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")),
                hex_dump(header_bytes(
                             Abc({.target_name = "58213", .verify_select = 1, .program_address = 0x8000})) +
                         "abc"));
    }
  }
}

}  // namespace
