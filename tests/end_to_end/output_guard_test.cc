// An output that is a file the run reads, and a target the run cannot
// replace, are found before any report: nothing on standard output, the
// reason on standard error, exit 1, every file as it was and no temporary
// left. A raw image packed over itself is the one output over an input
// that goes through: the data file holds it whole.

#include <sys/stat.h>

#include "end_to_end_support.h"

namespace {

const std::string kHex = ":03000000616263D7\n:00000001FF\n";
// "abc": words 0x6261 and 0xFF63 (the odd byte filled with 0xFF).
const std::string kDataFile = header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc";
const std::string kLine = "program checksum 0x61c4\n";

// Which build of the tool a case is for: a link is a Unix matter, case and
// backslashes a Windows one.
enum class Where { everywhere, unix_only, windows_only };

bool runs_here(Where where) {
  return where == Where::everywhere || (where == Where::windows_only) == is_windows_program();
}

// The refusal, as the rule words it: the output as given, what it would
// replace, the input as given, and the way out.
std::string Over(const std::string& output, const std::string& input_kind, const std::string& input,
                 const std::string& written) {
  return "ovpack: cannot write '" + output + "' over the " + input_kind + " it reads: '" + input +
         "' is the same file; write the " + written + " to another name with --output=FILE\n";
}

class OutputGuardTest : public OvpackTest {
 protected:
  // A fresh directory with app.hex, app.bin ("abc"), cfg.bin, x.ovp (the
  // data file of "abc") and the given symbolic and hard links.
  void Lay(const std::vector<std::pair<std::string, std::string>>& symlinks = {},
           const std::vector<std::pair<std::string, std::string>>& hard_links = {}) {
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    MakeDir("sub");
    for (const auto& [name, bytes] : Inputs())
      WriteFile(name, bytes);
    for (const auto& [link, target] : symlinks)
      ASSERT_EQ(symlink(target.c_str(), Path(link).c_str()), 0) << std::strerror(errno);
    for (const auto& [name, target] : hard_links)
      ASSERT_EQ(link(Path(target).c_str(), Path(name).c_str()), 0) << std::strerror(errno);
  }

  static std::vector<std::pair<std::string, std::string>> Inputs() {
    return {{"app.hex", kHex}, {"app.bin", "abc"}, {"cfg.bin", "cf"}, {"x.ovp", kDataFile}};
  }

  // Every input byte for byte, and nothing more in the directory than
  // NAMES: no temporary left.
  void ExpectUntouched(std::vector<std::string> names) {
    for (const auto& [name, bytes] : Inputs())
      EXPECT_EQ(hex_dump(ReadFile(name)), hex_dump(bytes)) << name;
    EXPECT_TRUE(Entries("sub").empty()) << "a temporary left in sub";
    ExpectEntries(names);
  }
};

struct OverCase {
  const char* name;
  Where where;
  std::vector<std::pair<std::string, std::string>> symlinks;
  std::vector<std::pair<std::string, std::string>> hard_links;
  std::vector<std::string> args;
  std::string err;
};

TEST_F(OutputGuardTest, OutputThatIsAnInputIsRefused) {
  const std::string image = "data file";  // what a create run writes
  const std::vector<OverCase> cases = {
      {"--extract over its data file",
       Where::everywhere,
       {},
       {},
       {"--extract", "x.ovp", "--output=x.ovp"},
       Over("x.ovp", "data file", "x.ovp", "image")},
      {"--extract over its data file, with --json",
       Where::everywhere,
       {},
       {},
       {"--json", "--extract", "x.ovp", "--output=x.ovp"},
       Over("x.ovp", "data file", "x.ovp", "image")},
      {"--extract over its data file, spelt ./",
       Where::everywhere,
       {},
       {},
       {"--extract", "x.ovp", "--output=./x.ovp"},
       Over("./x.ovp", "data file", "x.ovp", "image")},
      {"--extract over its data file, spelt sub/..",
       Where::everywhere,
       {},
       {},
       {"--extract", "sub/../x.ovp", "--output=x.ovp"},
       Over("x.ovp", "data file", "sub/../x.ovp", "image")},
      {"--extract over its data file, read through a link",
       Where::unix_only,
       {{"link.ovp", "x.ovp"}},
       {},
       {"--extract", "link.ovp", "--output=x.ovp"},
       Over("x.ovp", "data file", "link.ovp", "image")},
      {"--extract over its data file, spelt .\\",
       Where::windows_only,
       {},
       {},
       {"--extract", "x.ovp", "--output=.\\x.ovp"},
       Over(".\\x.ovp", "data file", "x.ovp", "image")},
      {"--extract over its data file, in capitals",
       Where::windows_only,
       {},
       {},
       {"--extract", "x.ovp", "--output=X.OVP"},
       Over("X.OVP", "data file", "x.ovp", "image")},
      {"a HEX image over itself",
       Where::everywhere,
       {},
       {},
       {"app.hex", "--output=app.hex"},
       Over("app.hex", "image", "app.hex", image)},
      {"a HEX image over itself, with --json",
       Where::everywhere,
       {},
       {},
       {"--json", "app.hex", "--output=app.hex"},
       Over("app.hex", "image", "app.hex", image)},
      {"a HEX image over itself, with -q",
       Where::everywhere,
       {},
       {},
       {"-q", "app.hex", "--output=app.hex"},
       Over("app.hex", "image", "app.hex", image)},
      {"a HEX image over itself, in capitals",
       Where::windows_only,
       {},
       {},
       {"app.hex", "--output=APP.HEX"},
       Over("APP.HEX", "image", "app.hex", image)},
      {"a HEX image over itself through a hard link",
       Where::everywhere,
       {},
       {{"hard.ovp", "app.hex"}},
       {"app.hex", "--output=hard.ovp"},
       Over("hard.ovp", "image", "app.hex", image)},
      {"an output that is a link to the image",
       Where::unix_only,
       {{"out.ovp", "app.hex"}},
       {},
       {"app.hex", "--output=out.ovp"},
       Over("out.ovp", "image", "app.hex", image)},
      {"ovpack.bin, the default output, a link to the image",
       Where::unix_only,
       {{"ovpack.bin", "sub/../app.hex"}},
       {},
       {"app.hex"},
       Over("ovpack.bin", "image", "app.hex", image)},
      {"an --add image as the output",
       Where::everywhere,
       {},
       {},
       {"app.hex", "--add=cfg.bin@0x100", "--output=cfg.bin"},
       Over("cfg.bin", "added image", "cfg.bin", image)},
      {"an --add image as the output, with no main image",
       Where::everywhere,
       {},
       {},
       {"--add=app.hex", "--output=app.hex"},
       Over("app.hex", "added image", "app.hex", image)},
      {"a raw image merged with another, over itself",
       Where::everywhere,
       {},
       {},
       {"app.bin", "--add=cfg.bin@0x100", "--output=app.bin"},
       Over("app.bin", "image", "app.bin", image)},
      {"a raw image cropped, over itself",
       Where::everywhere,
       {},
       {},
       {"app.bin", "--crop=0,2", "--output=app.bin"},
       Over("app.bin", "image", "app.bin", image)},
      {"a raw image with a range excluded, over itself",
       Where::everywhere,
       {},
       {},
       {"app.bin", "--exclude=1,2", "--output=app.bin"},
       Over("app.bin", "image", "app.bin", image)},
  };
  for (const auto& c : cases) {
    if (!runs_here(c.where))
      continue;
    SCOPED_TRACE(c.name);
    Lay(c.symlinks, c.hard_links);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> names = {"app.bin", "app.hex", "cfg.bin", "sub", "x.ovp"};
    for (const auto& links : {c.symlinks, c.hard_links})
      for (const auto& [link, target] : links)
        names.push_back(link);
    ExpectUntouched(names);
  }
}

// An option file holds the settings the next run of the same line needs.
TEST_F(OutputGuardTest, OptionFileAsTheOutputIsRefused) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"app.bin", "-fo.txt", "--output=o.txt"}, Over("o.txt", "option file", "o.txt", "data file")},
      {{"-fo.txt", "--extract", "x.ovp", "--output=./o.txt"},
       Over("./o.txt", "option file", "o.txt", "image")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    Lay();
    WriteFile("o.txt", "-q\n");
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile("o.txt"), "-q\n");
    ExpectUntouched({"app.bin", "app.hex", "cfg.bin", "o.txt", "sub", "x.ovp"});
  }
}

// The data file holds a raw image whole, so packing one over itself loses
// nothing: the old bytes are the new file's image, as they always were.
TEST_F(OutputGuardTest, RawImageOverItselfIsWrapped) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> args;
    std::string out;
    std::string image;  // the image the new file holds
    std::string header;
  };
  // The HEX text read as raw: 15 words, the last 0x0a46 ("F\n").
  const std::string as_raw = header_bytes({.program_size = 30, .program_checksum = word_sum(kHex)});
  const std::string padded = "abc\xff\xff\xff\xff\xff";
  const std::vector<Case> cases = {
      {"--output=app.bin",
       "app.bin",
       {"app.bin", "--output=app.bin"},
       "app.bin: " + kLine,
       "abc",
       header_bytes({.program_size = 3, .program_checksum = 0x61c4})},
      {"spelt ./",
       "app.bin",
       {"app.bin", "--output=./app.bin"},
       "./app.bin: " + kLine,
       "abc",
       header_bytes({.program_size = 3, .program_checksum = 0x61c4})},
      {"ovpack.bin, the default output",
       "ovpack.bin",
       {"ovpack.bin"},
       kLine,
       "abc",
       header_bytes({.program_size = 3, .program_checksum = 0x61c4})},
      {"a HEX text read as raw",
       "app.hex",
       {"app.hex", "--format=raw", "--output=app.hex"},
       "app.hex: program checksum 0x" +
           [] {
             char text[8];
             snprintf(text, sizeof text, "%04x", word_sum(kHex));
             return std::string(text);
           }() +
           "\n",
       kHex,
       as_raw},
      {"padded with --pad-to",
       "app.bin",
       {"app.bin", "--pad-to=8", "--output=app.bin"},
       "app.bin: program checksum 0x" +
           [&] {
             char text[8];
             snprintf(text, sizeof text, "%04x", word_sum(padded));
             return std::string(text);
           }() +
           "\n",
       padded,
       header_bytes({.program_size = 8, .program_checksum = word_sum(padded)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile(c.file, c.file == "app.hex" ? kHex : "abc");
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(hex_dump(ReadFile(c.file)), hex_dump(c.header + c.image));
    ExpectEntries({c.file});
  }
}

// A target that is a directory, or whose folder takes no new file, or
// where the rename is not allowed: found before the report, never after.
TEST_F(OutputGuardTest, TargetThatCannotBeReplacedGetsNoReport) {
  const bool as_nobody = geteuid() == 0;
  struct Case {
    const char* name;
    Where where;
    bool needs_another_user;  // the file must belong to someone else than the tool's user
    std::vector<std::string> args;
    std::string head;
    std::string reason;
  };
  const std::string ro_folder =
      "ovpack: cannot create a file in folder 'ro' (where the new 'ro/x.ovp' is made first; the folder must "
      "be "
      "writable)";
  const std::string sticky =
      "ovpack: cannot replace 'tmp/x.ovp': its folder 'tmp' is sticky, where only the file's owner may "
      "replace "
      "it";
  const std::vector<Case> cases = {
      {"a directory",
       Where::everywhere,
       false,
       {"app.bin", "--output=dir"},
       "ovpack: cannot replace 'dir'",
       "Is a directory"},
      {"a directory, with --json",
       Where::everywhere,
       false,
       {"--json", "app.bin", "--output=dir"},
       "ovpack: cannot replace 'dir'",
       "Is a directory"},
      {"a directory, --extract",
       Where::everywhere,
       false,
       {"--extract", "x.ovp", "--output=dir"},
       "ovpack: cannot replace 'dir'",
       "Is a directory"},
      {"a read-only folder",
       Where::unix_only,
       false,
       {"app.bin", "--output=ro/x.ovp"},
       ro_folder,
       "Permission denied"},
      {"a read-only folder, --extract",
       Where::unix_only,
       false,
       {"--extract", "x.ovp", "--output=ro/x.ovp"},
       ro_folder,
       "Permission denied"},
      {"a sticky folder, another user's file",
       Where::unix_only,
       true,
       {"app.bin", "--output=tmp/x.ovp"},
       sticky,
       "Operation not permitted"},
      {"a sticky folder, with --json",
       Where::unix_only,
       true,
       {"--json", "app.bin", "--output=tmp/x.ovp"},
       sticky,
       "Operation not permitted"},
      {"a sticky folder, --extract",
       Where::unix_only,
       true,
       {"--extract", "x.ovp", "--output=tmp/x.ovp"},
       sticky,
       "Operation not permitted"},
  };
  const std::string previous = header_bytes({.program_size = 2, .program_checksum = 0x1357}) + "zz";
  for (const auto& c : cases) {
    if (!runs_here(c.where))
      continue;
    if (c.needs_another_user && !as_nobody)
      continue;  // the user's own file in a sticky folder is theirs to replace
    SCOPED_TRACE(c.name);
    Lay();
    MakeDir("dir");
    WriteFile("dir/keep", "kept");
    for (const auto& [folder, mode] : {std::pair<std::string, mode_t>{"ro", 0555}, {"tmp", 01777}}) {
      MakeDir(folder);
      WriteFile(folder + "/x.ovp", previous);
      // Writable by all: only the folder stands in the way.
      ASSERT_EQ(chmod(Path(folder + "/x.ovp").c_str(), 0666), 0);
      ASSERT_EQ(chmod(Path(folder).c_str(), mode), 0);
    }
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    for (const auto& [name, bytes] : Inputs())
      ASSERT_EQ(chmod(Path(name).c_str(), 0644), 0);
    const RunResult r = Run(c.args, {.as_nobody = as_nobody && c.where == Where::unix_only});
    EXPECT_EQ(r.out, "");
    ExpectErrorLine(r.err, c.head, c.reason);
    EXPECT_EQ(r.status, 1);
    ExpectUntouched({"app.bin", "app.hex", "cfg.bin", "dir", "ro", "sub", "tmp", "x.ovp"});
    EXPECT_EQ(Entries("dir"), std::vector<std::string>{"keep"});
    for (const std::string folder : {"ro", "tmp"}) {
      EXPECT_EQ(Entries(folder), std::vector<std::string>{"x.ovp"}) << folder;
      EXPECT_EQ(hex_dump(ReadFile(folder + "/x.ovp")), hex_dump(previous)) << folder;
    }
    ASSERT_EQ(chmod(Path("ro").c_str(), 0755), 0);
  }
}

}  // namespace
