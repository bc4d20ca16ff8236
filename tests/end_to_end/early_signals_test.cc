// A broken pipe and a file size limit before any data file is written: a
// piped image spooled past `ulimit -f`, a report or the notes of an option
// file written into a pipe whose reader is gone. Each is a write that
// fails, reported with its reason and exit status 1, never a run ended by
// SIGXFSZ (153) or SIGPIPE (141) without a line. And an abort once the
// temporary exists, which must not leave it.

#include "end_to_end_support.h"

namespace {

const std::string kPacked = header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc";

class EarlySignalsTest : public OvpackTest {};

TEST_F(EarlySignalsTest, PipedImageSpooledPastTheFileSizeLimit) {
  // The spool takes the whole pipe before the image is read, so the limit
  // is met before the zeros could be found to be no Intel HEX.
  const std::vector<std::string> feed = {"sh", "-c", "head -c 2000000 /dev/zero | exec \"$0\" \"$@\""};
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"the image", {"-", "--format=ihex", "--output=o.bin"}},
      {"an --add image", {"app.bin", "--add=-@0x1000", "--format=raw", "--output=o.bin"}},
      {"the --expect image of --verify", {"--verify", "d.bin", "--expect=-", "--format=ihex"}},
  };
  WriteFile("app.bin", "abc");
  WriteFile("d.bin", kPacked);
  for (const auto& [name, args] : cases) {
    SCOPED_TRACE(name);
    const RunResult r = Run(args, {.file_size_limit = 100 * 1024, .wrapper = feed});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ovpack: cannot copy image '-' from its pipe to a temporary file: File too large\n");
    EXPECT_EQ(r.status, 1);
    ExpectEntries({"app.bin", "d.bin"});
    EXPECT_EQ(hex_dump(ReadFile("d.bin")), hex_dump(kPacked));
  }
}

TEST_F(EarlySignalsTest, ReportIntoAPipeWhoseReaderIsGone) {
  const std::string broken = "ovpack: cannot write standard output: Broken pipe\n";
  const std::string note_warning =
      "ovpack: warning: option file 'notes.txt' line 1: unknown option '--zz' is skipped\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"--check", {"--check", "d.bin"}, broken},
      {"-c", {"-c"}, broken},
      {"--verify", {"--verify", "d.bin"}, broken},
      {"--help", {"--help"}, broken},
      {"the notes of an option file, with -c", {"-fnotes.txt", "-c"}, note_warning + broken},
      {"the notes of an option file, with --extract",
       {"-fnotes.txt", "--extract", "d.bin", "--output=x.bin", "--format=raw"},
       note_warning + broken},
  };
  WriteFile("d.bin", kPacked);
  WriteFile("ovpack.bin", kPacked);
  WriteFile("notes.txt", "--zz\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Run(c.args, {.stdout_reader_gone = true});
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    ExpectEntries({"d.bin", "notes.txt", "ovpack.bin"});
  }
}

// Out of file descriptors, libgcrypt aborts when it first reads its FIPS
// setting, which here comes once the temporary exists: the abort must take
// the temporary with it. (Where the library is set up first, or does not
// abort, the run ends otherwise; it must leave no temporary either way.)
TEST_F(EarlySignalsTest, AbortLeavesNoTemporary) {
  WriteFile("d.bin", kPacked);
  const RunResult r = Run({"--extract", "d.bin", "--output=ex.hex"},
                          {.wrapper = {"sh", "-c", "ulimit -n 5 && exec \"$0\" \"$@\""}});
  for (const auto& name : Entries())
    EXPECT_FALSE(name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) << name << " is left";
  if (r.status != 0) {
    ExpectEntries({"d.bin"});
  } else {
    ExpectEntries({"d.bin", "ex.hex"});
  }
}

}  // namespace
