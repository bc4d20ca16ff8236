// Inputs that never end and a digest library that cannot start. An
// --expect image, an image copied from a pipe or a device, and an --add of
// a device are read no further than an image can hold; libgcrypt, which
// aborts the process when its set-up cannot open the kernel's FIPS switch,
// is set up before any temporary exists. Either way the run ends with one
// error line and exit status 1, leaves no temporary and keeps an existing
// target as it was.

#include <sys/stat.h>

#include "dfuse_files.h"
#include "end_to_end_support.h"
#include "image_records.h"

namespace {

// LeakSanitizer cannot run under ptrace; a sanitized tool would fail at its
// exit.
const char kNoLeakCheck[] = "ASAN_OPTIONS=detect_leaks=0";
const char kFipsSwitch[] = "/proc/sys/crypto/fips_enabled";
const std::string kPrevious = header_bytes({.program_size = 2, .program_checksum = 0x1357}) + "zz";
const std::string kDataFile = header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc";

// A run is allowed a minute: reading /dev/zero to the bound takes well
// under one here, and a run that would read it for ever is killed.
constexpr int kTimeLimit = 60000;

class BoundedInputTest : public OvpackTest {
 protected:
  // The inputs, and an existing file of each name the runs write.
  void Prepare() {
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    for (const auto& [name, bytes] : Inputs())
      WriteFile(name, bytes);
  }

  Files Inputs() const {
    dfuse::target flash;
    flash.elements = {{0x08000000, "abc"}};
    return {{"app.bin", "abc"},     {"app.hex", ihex_line(0, 0, "abc") + ihex_line(1, 0, "")},
            {"d.ovp", kDataFile},   {"f.dfu", dfuse::file({flash})},
            {"old.bin", kPrevious}, {"old.hex", kPrevious},
            {"old.s19", kPrevious}, {"old.txt", kPrevious}};
  }

  // The folder holds the inputs and the old outputs alone, as they were.
  void ExpectNothingChanged() {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Inputs()) {
      names.push_back(name);
      EXPECT_EQ(hex_dump(ReadFile(name)), hex_dump(bytes)) << name;
    }
    ExpectEntries(names);
  }

  static void ExpectOneErrorLine(const RunResult& r, const std::string& naming) {
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("ovpack: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(naming), std::string::npos) << r.err;
  }
};

// strace, where it can fail the tool's own calls: under a runner (Wine)
// it would fail the runner's, and a Windows program's digest library reads
// no FIPS switch. Empty otherwise.
std::string StracePath() {
  if (has_runner())
    return "";
  for (const char* path : {"/usr/bin/strace", "/bin/strace"})
    if (access(path, X_OK) == 0)
      return path;
  return "";
}

// strace failing every open of the FIPS switch with error.
std::vector<std::string> FipsSwitchFails(const std::string& strace, const std::string& error) {
  return {strace,
          "-f",
          "-qq",
          "-o",
          "/dev/null",
          "-E",
          kNoLeakCheck,
          "-P",
          kFipsSwitch,
          "-e",
          "trace=openat",
          "-e",
          "inject=openat:error=" + error};
}

struct DigestingRun {
  std::vector<std::string> args;
  std::string stdin_name = "";  // a file of the folder as standard input
};

// Every run that makes a digest: each --extract format, create runs with
// --json (a piped image is digested as it is copied), a DfuSe image (whose
// CRC is one), --verify with and without --expect, -c --json.
const DigestingRun kDigestingRuns[] = {
    {{"--extract", "d.ovp", "--output=old.hex"}},
    {{"--extract", "d.ovp", "--output=old.s19"}},
    {{"--extract", "d.ovp", "--output=old.bin"}},
    {{"--extract", "d.ovp", "--format=ti-txt", "--output=old.txt"}},
    {{"--json", "--extract", "d.ovp", "--output=old.hex"}},
    {{"--json", "app.hex", "--add=app.bin@0x1000", "--output=old.bin"}},
    {{"--json", "app.bin", "--output=old.bin"}},
    {{"--json", "-", "--output=old.bin"}, "app.hex"},
    {{"--json", "-", "--output=old.bin"}, "app.bin"},
    {{"f.dfu", "--output=old.bin"}},
    {{"--verify", "d.ovp", "--expect=app.bin"}},
    {{"--verify", "d.ovp", "--expect=-", "--format=ihex"}, "app.hex"},
    {{"--verify", "d.ovp"}},
    {{"-c", "--json", "d.ovp"}},
};

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args)
    text += (text.empty() ? "" : " ") + arg;
  return text;
}

TEST_F(BoundedInputTest, DigestLibraryThatCannotStartEndsTheRunBeforeAnyTemporary) {
  const std::string strace = StracePath();
  if (strace.empty())
    GTEST_SKIP() << "strace is not installed (Debian package strace), or the tool runs under a runner";
  const std::string line = std::string("ovpack: cannot start the digest library: it cannot open '") +
                           kFipsSwitch + "': Too many open files (allow the process more open files)\n";
  for (const DigestingRun& run : kDigestingRuns) {
    SCOPED_TRACE(Joined(run.args));
    Prepare();
    RunOptions options{.timeout_ms = kTimeLimit, .wrapper = FipsSwitchFails(strace, "EMFILE")};
    if (!run.stdin_name.empty())
      options.stdin_path = Path(run.stdin_name);
    const RunResult r = Run(run.args, options);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, line);
    EXPECT_EQ(r.status, 1);
    ExpectNothingChanged();
  }
}

// The library's own rule: a FIPS switch that is absent or refused is no
// failure; any other error is, and says its way out. A run that makes no
// digest never looks at the switch.
TEST_F(BoundedInputTest, DigestLibraryStartsByTheLibrarysOwnRule) {
  const std::string strace = StracePath();
  if (strace.empty())
    GTEST_SKIP() << "strace is not installed (Debian package strace), or the tool runs under a runner";
  const std::string head =
      std::string("ovpack: cannot start the digest library: it cannot open '") + kFipsSwitch + "': ";
  struct Case {
    std::string error;
    std::vector<std::string> args;
    std::string err;  // empty: the run works
  };
  const std::vector<Case> cases = {
      {"ENOENT", {"--verify", "d.ovp"}, ""},
      {"EACCES", {"--verify", "d.ovp"}, ""},
      {"EIO", {"--verify", "d.ovp"}, head + "Input/output error (make '" + kFipsSwitch + "' readable)\n"},
      {"EPERM",
       {"--extract", "d.ovp", "--output=old.hex"},
       head + "Operation not permitted (make '" + kFipsSwitch + "' readable)\n"},
      {"ENFILE",
       {"--verify", "d.ovp"},
       head + "Too many open files in system (the system has too many files open: end some programs)\n"},
      {"ENOMEM", {"--verify", "d.ovp"}, head + "Cannot allocate memory (free some memory)\n"},
      {"EMFILE", {"app.bin", "--output=old.bin"}, ""},
      {"EMFILE", {"app.hex", "--add=app.bin@0x1000", "--output=old.bin"}, ""},
      {"EMFILE", {"-c", "d.ovp"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error + ": " + Joined(c.args));
    Prepare();
    const RunResult r = Run(c.args, {.timeout_ms = kTimeLimit, .wrapper = FipsSwitchFails(strace, c.error)});
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.out, "");
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.status, 1);
      ExpectNothingChanged();
    }
  }
}

// What the test itself inherited (ctest's log, a make job server) would
// take the low descriptors the limit leaves: bash closes all but the
// standard three first, as a shell started from a terminal has.
const std::string kCloseInherited =
    "for fd in $(ls /proc/$$/fd); do if [ \"$fd\" -gt 2 ]; then eval \"exec $fd>&-\"; fi; done\n";

// Under a shell's `ulimit -n`: from the lowest limit a shell can start the
// tool with (its three standard files and one more) up, each run works or
// fails with one line, never aborts, and leaves no temporary; from 8 open
// files on, every one works (5 or 6 are enough here).
TEST_F(BoundedInputTest, FewOpenFilesAllowedEndInOneLineOrWork) {
  if (has_runner())
    GTEST_SKIP() << "ulimit -n limits the runner, not the tool";
  if (sanitized_build())
    GTEST_SKIP() << "the sanitizers' own memory checks need free descriptors";
  for (const DigestingRun& run : kDigestingRuns) {
    for (int limit = 4; limit <= 8; ++limit) {
      SCOPED_TRACE("ulimit -n " + std::to_string(limit) + ": " + Joined(run.args));
      Prepare();
      RunOptions options{
          .timeout_ms = kTimeLimit,
          .wrapper = {"/bin/bash", "-c",
                      kCloseInherited + "ulimit -n " + std::to_string(limit) + " && exec \"$@\"", "bash"}};
      if (!run.stdin_name.empty())
        options.stdin_path = Path(run.stdin_name);
      const RunResult r = Run(run.args, options);
      if (limit == 8 || r.status == 0) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const std::string& name : Entries())
          EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
      } else {
        ExpectOneErrorLine(r, "Too many open files");
        ExpectNothingChanged();
      }
    }
  }
}

// The tool, its standard input a pipe that `cat /dev/zero` fills: the
// tool is the process the shell became, which the time limit ends. The
// FIFO is opened once cat runs, and loses its name at once.
const char kFromAPipe[] =
    "f=$(mktemp -u) && mkfifo \"$f\" || exit 125\n"
    "cat /dev/zero > \"$f\" &\n"
    "exec < \"$f\"\nrm -f \"$f\"\nexec \"$@\"\n";

struct EndlessCase {
  std::vector<std::string> args;
  std::string err;  // the whole line
  // Standard input: none (""), a device ("/dev/zero"), or a pipe from
  // `cat /dev/zero` ("|").
  std::string input;
};

// Read no further than an image can hold: a raw --expect image to
// 0xffffffff bytes, without writing anything; a raw image at an address
// high in memory to the end of the address space, which is soon reached.
TEST_F(BoundedInputTest, EndlessInputsEndAtTheBound) {
  auto expect_bound = [](const std::string& name) {
    return "ovpack: image '" + name +
           "' given to --expect is larger than 4294967295 bytes, the most a data file holds\n";
  };
  auto address_bound = [](const std::string& name) {
    return "ovpack: image '" + name +
           "' at 0xffff0000 reaches past 4 GiB: more than 65536 bytes came from its pipe or device (give it "
           "as a regular file of its size)\n";
  };
  const std::vector<EndlessCase> cases = {
      {{"--verify", "d.ovp", "--expect=/dev/zero"}, expect_bound("/dev/zero"), ""},
      {{"--verify", "d.ovp", "--expect=/dev/zero", "--format=raw"}, expect_bound("/dev/zero"), ""},
      {{"--verify", "d.ovp", "--expect=/dev/zero", "-a0x100"}, expect_bound("/dev/zero"), ""},
      {{"--verify", "d.ovp", "--expect=-"}, expect_bound("-"), "/dev/zero"},
      {{"--verify", "d.ovp", "--expect=-"}, expect_bound("-"), "|"},
      {{"--json", "--verify", "d.ovp", "--expect=/dev/zero"}, expect_bound("/dev/zero"), ""},
      {{"app.hex", "--add=/dev/zero@0xFFFF0000", "--output=old.bin"}, address_bound("/dev/zero"), ""},
      {{"--json", "app.hex", "--add=/dev/zero@0xFFFF0000", "--output=old.bin"},
       address_bound("/dev/zero"),
       ""},
      {{"app.hex", "--add=-@0xFFFF0000", "--output=old.bin"}, address_bound("-"), "|"},
      {{"--verify", "d.ovp", "--expect=app.hex", "--add=/dev/zero@0xFFFF0000"},
       address_bound("/dev/zero"),
       ""},
  };
  for (const EndlessCase& c : cases) {
    SCOPED_TRACE(Joined(c.args) + " < " + c.input);
    Prepare();
    RunOptions options{.timeout_ms = kTimeLimit, .stdin_path = c.input == "|" ? "" : c.input};
    if (c.input == "|")
      options.wrapper = {"/bin/sh", "-c", kFromAPipe, "sh"};
    const RunResult r = Run(c.args, options);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    ExpectNothingChanged();
  }
}

// Copies from /dev/zero that would go on to 4 GiB, each in a folder on a
// tmpfs of 64 MiB of its own (a mount namespace of the run's, as root):
// the bound or the full tmpfs ends the copy, with one line that names the
// input, and the tmpfs is left empty.
TEST_F(BoundedInputTest, EndlessSpoolsEndOnASmallTmpfs) {
  if (geteuid() != 0 || !have_tool("unshare") || !have_tool("mount") || !have_tool("timeout"))
    GTEST_SKIP() << "needs root, unshare, mount and timeout";
  const std::string probe =
      "unshare -m --propagation private sh -c 'mount -t tmpfs -o size=1m ovpack-probe \"$0\"' " + dir_ +
      " >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0)
    GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace here";
  // The run's folder is small/, the tmpfs; what is left in it is listed
  // into left before the namespace, and the tmpfs, go. The shell waits for
  // the tool, so the tool has a time limit of its own.
  const std::string script =
      "mkdir small && mount -t tmpfs -o size=64m ovpack-spool small && cd small || exit 125\n"
      "timeout -s KILL 50 \"$@\"; status=$?\nls -A > ../left\nexit $status\n";
  struct Case {
    std::vector<std::string> args;
    std::string stdin_path;
  };
  const std::vector<Case> cases = {
      {{"--verify", "../d.ovp", "--expect=/dev/zero", "--format=ihex"}, ""},
      {{"--verify", "../d.ovp", "--expect=-", "--format=srec"}, "/dev/zero"},
      {{"-", "--format=ihex", "--output=out.bin"}, "/dev/zero"},
      {{"--json", "-", "--format=ihex", "--output=out.bin"}, "/dev/zero"},
      {{"../app.hex", "--add=/dev/zero@0x10000", "--output=out.bin"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    Prepare();
    const RunResult r =
        Run(c.args, {.timeout_ms = kTimeLimit,
                     .wrapper = {"unshare", "-m", "--propagation", "private", "/bin/sh", "-c", script, "sh"},
                     .stdin_path = c.stdin_path});
    ASSERT_NE(r.status, 125) << "the tmpfs could not be mounted: " << r.err;
    EXPECT_EQ(r.out, "");
    ExpectOneErrorLine(r, c.stdin_path.empty() ? "'/dev/zero'" : "'-'");
    EXPECT_EQ(ReadFile("left"), "") << "left on the tmpfs";
    std::filesystem::remove(Path("left"));
    std::filesystem::remove(Path("small"));
    ExpectNothingChanged();
  }
}

}  // namespace
