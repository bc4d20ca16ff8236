// End-to-end tests of --output=FILE: the data file written under another
// name, with the guarantees of ovpack.bin, and the forms that are refused.

#include "end_to_end_support.h"

namespace {

const std::string kOld = HeaderBytes({.program_size = 2, .program_checksum = 0x1357}) + "zz";
const std::string kPacked = HeaderBytes({.program_size = 2, .program_checksum = 0x6261}) + "ab";
const std::string kNeedsName =
    "ovpack: option '--output' needs a file name in the same argument: --output=FILE\n";

// Its own suite name: gtest wants one fixture class per suite.
class OutputOptionTest : public OvpackTest {};

struct OutputCase {
  const char* name;
  std::vector<std::string> dirs;  // made before the files
  Files files;
  std::vector<std::string> args;
  std::string out;
  std::string err_head;    // the error line up to the system's reason, or all of it
  std::string err_reason;  // the system's reason; empty when the line has none
  int status;
  Files after;  // every file afterwards, with its bytes; the dirs stay as they were
};

TEST_F(OutputOptionTest, Cases) {
  const std::string ok = "program checksum 0x6261\n";
  const std::vector<OutputCase> cases = {
      {"new file",
       {},
       {{"app.bin", "ab"}},
       {"app.bin", "--output=out.bin"},
       ok,
       "",
       "",
       0,
       {{"app.bin", "ab"}, {"out.bin", kPacked}}},
      {"replaced file, ovpack.bin left alone",
       {},
       {{"app.bin", "ab"}, {"out.bin", std::string(300, 'Q')}, {"ovpack.bin", kOld}},
       {"--output=out.bin", "app.bin"},
       ok,
       "",
       "",
       0,
       {{"app.bin", "ab"}, {"out.bin", kPacked}, {"ovpack.bin", kOld}}},
      {"into a directory",
       {"pkg"},
       {{"app.bin", "ab"}},
       {"app.bin", "--output=pkg/1.pkg"},
       ok,
       "",
       "",
       0,
       {{"app.bin", "ab"}, {"pkg/1.pkg", kPacked}}},
      {"from an option file",
       {},
       {{"app.bin", "ab"}, {"o.txt", "--output=out.bin\n"}},
       {"app.bin", "-fo.txt"},
       ok,
       "",
       "",
       0,
       {{"app.bin", "ab"}, {"o.txt", "--output=out.bin\n"}, {"out.bin", kPacked}}},
      {"the output file as its own image is wrapped whole",
       {},
       {{"out.bin", "xyz"}},
       {"out.bin", "--output=out.bin"},
       "program checksum 0x78f2\n",
       "",
       "",
       0,
       {{"out.bin", HeaderBytes({.program_size = 3, .program_checksum = 0x78f2}) + "xyz"}}},
      {"a directory name",
       {"out.bin"},
       {{"app.bin", "ab"}},
       {"app.bin", "--output=out.bin"},
       "",
       "ovpack: cannot replace 'out.bin'",
       "Is a directory",
       1,
       {{"app.bin", "ab"}}},
      {"empty name",
       {},
       {{"app.bin", "ab"}},
       {"app.bin", "--output="},
       kShortUsage,
       kNeedsName,
       "",
       2,
       {{"app.bin", "ab"}}},
      {"no name",
       {},
       {{"app.bin", "ab"}},
       {"app.bin", "--output"},
       kShortUsage,
       kNeedsName,
       "",
       2,
       {{"app.bin", "ab"}}},
      // out.bin would otherwise be packed, silently, into ovpack.bin.
      {"space form",
       {},
       {{"out.bin", kOld}},
       {"--output", "out.bin"},
       kShortUsage,
       kNeedsName,
       "",
       2,
       {{"out.bin", kOld}}},
      {"no name in an option file",
       {},
       {{"app.bin", "ab"}, {"o.txt", "-v1\n--output\n"}},
       {"app.bin", "-fo.txt"},
       kShortUsage,
       kNeedsName,
       "",
       2,
       {{"app.bin", "ab"}, {"o.txt", "-v1\n--output\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    for (const auto& dir : c.dirs)
      MakeDir(dir);
    for (const auto& [name, bytes] : c.files)
      WriteFile(name, bytes);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.out, c.out);
    if (c.err_head.empty())
      EXPECT_EQ(r.err, "");
    else if (c.err_reason.empty())
      EXPECT_EQ(r.err, c.err_head);
    else
      ExpectErrorLine(r.err, c.err_head, c.err_reason);
    EXPECT_EQ(r.status, c.status);
    std::vector<std::string> names = c.dirs;
    for (const auto& [name, bytes] : c.after) {
      const std::string top = name.substr(0, name.find('/'));
      if (std::find(names.begin(), names.end(), top) == names.end())
        names.push_back(top);
      EXPECT_EQ(Hex(ReadFile(name)), Hex(bytes)) << name;
    }
    ExpectEntries(names);
    for (const auto& dir : c.dirs) {
      std::vector<std::string> inside;
      for (const auto& [name, bytes] : c.after) {
        if (name.rfind(dir + "/", 0) == 0)
          inside.push_back(name.substr(dir.size() + 1));
      }
      EXPECT_EQ(Entries(dir), inside) << "inside " << dir;
    }
  }
}

}  // namespace
