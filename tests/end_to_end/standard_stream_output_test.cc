// An output that is the run's own standard output or error: a build log
// the shell appends to (`>> build.log`), or a pipe. Renamed over, the log
// would lose what it held; written to, the pipe would get the data file.
// Either is refused before anything is written, by whatever name it is
// given.

#include "end_to_end_support.h"

namespace {

const std::string kPacked = header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc";
const std::string kLog = "log\n";

// The shell lines that give the tool a stream appended to "log". The second
// says "ran" after the tool: a run under Wine with neither output nor
// error line would be taken for a fault of Wine's and run again.
const std::vector<std::string> kStdoutToLog = {"sh", "-c", "exec \"$0\" \"$@\" >> log"};
const std::vector<std::string> kStderrToLog = {"sh", "-c", "\"$0\" \"$@\" 2>> log; s=$?; echo ran; exit $s"};

enum class Stream { stdout_pipe, stdout_log, stderr_pipe, stderr_log };

struct StreamCase {
  std::string output;  // the name given to --output
  Stream stream;
  bool unix_name;  // a name only a Unix system has
};

class StandardStreamOutputTest : public OvpackTest {};

TEST_F(StandardStreamOutputTest, OutputThatIsStandardOutputOrErrorIsRefused) {
  const std::vector<StreamCase> cases = {
      {"/dev/stdout", Stream::stdout_log, true},     {"/dev/fd/1", Stream::stdout_log, true},
      {"/proc/self/fd/1", Stream::stdout_log, true}, {"log", Stream::stdout_log, false},
      {"./log", Stream::stdout_log, false},          {"/dev/stdout", Stream::stdout_pipe, true},
      {"/dev/fd/1", Stream::stdout_pipe, true},      {"/proc/self/fd/1", Stream::stdout_pipe, true},
      {"/dev/stderr", Stream::stderr_pipe, true},    {"/dev/fd/2", Stream::stderr_pipe, true},
      {"/dev/stderr", Stream::stderr_log, true},     {"log", Stream::stderr_log, false},
  };
  const std::vector<std::vector<std::string>> modes = {
      {"app.bin"},
      {"--extract", "d.bin", "--format=ihex"},
  };
  for (const auto& mode : modes) {
    for (const auto& c : cases) {
      if (c.unix_name && is_windows_program())
        continue;
      const bool to_log = c.stream == Stream::stdout_log || c.stream == Stream::stderr_log;
      const bool is_stdout = c.stream == Stream::stdout_log || c.stream == Stream::stdout_pipe;
      SCOPED_TRACE(mode[0] + " --output=" + c.output +
                   (is_stdout ? ", standard output" : ", standard error") +
                   (to_log ? " appended to a file" : " a pipe"));
      std::filesystem::remove_all(dir_);
      ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
      WriteFile("app.bin", "abc");
      WriteFile("d.bin", kPacked);
      WriteFile("log", kLog);
      std::vector<std::string> args = mode;
      args.push_back("--output=" + c.output);
      RunOptions options;
      if (to_log)
        options.wrapper = is_stdout ? kStdoutToLog : kStderrToLog;
      const RunResult r = Run(args, options);
      const std::string line = "ovpack: '" + c.output + "' is standard " + (is_stdout ? "output" : "error") +
                               ": give a file name\n";
      EXPECT_EQ(r.out, c.stream == Stream::stderr_log ? "ran\n" : "");
      EXPECT_EQ(r.status, 1);
      if (c.stream == Stream::stderr_log) {
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadFile("log"), kLog + line);
      } else {
        EXPECT_EQ(r.err, line);
        EXPECT_EQ(hex_dump(ReadFile("log")), hex_dump(kLog));
      }
      ExpectEntries({"app.bin", "d.bin", "log"});
      EXPECT_EQ(hex_dump(ReadFile("d.bin")), hex_dump(kPacked));
    }
  }
}

// Only the stream's own file is refused: another output beside a log the
// report is appended to is written as ever.
TEST_F(StandardStreamOutputTest, OtherOutputBesideARedirectedLogIsWritten) {
  WriteFile("app.bin", "abc");
  WriteFile("log", kLog);
  const RunResult r = Run({"app.bin", "--output=new.bin"}, {.wrapper = kStdoutToLog});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile("log"), kLog + "new.bin: program checksum 0x61c4\n");
  EXPECT_EQ(hex_dump(ReadFile("new.bin")), hex_dump(kPacked));
  ExpectEntries({"app.bin", "log", "new.bin"});
}

// A standard output the caller closed (>&-) is the next file the run opens,
// here the image it reads: that is no stream to refuse, and the run fails
// as it always did, at its report.
TEST_F(StandardStreamOutputTest, ClosedStandardOutputIsNoStream) {
  if (is_windows_program())
    GTEST_SKIP() << "a Unix shell's closed descriptor";
  WriteFile("app.bin", "abc");
  const RunResult r = Run({"app.bin", "--output=app.bin"}, {.stdout_closed = true});
  EXPECT_EQ(r.err, "ovpack: cannot write standard output: Bad file descriptor\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile("app.bin"), "abc");
  ExpectEntries({"app.bin"});
}

}  // namespace
