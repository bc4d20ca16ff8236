// End-to-end tests of ovpack --verify: each test runs the built tool in a
// fresh temporary working directory and compares standard output, standard
// error and the exit status with texts written out by hand below. Verifying
// never writes: the directory holds the same files afterwards.

#include "end_to_end_support.h"

namespace {

using namespace std::string_literals;

// Its own suite name: gtest wants one fixture class per suite, and the other
// end-to-end file's OvpackTest is a different class.
class VerifyTest : public OvpackTest {};

// "abc": 0x6261 + 0xff63 (the fill byte completes the odd length).
const std::string kAbc = header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc";

// Table-driven: a case gives the files to create, the command line, the exact standard output and
// the exit status. Status 0 goes with an ok line or with the -c output, 1 with at least one
// mismatch line, and 2 with a command line the tool does not accept. A mismatch line shows the
// stored value first and the value worked out from the file second.
TEST_F(VerifyTest, Reports) {
  // The checksum adds little-endian 16-bit words and keeps the low 16 bits, so the three damaged
  // images differ in what they report. Ending in "d", the image sums to 0x6261 + 0xff64 = 0x161c5,
  // which gives 0x61c5 with the size unchanged. Cut to "ab", it has both a wrong size and the sum
  // 0x6261. With 0xff appended, the last word is still 0xff63, so the sum stays 0x61c4 and the
  // size check alone finds the extra byte.
  const std::vector<ModeCase> cases = {
      {"ovpack.bin by default",
       {{"ovpack.bin", kDefaultHeader}},
       {"--verify"},
       "ovpack.bin: ok, program size 0, program checksum 0x0000, image SHA-256 " + kSha256Empty + "\n",
       0},
      {"named file, odd length",
       {{"abc.bin", kAbc}},
       {"--verify", "abc.bin"},
       "abc.bin: ok, program size 3, program checksum 0x61c4, image SHA-256 " + kSha256Abc + "\n",
       0},
      {"name before the option",
       {{"abc.bin", kAbc}},
       {"abc.bin", "--verify"},
       "abc.bin: ok, program size 3, program checksum 0x61c4, image SHA-256 " + kSha256Abc + "\n",
       0},
      {"even length",
       {{"ab.bin", header_bytes({.program_size = 2, .program_checksum = 0x6261}) + "ab"}},
       {"--verify", "ab.bin"},
       "ab.bin: ok, program size 2, program checksum 0x6261, image SHA-256 " + kSha256Ab + "\n",
       0},
      {"settings do not matter",
       {{"set.bin", header_bytes({.target_name = "58213",
                                  .verify_select = 1,
                                  .security_select = 1,
                                  .program_address = 0x8000,
                                  .program_size = 3,
                                  .program_checksum = 0x61c4,
                                  .pass = "qrs864207"}) +
                        "abc"}},
       {"--verify", "set.bin"},
       "set.bin: ok, program size 3, program checksum 0x61c4, image SHA-256 " + kSha256Abc + "\n",
       0},
      {"flipped image byte",
       {{"bad.bin", kAbc.substr(0, 86) + "d"}},
       {"--verify", "bad.bin"},
       "bad.bin: program_checksum: stored 0x61c4, expected 0x61c5\n",
       1},
      {"truncated image",
       {{"bad.bin", kAbc.substr(0, 86)}},
       {"--verify", "bad.bin"},
       "bad.bin: program_size: stored 0x00000003, expected 0x00000002\n"
       "bad.bin: program_checksum: stored 0x61c4, expected 0x6261\n",
       1},
      {"extended by the fill byte",
       {{"bad.bin", kAbc + "\xff"}},
       {"--verify", "bad.bin"},
       "bad.bin: program_size: stored 0x00000003, expected 0x00000004\n",
       1},
      {"header checksum",
       {{"ovpack.bin", header_bytes({.checksum = 0x7727})}},
       {"--verify"},
       "ovpack.bin: checksum: stored 0x7727, expected 0x7726\n",
       1},
      {"signature",
       {{"ovpack.bin", header_bytes({.signature = "OV25"})}},
       {"--verify"},
       "ovpack.bin: signature: stored OV25, expected OV52\n",
       1},
      {"signature with a control byte",
       {{"ovpack.bin", header_bytes({.signature = "OV5\x1b"})}},
       {"--verify"},
       "ovpack.bin: signature: stored OV5\\033, expected OV52\n",
       1},
      {"size",
       {{"ovpack.bin", header_bytes({.size = 256})}},
       {"--verify"},
       "ovpack.bin: size: stored 256, expected 84\n",
       1},
      {"version",
       {{"ovpack.bin", header_bytes({.version = 255})}},
       {"--verify"},
       "ovpack.bin: version: stored 255, expected 1\n",
       1},
      {"every check, in header field order",
       {{"ovpack.bin", header_bytes({.signature = "ov52",
                                     .size = 0,
                                     .checksum = 0,
                                     .version = 0,
                                     .program_size = 0x12345678,
                                     .program_checksum = 0xbeef}) +
                           "\x01"}},
       {"--verify"},
       "ovpack.bin: signature: stored ov52, expected OV52\n"
       "ovpack.bin: size: stored 0, expected 84\n"
       "ovpack.bin: checksum: stored 0x0000, expected 0x2fc0\n"
       "ovpack.bin: version: stored 0, expected 1\n"
       "ovpack.bin: program_size: stored 0x12345678, expected 0x00000001\n"
       "ovpack.bin: program_checksum: stored 0xbeef, expected 0xff01\n",
       1},
      {"option file selects it",
       {{"ovpack.bin", kDefaultHeader}, {"v.txt", "--verify\n"}},
       {"-fv.txt"},
       "ovpack.bin: ok, program size 0, program checksum 0x0000, image SHA-256 " + kSha256Empty + "\n",
       0},
      {"prefix",
       {{"ovpack.bin", kDefaultHeader}},
       {"--verifyall"},
       "ovpack.bin: ok, program size 0, program checksum 0x0000, image SHA-256 " + kSha256Empty + "\n",
       0},
      {"later mode wins over it", {{"ovpack.bin", kAbc}}, {"--verify", "-c"}, "program checksum 0x61c4\n", 0},
      {"it wins over an earlier mode",
       {{"ovpack.bin", kAbc}},
       {"-c", "--verify"},
       "ovpack.bin: ok, program size 3, program checksum 0x61c4, image SHA-256 " + kSha256Abc + "\n",
       0},
      {"too short a word", {{"ovpack.bin", kAbc}}, {"--veri"}, unknown_option("--veri") + kShortUsage, 2},
  };
  for (const auto& c : cases) {
    // The cases share one test body, so the trace is what names the failing row.
    SCOPED_TRACE(c.name);
    // The expected text is the whole of standard output, so an extra, missing or reordered report
    // line fails the case. That is how the order of the header fields in the report is held fixed.
    ExpectReadOnlyRun(c.files, c.args, c.out, c.status);
  }
}

// A file that cannot be judged gives one line on standard error and no report, unlike a damaged
// file, which is reported on standard output. Both end with status 1, so a script tells them apart
// by the stream.
TEST_F(VerifyTest, UnreadableFiles) {
  // 83 bytes is one short of the 84-byte header, the longest file that still cannot hold one.
  WriteFile("short.bin", kDefaultHeader.substr(0, 83));
  // A directory must be reported as a failure to read, with the system's reason, and not as a file
  // that is too short or cannot be opened.
  MakeDir("folder");
  // The error line is split in two: head is the tool's own wording, reason the system's text for
  // the failure. The reason is empty for the short file, where the tool finds the fault itself and
  // no system call has failed.
  struct {
    std::vector<std::string> args;
    std::string head;
    std::string reason;
  } cases[] = {
      {{"--verify"}, "ovpack: cannot open data file 'ovpack.bin'", "No such file or directory"},
      {{"--verify", "missing.bin"},
       "ovpack: cannot open data file 'missing.bin'",
       "No such file or directory"},
      {{"--verify", "short.bin"}, "ovpack: data file 'short.bin' is shorter than 84 bytes", ""},
      {{"--verify", "folder"}, "ovpack: cannot read data file 'folder'", "Is a directory"},
  };
  for (const auto& c : cases) {
    // The last argument differs from row to row, so it can name the case; in the first row it is
    // the option itself, which stands for the default name ovpack.bin.
    SCOPED_TRACE(c.args.back());
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.out, "");
    ExpectErrorLine(r.err, c.head, c.reason);
    EXPECT_EQ(r.status, 1);
    // The directory is filled once, before the loop, so this also shows that a failed run left no
    // ovpack.bin behind for the first row's command to find.
    ExpectEntries({"folder", "short.bin"});
  }
}

// A file name may hold a newline, and the report starts its lines with the name. Printed raw, such
// a name could pass for a report line of its own, so the tool must write control bytes as octal
// escapes, here \012.
TEST_F(VerifyTest, NamesCannotForgeReportLines) {
  if (is_windows_program())
    GTEST_SKIP() << "Windows file names hold no control bytes";
  // Up to its newline the name reads like a complete ok line for a file "x.bin", so a script that
  // looks for ok lines would be misled if the newline were printed as it is.
  const std::string forged = "x.bin: ok, program size 301, program checksum 0x4f8e\n";
  // The file really is damaged: cut to 86 bytes it holds the header and "ab", so size 2 and
  // checksum 0x6261 are expected against the stored 3 and 0x61c4. The escaped name has to appear
  // on both mismatch lines, and the status has to be 1.
  ExpectReadOnlyRun({{forged, kAbc.substr(0, 86)}}, {"--verify", forged},
                    "x.bin: ok, program size 301, program checksum 0x4f8e\\012: program_size: stored "
                    "0x00000003, expected 0x00000002\n"
                    "x.bin: ok, program size 301, program checksum 0x4f8e\\012: program_checksum: stored "
                    "0x61c4, expected 0x6261\n",
                    1);
}

// The size field has 32 bits, so the longest data file has 84 + 0xffffffff bytes. Beyond that no
// stored size can be right: the report says "more than 0xffffffff" in place of a number, and no
// program checksum line follows.
TEST_F(VerifyTest, LongerThanAnyDataFile) {
  // A sparse file of 84 + 4294967296 bytes is judged by its size alone;
  // /dev/zero is read no further than the longest possible data file.
  std::vector<std::string> names = {"huge.bin"};
  if (!is_windows_program())
    names.push_back("/dev/zero");
  // The file is made with system calls and not with WriteFile, because its 4 GiB of content should
  // exist neither in memory nor on the disk.
  const int fd = open(Path("huge.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // The largest size that can be stored is one less than the image of 4294967296 bytes. The rest
  // of the header is left valid, so the size line is the one mismatch for huge.bin.
  const std::string header = header_bytes({.program_size = 0xFFFFFFFF});
  ASSERT_EQ(write(fd, header.data(), header.size()), 84);
  // Extending the file leaves a hole that reads as zeros. The LL suffix keeps the sum in 64 bits,
  // and the cast needs an off_t wide enough for 4294967380.
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(84 + 4294967296LL)), 0);
  close(fd);
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    // The limit is two minutes because /dev/zero has no size to ask for: the tool has to read more
    // than 4 GiB from it before it can tell that the file is too long.
    const RunResult r = Run({"--verify", name}, {.timeout_ms = 120000});
    // A header of 84 zero bytes fails the four header checks too. Its words sum to 0, and the
    // complement of that is the expected checksum 0xffff. The signature's zero bytes are printed
    // as octal escapes.
    const std::string zero = name == "/dev/zero" ? "/dev/zero: signature: stored \\000\\000\\000\\000, "
                                                   "expected OV52\n"
                                                   "/dev/zero: size: stored 0, expected 84\n"
                                                   "/dev/zero: checksum: stored 0x0000, expected 0xffff\n"
                                                   "/dev/zero: version: stored 0, expected 1\n"
                                                 : "";
    // The stored size comes from the header that was read: zeros from the device, 0xffffffff from
    // the header written above.
    const std::string stored = name == "/dev/zero" ? "0x00000000" : "0xffffffff";
    EXPECT_EQ(r.out, zero + name + ": program_size: stored " + stored + ", expected more than 0xffffffff\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
  }
}

// Every name is checked, in order, and one that cannot be read does not
// keep the others from being checked.
TEST_F(VerifyTest, SeveralFiles) {
  // Same header as kAbc with the last image byte changed from "c" to "d", so the sum becomes
  // 0x61c5 while the stored one stays 0x61c4.
  const std::string damaged = kAbc.substr(0, 86) + "d";
  // Reports and the error line are kept in separate fields because Run returns the two streams
  // apart. How they interleave therefore cannot be seen here, just the order of the lines within
  // each stream.
  struct {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string missing;  // the one error line's head; empty: none
    int status;
  } cases[] = {
      {"good, damaged, missing",
       {"--verify", "good.bin", "bad.bin", "missing.bin"},
       "good.bin: ok, program size 3, program checksum 0x61c4, image SHA-256 " + kSha256Abc +
           "\n"
           "bad.bin: program_checksum: stored 0x61c4, expected 0x61c5\n",
       "ovpack: cannot open data file 'missing.bin'",
       1},
      {"missing first",
       {"missing.bin", "good.bin", "--verify", "bad.bin"},
       "good.bin: ok, program size 3, program checksum 0x61c4, image SHA-256 " + kSha256Abc +
           "\n"
           "bad.bin: program_checksum: stored 0x61c4, expected 0x61c5\n",
       "ovpack: cannot open data file 'missing.bin'",
       1},
      {"two good files",
       {"--verify", "good.bin", "ovpack.bin"},
       "good.bin: ok, program size 3, program checksum 0x61c4, image SHA-256 " + kSha256Abc +
           "\n"
           "ovpack.bin: ok, program size 0, program checksum 0x0000, image SHA-256 " +
           kSha256Empty + "\n",
       "",
       0},
      {"the same file twice",
       {"--verify", "bad.bin", "bad.bin"},
       "bad.bin: program_checksum: stored 0x61c4, expected 0x61c5\n"
       "bad.bin: program_checksum: stored 0x61c4, expected 0x61c5\n",
       "",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The three files exist in each case, also where the command line does not name them. In the
    // first two cases ovpack.bin must stay out of the report, which shows that the default name is
    // dropped once a name is given.
    WriteFile("good.bin", kAbc);
    WriteFile("bad.bin", damaged);
    WriteFile("ovpack.bin", kDefaultHeader);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.out, c.out);
    if (c.missing.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      ExpectErrorLine(r.err, c.missing, "No such file or directory");
    }
    // One bad or unreadable file is enough for status 1, wherever it stands among the names; 0
    // needs each named file to be good.
    EXPECT_EQ(r.status, c.status);
    ExpectEntries({"bad.bin", "good.bin", "ovpack.bin"});
    // The damaged file must still be damaged: --verify reports a mismatch and does not repair the
    // header to fit.
    EXPECT_EQ(hex_dump(ReadFile("bad.bin")), hex_dump(damaged));
  }
}

// The images are bytes of 0x01: words of 0x0101 and, for an odd length, a
// last word of 0xff01.
TEST_F(VerifyTest, WrittenDataFiles) {
  // A round trip: the tool packs an image, then verifies its own output. The checksums follow from
  // the words: 511 bytes are 255 words of 0x0101, sum 0xffff, plus 0xff01, which makes 0x1ff00 and
  // leaves 0xff00. With 512 bytes, 256 words give 0x10100, so 0x0100; with 513 another 0xff01
  // gives 0x10001, so 0x0001.
  struct {
    std::size_t length;
    std::vector<std::string> settings;
    std::string checksum;
  } cases[] = {
      {0, {}, "0x0000"},
      {1, {"-t58213", "-v1"}, "0xff01"},
      {2, {"-pABCDEFGHIJKLMN"}, "0x0101"},
      {511, {"-i@" + std::string(40, '\xff'), "-s0xffffffff"}, "0xff00"},
      {512, {"-a0x8000", "-d2", "-b1"}, "0x0100"},
      {513, {"-tABCDEFGHIJKL", "-v-1", "-d255", "-b256"}, "0x0001"},
      {1025, {"-i0xffffffff", "-a-1", "-p\x80\xff", "-t\x1b"}, "0x0101"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // Starting from an empty directory matters here, since --verify below reads ovpack.bin by
    // default and could otherwise pick up the file of the case before.
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("image", std::string(c.length, '\x01'));
    std::vector<std::string> args = c.settings;
    args.push_back("image");
    const RunResult written = Run(args);
    // Standard error is shown on failure but not compared: several settings, such as the 14-byte
    // password or -b256, are out of range on purpose and draw warnings while the run still
    // succeeds.
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "program checksum " + c.checksum + "\n");

    const RunResult r = Run({"--verify"});
    // The digest is taken from the image file and not from ovpack.bin, so a byte changed while
    // packing would show up even if the stored checksum agreed with it.
    EXPECT_EQ(r.out, "ovpack.bin: ok, program size " + std::to_string(c.length) + ", program checksum " +
                         c.checksum + ", image SHA-256 " + Sha256Sum("image") + "\n");
    // The odd settings are stored in the file, but none is given on this command line, so there is
    // nothing to compare or to warn about.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// One row describes two runs. The fields give the result without --strict; the strict result is
// derived from warnings and strict_err_head, since standard output is then empty and the status is
// 2.
struct VerifyWarningCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;       // without --strict
  std::string warnings;  // "ovpack: warning: " lines; empty: none
  std::string error;     // the error line after them, without --strict, up to the system's reason
  int status;            // without --strict
  // Under --strict, standard error before the errors: standard output holds
  // only a report, so the unknown-option lines of option files go here.
  std::string strict_err_head = "";
};

// Each run is made as it is and with --strict. Warnings come before the
// files are checked; --strict turns them into errors, checks nothing and
// exits 2, as for any mistake in the options. A run without warnings is
// the same with --strict.
TEST_F(VerifyTest, WarningsAndStrict) {
  const std::string ok =
      "good.bin: ok, program size 3, program checksum 0x61c4, image SHA-256 " + kSha256Abc + "\n";
  const std::string bad = "bad.bin: program_checksum: stored 0x61c4, expected 0x61c5\n";
  const std::string value_slip =
      "ovpack: warning: argument 2: 'good.bin' is not the value of '-a' before it: '-a' has an empty value; "
      "write the value in the same argument, as in '-agood.bin'\n";
  // 100 bytes of 'a' read as a header; the expected values by hand: 41
  // words of 0x6161 sum to 0x9889, complemented 0x6776; 16 image bytes are
  // 8 words of 0x6161, 0x30b08.
  const std::string raw =
      "raw.bin: signature: stored aaaa, expected OV52\n"
      "raw.bin: size: stored 24929, expected 84\n"
      "raw.bin: checksum: stored 0x6161, expected 0x6776\n"
      "raw.bin: version: stored 97, expected 1\n"
      "raw.bin: program_size: stored 0x61616161, expected 0x00000010\n"
      "raw.bin: program_checksum: stored 0x6161, expected 0x0b08\n";
  // The expected numbers show what was read, not what was meant: "8000h" is taken as decimal 8000,
  // which is 0x1f40, and that is compared with the stored address 0. Mismatches in settings follow
  // those of the image, as in the -d5 case.
  const std::vector<VerifyWarningCase> cases = {
      // A setting given is checked against the stored one, as read.
      {"a number with a tail",
       {"--verify", "-a8000h", "good.bin"},
       "good.bin: program_address: stored 0x00000000, expected 0x00001f40\n",
       "ovpack: warning: argument 2: '-a8000h' stores 0x00001f40: 'h' after the digits is ignored; write the "
       "number in decimal, in hexadecimal after 0x or in octal after 0\n",
       "",
       1},
      {"a name after an option with an empty value", {"-a", "good.bin", "--verify"}, ok, value_slip, "", 0},
      {"an empty argument",
       {"--verify", "", "good.bin"},
       ok,
       "ovpack: warning: argument 2: an empty argument is skipped; an unset variable in a script gives one\n",
       "",
       0},
      {"a damaged file is not checked under --strict",
       {"--verify", "-d5", "bad.bin"},
       bad + "bad.bin: tvsrc_select: stored 0, expected 5\n",
       "ovpack: warning: argument 2: '-d5' stores 5, which -d does not define; -d takes 0, 1 or 2\n",
       "",
       1},
      {"a missing file is not opened under --strict",
       {"--verify", "-vyes", "missing.bin"},
       "",
       "ovpack: warning: argument 2: '-vyes' has no digits and stores 0; -v takes 0 or 1\n",
       "ovpack: cannot open data file 'missing.bin'",
       1},
      {"a slip in an option file",
       {"-fslip.txt", "good.bin"},
       "good.bin: tvsrc_select: stored 0, expected 3\n",
       "ovpack: warning: option file 'slip.txt' line 2: '-d3' stores 3, which -d does not define; -d takes "
       "0, "
       "1 or 2\n",
       "",
       1},
      {"an unknown option in an option file",
       {"-funknown.txt", "good.bin"},
       unknown_option("-w") + ok,
       "ovpack: warning: option file 'unknown.txt' line 2: unknown option '-w' is skipped\n",
       "",
       0,
       unknown_option("-w")},
      // Every name is checked, so none is "not used"; an image is reported
      // field by field, not warned about as it is for -c.
      {"several names", {"--verify", "good.bin", "bad.bin"}, ok + bad, "", "", 1},
      {"an image", {"--verify", "raw.bin"}, raw, "", "", 1},
  };
  const Files files = {{"good.bin", kAbc},
                       {"bad.bin", kAbc.substr(0, 86) + "d"},
                       {"raw.bin", std::string(100, 'a')},
                       {"slip.txt", "--verify\n-d3\n"},
                       {"unknown.txt", "--verify\n-w\n"}};
  for (const auto& c : cases) {
    for (const bool strict : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (strict ? " (--strict)" : ""));
      std::vector<std::string> args = c.args;
      if (strict)
        args.push_back("--strict");
      std::filesystem::remove_all(dir_);
      ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
      for (const auto& [name, bytes] : files)
        WriteFile(name, bytes);
      const RunResult r = Run(args);
      // A row without warnings takes this branch in both passes, which is how --strict is shown to
      // change nothing for it.
      if (!strict || c.warnings.empty()) {
        EXPECT_EQ(r.out, c.out);
        // This has to be an ASSERT: the substr below starts at the length of the warnings and
        // would throw if standard error were shorter than that.
        ASSERT_EQ(r.err.substr(0, c.warnings.size()), c.warnings);
        if (c.error.empty()) {
          EXPECT_EQ(r.err, c.warnings);
        } else {
          ExpectErrorLine(r.err.substr(c.warnings.size()), c.error, "No such file or directory");
        }
        EXPECT_EQ(r.status, c.status);
      } else {
        EXPECT_EQ(r.out, "");
        // The strict text is made from the plain warnings, so the two wordings cannot drift apart
        // within the table. The unknown-option line, which a plain run prints on standard output,
        // is expected first.
        EXPECT_EQ(r.err, c.strict_err_head + as_strict_errors(c.warnings));
        // The status is 2 whatever the plain run gave. The missing file would give 1, so 2
        // together with the absent "cannot open" line shows that the run stopped before opening
        // it.
        EXPECT_EQ(r.status, 2);
      }
      ExpectEntries({"bad.bin", "good.bin", "raw.bin", "slip.txt", "unknown.txt"});
    }
  }
}

}  // namespace
