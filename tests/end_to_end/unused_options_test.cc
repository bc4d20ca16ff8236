// Options that the mode chosen does nothing with, and values of which only
// the last counts: each run says so (an error under --strict, with nothing
// written), and none drops what it was told without a word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "end_to_end_support.h"

namespace {

const std::string kAbcData = header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc";
const std::string kAbcLine = "program checksum 0x61c4\n";
const std::string kOkLine =
    "d.ovp: ok, program size 3, program checksum 0x61c4, image SHA-256 " + kSha256Abc + "\n";

struct UnusedCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  std::string warning;  // the one warning line, without "ovpack: warning: "
  Files written = {};   // the files the run writes besides those it starts with
};

class UnusedOptionsTest : public OvpackTest {
 protected:
  const Files start_ = {
      {"d.ovp", kAbcData}, {"app.bin", "abc"}, {"b.bin", "abd"}, {"line.txt", "# line 3\n-v1\n"}};

  void Expect(const UnusedCase& c) {
    for (const bool strict : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (strict ? " (--strict)" : ""));
      std::filesystem::remove_all(dir_);
      ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
      std::vector<std::string> names;
      for (const auto& [name, bytes] : start_) {
        WriteFile(name, bytes);
        names.push_back(name);
      }
      std::vector<std::string> args = c.args;
      if (strict)
        args.push_back("--strict");
      const RunResult r = Run(args);
      const std::string line = "ovpack: warning: " + c.warning + "\n";
      if (strict) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, as_strict_errors(line));
        EXPECT_EQ(r.status, 2);
      } else {
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, line);
        EXPECT_EQ(r.status, 0);
        for (const auto& [name, bytes] : c.written) {
          EXPECT_EQ(hex_dump(ReadFile(name)), hex_dump(bytes)) << name;
          names.push_back(name);
        }
      }
      // Nothing else is written, and what was there is untouched.
      ExpectEntries(names);
      for (const auto& [name, bytes] : start_)
        EXPECT_EQ(ReadFile(name), bytes) << name;
    }
  }
};

TEST_F(UnusedOptionsTest, OptionsThatMeanNothingInTheModeChosen) {
  const std::vector<UnusedCase> cases = {
      {"--extract does not crop",
       {"--extract", "d.ovp", "--output=x.bin", "--crop=0,2", "-q"},
       "",
       "argument 4: '--crop=0,2' is not used by --extract; it is ignored",
       {{"x.bin", "abc"}}},
      {"--verify reads no image without --expect",
       {"--verify", "d.ovp", "--crop=0,2"},
       kOkLine,
       "argument 3: '--crop=0,2' is not used by --verify without --expect; it is ignored"},
      {"--verify has no fill to limit",
       {"--verify", "d.ovp", "--max-fill=1M"},
       kOkLine,
       "argument 3: '--max-fill=1M' is not used by --verify without --expect; it is ignored"},
      {"--verify writes no file",
       {"--verify", "d.ovp", "--output=o.ovp"},
       kOkLine,
       "argument 3: '--output=o.ovp' is not used by --verify; it is ignored"},
      {"-c checks no setting",
       {"-c", "d.ovp", "-t58213"},
       "program checksum 0x61c4\n",
       "argument 3: '-t58213' is not used by -c; it is ignored"},
      {"--check checks no setting either",
       {"--check", "d.ovp", "-v1"},
       std::string(),
       "argument 3: '-v1' is not used by --check; it is ignored"},
      {"a password is named, never shown",
       {"-c", "d.ovp", "-psecret7"},
       "program checksum 0x61c4\n",
       "argument 3: -p is not used by -c; it is ignored"},
      {"an option file's setting",
       {"-c", "d.ovp", "-fline.txt"},
       "program checksum 0x61c4\n",
       "option file 'line.txt' line 2: '-v1' is not used by -c; it is ignored"},
  };
  for (const auto& c : cases) {
    if (c.args[0] == "--check") {
      // The dump is long; its first line is enough to know it was made.
      SCOPED_TRACE(c.name);
      WriteFile("d.ovp", kAbcData);
      const RunResult r = Run(c.args);
      EXPECT_EQ(r.out.rfind("struct ov52_header {", 0), 0u) << r.out;
      EXPECT_EQ(r.err, "ovpack: warning: " + c.warning + "\n");
      EXPECT_EQ(r.status, 0);
      continue;
    }
    Expect(c);
  }
}

TEST_F(UnusedOptionsTest, OnlyTheLastOfTwoValuesCounts) {
  const std::vector<UnusedCase> cases = {
      {"two outputs",
       {"app.bin", "--output=a.ovp", "--output=b.ovp"},
       "b.ovp: " + kAbcLine,
       "argument 3: '--output=b.ovp' replaces '--output=a.ovp' (argument 2): only the last --output counts; "
       "give it once",
       {{"b.ovp", kAbcData}}},
      {"-o and --output are one option",
       {"app.bin", "-oa.ovp", "--output=b.ovp"},
       "b.ovp: " + kAbcLine,
       "argument 3: '--output=b.ovp' replaces '-oa.ovp' (argument 2): only the last --output counts; give it "
       "once",
       {{"b.ovp", kAbcData}}},
      {"two expected images",
       {"--verify", "d.ovp", "--expect=b.bin", "--expect=app.bin"},
       kOkLine,
       "argument 4: '--expect=app.bin' replaces '--expect=b.bin' (argument 3): only the last --expect "
       "counts; "
       "give it once"},
  };
  for (const auto& c : cases)
    Expect(c);

  // An option file's value that the command line overrides is the way the
  // two are meant to be used: no warning.
  WriteFile("app.bin", "abc");
  WriteFile("line.txt", "--output=a.ovp\n");
  const RunResult r = Run({"app.bin", "-fline.txt", "--output=b.ovp"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "b.ovp: " + kAbcLine);
  EXPECT_EQ(r.status, 0);
}

// In a log that takes both streams (2>&1), each line stands where the run
// printed it: the report of the first data file before the error of the
// second.
TEST_F(UnusedOptionsTest, ReportAndErrorLinesKeepTheirOrderInOneLog) {
  WriteFile("d.ovp", kAbcData);
  RunOptions merged;
  merged.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
  const RunResult r = Run({"--verify", "d.ovp", "missing.ovp"}, merged);
  EXPECT_EQ(r.out.rfind(kOkLine + "ovpack: cannot open data file 'missing.ovp': ", 0), 0u) << r.out;
  EXPECT_EQ(r.status, 1);
}

}  // namespace
