// Fault injection on the real binary: the disk fills, the data file cannot
// be replaced, the image changes while it is read or its name changes after
// it, the process is killed in the middle of the copy, inputs are FIFOs
// nobody writes to. After every failure an existing "ovpack.bin" must be
// byte for byte what it was, and no temporary file may be left behind.
//
// Timing is made deterministic with FIFOs: the image is a FIFO whose writer
// is the test. The tool only sees the end of the image when the test closes
// its write end.

#include "end_to_end_support.h"

namespace {

using namespace std::string_literals;

const std::string kPrevious = header_bytes({.program_size = 2, .program_checksum = 0x1357}) + "zz";
const std::string kNoWriter = "it is a FIFO that no process is writing to";

// 1 MiB of 'K': 524,288 words of 0x4b4b, a multiple of 65536 of them, so
// the program checksum is 0.
const std::string kLargeImage(1 << 20, 'K');

class FaultTest : public OvpackTest {
 protected:
  void SetUp() override {
    OvpackTest::SetUp();
    // A write to a FIFO whose reader died must fail the test, not kill it.
    signal(SIGPIPE, SIG_IGN);
  }

  // A write end of a new FIFO NAME that no reader holds yet: opening the
  // FIFO read-write first lends it a reader, so the write-only open does not
  // block. The tool then finds a writer at once, as with a process
  // substitution. Close-on-exec, or the tool itself would hold a writer.
  int MakeFedFifo(const std::string& name) {
    EXPECT_EQ(mkfifo(Path(name).c_str(), 0600), 0) << std::strerror(errno);
    const int both = open(Path(name).c_str(), O_RDWR | O_CLOEXEC);
    const int writer = open(Path(name).c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(both, 0) << std::strerror(errno);
    EXPECT_GE(writer, 0) << std::strerror(errno);
    close(both);
    return writer;
  }

  // Waits until the FIFO behind WRITER has a reader: until then poll()
  // reports POLLERR on the write end.
  static bool WaitForReader(int writer) {
    for (int waited_ms = 0; waited_ms < 10000; ++waited_ms) {
      struct pollfd p = {writer, POLLOUT, 0};
      if (poll(&p, 1, 0) == 1 && (p.revents & POLLERR) == 0)
        return true;
      usleep(1000);
    }
    ADD_FAILURE() << "the tool never opened the FIFO";
    return false;
  }

  static bool WriteAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        ADD_FAILURE() << "write to the FIFO: " << std::strerror(errno);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The temporary the run with PID makes for TARGET, "TARGET.<pid>-<random
  // part>.tmp", once it exists (10 s at most); a name of no file if none
  // appears.
  std::string TemporaryOf(const std::string& target, pid_t pid) const {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string prefix = target.substr(folder.size()) + "." + std::to_string(pid) + "-";
    for (int waited_ms = 0; waited_ms < 10000; ++waited_ms) {
      for (const std::string& name : Entries(folder)) {
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() + 4 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0)
          return folder + name;
      }
      usleep(1000);
    }
    return folder + prefix + "none.tmp";
  }

  // Packs a FIFO image over kPrevious and sends SIGNO to the tool while it
  // is blocked half-way through the image, with part of the new data file
  // in its temporary, whose name goes to *temporary.
  RunResult SignalDuringTheCopy(int signo, std::string* temporary) {
    WriteFile("ovpack.bin", kPrevious);
    const int writer = MakeFedFifo("img");
    const Started started = Start({"img"});
    if (WaitForReader(writer))
      WriteAll(writer, kLargeImage.substr(0, kLargeImage.size() / 2));
    *temporary = TemporaryOf("ovpack.bin", started.pid);
    std::error_code ec;
    for (int waited_ms = 0; waited_ms < 10000; ++waited_ms) {
      if (std::filesystem::file_size(Path(*temporary), ec) > 84 && !ec)
        break;
      usleep(1000);
    }
    EXPECT_TRUE(std::filesystem::exists(Path(*temporary)));
    kill(started.pid, signo);
    const RunResult r = Finish(started);
    close(writer);
    return r;
  }

  // Feeds a whole content to the tool through WRITER and closes it.
  static void Feed(int writer, const std::string& bytes) {
    if (WaitForReader(writer))
      WriteAll(writer, bytes);
    close(writer);
  }

  void ExpectPreviousKept(const std::vector<std::string>& others) {
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(kPrevious));
    std::vector<std::string> names = others;
    names.push_back("ovpack.bin");
    ExpectEntries(names);
  }
};

// 200,000 bytes of 0x01: 100,000 words of 0x0101 = 257 sum to 25,700,000,
// which is 0x26a0 modulo 65536. Several stdio buffers long, so the writes
// go out in more than one piece.
const std::string kImage(200000, '\x01');
const std::string kImageDataFile =
    header_bytes({.program_size = 200000, .program_checksum = 0x26a0}) + kImage;

TEST_F(FaultTest, DiskFullAtAnyPointOfTheWrite) {
  const rlim_t total = kImageDataFile.size();
  const std::vector<std::pair<const char*, rlim_t>> limits = {
      {"nothing fits", 0},           {"one header byte", 1},       {"half the header", 42},
      {"all but a header byte", 83}, {"the header only", 84},      {"one image byte", 85},
      {"one stdio buffer", 65536},   {"inside the image", 100001}, {"all but the last byte", total - 1},
  };
  for (const auto& [name, limit] : limits) {
    SCOPED_TRACE(std::string(name) + ", limit " + std::to_string(limit));
    WriteFile("app.bin", kImage);
    WriteFile("ovpack.bin", kPrevious);
    const RunResult r = Run({"app.bin", "-v1"}, {.file_size_limit = limit});
    EXPECT_EQ(r.out, "");
    ExpectErrorLine(r.err, "ovpack: cannot write 'ovpack.bin'", "File too large");
    EXPECT_EQ(r.status, 1);
    ExpectPreviousKept({"app.bin"});
  }

  SCOPED_TRACE("a limit of exactly the data file's size");
  const RunResult r = Run({"app.bin"}, {.file_size_limit = total});
  EXPECT_EQ(r.out, "program checksum 0x26a0\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ReadFile("ovpack.bin") == kImageDataFile);
  ExpectEntries({"app.bin", "ovpack.bin"});
}

TEST_F(FaultTest, DataFileAsItsOwnImage) {
  // A packer that truncated its output before reading its input would lose
  // the program here; the old file must come through whole, and stay whole
  // when the write fails.
  const std::string old_file = kImageDataFile;
  const std::uint16_t checksum =
      0x26a0 + word_sum(header_bytes({.program_size = 200000, .program_checksum = 0x26a0}));
  WriteFile("ovpack.bin", old_file);
  RunResult r = Run({"ovpack.bin"}, {.file_size_limit = 84 + 100000});
  ExpectErrorLine(r.err, "ovpack: cannot write 'ovpack.bin'", "File too large");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ReadFile("ovpack.bin") == old_file);
  ExpectEntries({"ovpack.bin"});

  r = Run({"ovpack.bin"});
  char line[64];
  snprintf(line, sizeof line, "program checksum 0x%04x\n", checksum);
  EXPECT_EQ(r.out, line);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const std::string wrapped = ReadFile("ovpack.bin");
  EXPECT_TRUE(wrapped == header_bytes({.program_size = 200084, .program_checksum = checksum}) + old_file);
  ExpectEntries({"ovpack.bin"});
}

TEST_F(FaultTest, DataFileNameTakenByAFullDirectory) {
  WriteFile("app.bin", "abc");
  MakeDir("ovpack.bin");
  WriteFile("ovpack.bin/keep", "kept");
  const RunResult r = Run({"app.bin"});
  EXPECT_EQ(r.out, "");
  ExpectErrorLine(r.err, "ovpack: cannot replace 'ovpack.bin'", "Is a directory");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Entries("ovpack.bin"), std::vector<std::string>{"keep"});
  EXPECT_EQ(ReadFile("ovpack.bin/keep"), "kept");
  ExpectEntries({"app.bin", "ovpack.bin"});
}

// What becomes of the name "img" once the tool has read the image to its
// end, before the data file is replaced.
enum class Then { stay, vanish, become_directory, become_other_fifo };

TEST_F(FaultTest, ImageIsReadOnce) {
  // Words 0x3130 0x3332 0x3534 0x3736 0x3938 0x6261 0x6463 0x6665 sum to
  // 0x2372d: program checksum 0x372d. Whatever happens to the name after
  // the read, the data file holds the bytes that were read and summed.
  const std::string first = "0123456789abcdef";
  const std::vector<std::pair<const char*, Then>> cases = {
      {"stays", Then::stay},
      {"vanishes", Then::vanish},
      {"becomes a directory", Then::become_directory},
      {"becomes a FIFO that nobody writes", Then::become_other_fifo},
  };
  for (const auto& [name, then] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("ovpack.bin", kPrevious);
    const int writer = MakeFedFifo("img");
    const Started started = Start({"img"});
    if (WaitForReader(writer))
      WriteAll(writer, first);
    switch (then) {
      case Then::stay:
        break;
      case Then::vanish:
        EXPECT_EQ(unlink(Path("img").c_str()), 0);
        break;
      case Then::become_directory:
        EXPECT_EQ(unlink(Path("img").c_str()), 0);
        MakeDir("img");
        break;
      case Then::become_other_fifo:
        EXPECT_EQ(unlink(Path("img").c_str()), 0);
        EXPECT_EQ(mkfifo(Path("img").c_str(), 0600), 0);
        break;
    }
    close(writer);  // the end of the image
    const RunResult r = Finish(started, 5000);
    EXPECT_EQ(r.out, "program checksum 0x372d\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")),
              hex_dump(header_bytes({.program_size = 16, .program_checksum = 0x372d}) + first));
    std::vector<std::string> left = {"ovpack.bin"};
    if (then != Then::vanish)
      left.push_back("img");
    ExpectEntries(left);
  }
}

// What becomes of the target while the image is still being read: a
// replace that can no longer work is found before the report, which is
// never given for a file that is not written.
TEST_F(FaultTest, TargetThatCannotBeReplacedOnceTheImageHasEnded) {
  const bool as_nobody = geteuid() == 0;  // root writes into any folder
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void()> change;
    std::string err;
    bool temporary_stays;  // a folder that takes no new name lets none be removed either
  };
  const std::string folder_closed =
      "ovpack: cannot replace 'out/x.ovp': its folder 'out' no longer takes a new file: Permission denied";
  auto become_directory = [&] {
    EXPECT_EQ(unlink(Path("out/x.ovp").c_str()), 0);
    EXPECT_EQ(mkdir(Path("out/x.ovp").c_str(), 0777), 0);
  };
  auto close_folder = [&] { EXPECT_EQ(chmod(Path("out").c_str(), 0555), 0); };
  const std::vector<Case> cases = {
      {"becomes a directory",
       {"img", "--output=out/x.ovp"},
       become_directory,
       "ovpack: cannot replace 'out/x.ovp': Is a directory",
       false},
      {"becomes a directory, with --json",
       {"--json", "img", "--output=out/x.ovp"},
       become_directory,
       "ovpack: cannot replace 'out/x.ovp': Is a directory",
       false},
      {"its folder becomes read-only", {"img", "--output=out/x.ovp"}, close_folder, folder_closed, true},
      {"its folder becomes read-only, with -q",
       {"-q", "img", "--output=out/x.ovp"},
       close_folder,
       folder_closed,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    MakeDir("out");
    ASSERT_EQ(chmod(Path("out").c_str(), 0777), 0);
    WriteFile("out/x.ovp", kPrevious);
    ASSERT_EQ(chmod(Path("out/x.ovp").c_str(), 0666), 0);
    const int writer = MakeFedFifo("img");
    ASSERT_EQ(chmod(Path("img").c_str(), 0666), 0);
    const Started started = Start(c.args, {.as_nobody = as_nobody});
    if (WaitForReader(writer))
      WriteAll(writer, kLargeImage.substr(0, kLargeImage.size() / 2));
    // The change comes once the run has made its temporary, having found
    // the target and its folder as they were.
    const std::string temporary = TemporaryOf("out/x.ovp", started.pid);
    EXPECT_TRUE(std::filesystem::exists(Path(temporary)));
    c.change();
    close(writer);  // the end of the image
    const RunResult r = Finish(started, 5000);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + "\n");
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(chmod(Path("out").c_str(), 0755), 0);
    ExpectEntries({"img", "out"});
    std::vector<std::string> left = {"x.ovp"};
    if (c.temporary_stays)
      left.push_back(temporary.substr(4));
    EXPECT_EQ(Entries("out"), left);
    if (IsDirectory("out/x.ovp")) {
      EXPECT_TRUE(Entries("out/x.ovp").empty());
    } else {
      EXPECT_EQ(hex_dump(ReadFile("out/x.ovp")), hex_dump(kPrevious));
    }
  }
}

TEST_F(FaultTest, KilledInTheMiddleOfTheCopy) {
  std::string temporary;
  const RunResult r = SignalDuringTheCopy(SIGKILL, &temporary);
  EXPECT_EQ(r.status, 128 + SIGKILL);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");

  // The old data file is whole; what the kill leaves is the temporary,
  // named after the killed process, holding the header's place (zeros: the
  // header is written once the image has ended) and a beginning of the
  // image.
  const std::string expected = std::string(84, '\0') + kLargeImage;
  EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(kPrevious));
  ExpectEntries({"img", "ovpack.bin", temporary});
  const std::string partial = ReadFile(temporary);
  EXPECT_GT(partial.size(), 84u);
  EXPECT_LT(partial.size(), expected.size());
  EXPECT_TRUE(partial == expected.substr(0, partial.size()))
      << "the temporary is not the header's place and a beginning of the image";
}

TEST_F(FaultTest, InterruptedInTheMiddleOfTheCopy) {
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signo));
    std::string temporary;
    const RunResult r = SignalDuringTheCopy(signo, &temporary);
    // The signal still ends the run, and takes the temporary with it.
    EXPECT_EQ(r.status, 128 + signo);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(kPrevious));
    ExpectEntries({"img", "ovpack.bin"});
    std::filesystem::remove(Path("img"));
  }
}

TEST_F(FaultTest, FifoWithoutWriterIsRefusedAtOnce) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"-ffifo", "app.bin"}, "ovpack: cannot open option file 'fifo': " + kNoWriter},
      {{"fifo"}, "ovpack: cannot open image 'fifo': " + kNoWriter},
      {{"fifo", "-t58213"}, "ovpack: cannot open image 'fifo': " + kNoWriter},
      {{"-c", "fifo"}, "ovpack: cannot open data file 'fifo': " + kNoWriter},
      {{"--check", "fifo"}, "ovpack: cannot open data file 'fifo': " + kNoWriter},
  };
  WriteFile("app.bin", "abc");
  WriteFile("ovpack.bin", kPrevious);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult r = Run(c.args, {.timeout_ms = 5000});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + "\n");
    EXPECT_EQ(r.status, 1);
    ExpectPreviousKept({"app.bin", "fifo"});
  }
}

TEST_F(FaultTest, FifoWithAWriterIsRead) {
  // As with "ovpack -f <(make-settings) app.bin": the option file is a pipe
  // whose writer is running.
  WriteFile("app.bin", "abc");
  const int writer = MakeFedFifo("settings");
  const Started started = Start({"-fsettings", "app.bin"});
  Feed(writer, "-t58213\n-v1\n");
  const RunResult r = Finish(started, 5000);
  EXPECT_EQ(r.out, "program checksum 0x61c4\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(header_bytes({.target_name = "58213",
                                                                     .verify_select = 1,
                                                                     .program_size = 3,
                                                                     .program_checksum = 0x61c4}) +
                                                       "abc"));
}

// ---------------------------------------------------------------------------
// Temporary names, signals, standard output, links and permissions.

TEST_F(FaultTest, TemporaryNamesTakenBeforeTheRun) {
  // Names with the tool's own pid and a count, as another user could
  // foresee them, made after its process exists and before it starts: the
  // temporary's random part passes them by. A stale temporary longer than
  // the new file must be left alone, not written into.
  const std::string stale(5000, 'S');
  for (const int taken : {1, 100}) {
    SCOPED_TRACE(std::to_string(taken) + " names taken");
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", "abc");
    WriteFile("ovpack.bin", kPrevious);
    std::vector<std::string> names = {"app.bin", "ovpack.bin"};
    const RunResult r =
        Run({"app.bin"}, {.before_exec = [&](pid_t pid) {
              for (int n = 0; n < taken; ++n) {
                names.push_back("ovpack.bin." + std::to_string(pid) + "-" + std::to_string(n) + ".tmp");
                WriteFile(names.back(), stale);
              }
            }});
    EXPECT_EQ(r.out, "program checksum 0x61c4\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")),
              hex_dump(header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc"));
    ExpectEntries(names);
    for (const auto& name : names) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
        EXPECT_TRUE(ReadFile(name) == stale) << name;
      }
    }
  }
}

TEST_F(FaultTest, SignalsTheCallerIgnoredOrThatMustNotEndTheRun) {
  // Ignored by the caller as nohup or a background job would; SIGPIPE and
  // SIGXFSZ the tool ignores itself. None of them may end the run.
  const std::string expected = header_bytes({.program_size = 1 << 20}) + kLargeImage;
  for (int signo : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(signo));
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("ovpack.bin", kPrevious);
    const int writer = MakeFedFifo("img");
    std::vector<int> ignored;
    if (signo != SIGPIPE && signo != SIGXFSZ)
      ignored.push_back(signo);
    const Started started = Start({"img"}, {.ignored_signals = ignored});
    if (WaitForReader(writer))
      WriteAll(writer, kLargeImage.substr(0, kLargeImage.size() / 2));
    const std::string temporary = TemporaryOf("ovpack.bin", started.pid);
    std::error_code ec;
    for (int waited_ms = 0; waited_ms < 10000; ++waited_ms) {
      if (std::filesystem::file_size(Path(temporary), ec) > 84 && !ec)
        break;
      usleep(1000);
    }
    kill(started.pid, signo);
    WriteAll(writer, kLargeImage.substr(kLargeImage.size() / 2));
    close(writer);
    const RunResult r = Finish(started);
    EXPECT_EQ(r.out, "program checksum 0x0000\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ReadFile("ovpack.bin") == expected);
    ExpectEntries({"img", "ovpack.bin"});
  }
}

TEST_F(FaultTest, EveryEndingSignalRemovesTheTemporary) {
  for (int signo : {SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGABRT}) {
    SCOPED_TRACE(strsignal(signo));
    std::string temporary;
    const RunResult r = SignalDuringTheCopy(signo, &temporary);
    EXPECT_EQ(r.status, 128 + signo);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(kPrevious));
    ExpectEntries({"img", "ovpack.bin"});
    std::filesystem::remove(Path("img"));
  }
}

TEST_F(FaultTest, ReportThatCannotBeWrittenKeepsThePreviousFile) {
  // The checksum line is printed and flushed before the rename.
  struct Case {
    const char* name;
    RunOptions options;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a full disk", {.stdout_path = "/dev/full"}, "No space left on device"},
      {"a reader that is gone (| head -c0)", {.stdout_reader_gone = true}, "Broken pipe"},
      {"none at all (>&-)", {.stdout_closed = true}, "Bad file descriptor"},
  };
  WriteFile("app.bin", "abc");
  WriteFile("ovpack.bin", kPrevious);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Run({"app.bin"}, c.options);
    EXPECT_EQ(r.err, "ovpack: cannot write standard output: " + c.reason + "\n");
    EXPECT_EQ(r.status, 1);
    ExpectPreviousKept({"app.bin"});
  }
}

TEST_F(FaultTest, EndlessInputsAreBounded) {
  WriteFile("app.bin", "abc");
  WriteFile("ovpack.bin", kPrevious);
  for (const std::string name : {"/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(name);
    const RunResult r = Run({"-f" + name, "app.bin"}, {.timeout_ms = 10000});
    // Random lines that look like options get warnings; those are bounded
    // with the file, and the error line comes last. A random line can also
    // be an option the run refuses ("-cX", a file name with a blank): the
    // reading stops there, with that usage error last.
    const std::string line = "ovpack: option file '" + name + "' is larger than 1 MiB\n";
    EXPECT_LT(r.out.size() + r.err.size(), 200000u);
    ASSERT_GE(r.err.size(), line.size());
    const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    if (name == "/dev/urandom" && r.status == 2) {
      EXPECT_EQ(last.rfind("ovpack: option file '/dev/urandom' line ", 0), 0u) << last;
      EXPECT_EQ(last.substr(last.size() - 21), " (see ovpack --help)\n") << last;
    } else {
      EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line);
      EXPECT_EQ(r.status, 1);
    }
    ExpectPreviousKept({"app.bin"});
  }
}

TEST_F(FaultTest, PipeAsImage) {
  // producer | ovpack /dev/stdin
  WriteFile("ovpack.bin", kPrevious);
  const int writer = MakeFedFifo("pipe");
  const Started started = Start({"/dev/stdin"}, {.stdin_path = Path("pipe")});
  Feed(writer, kImage);
  const RunResult r = Finish(started);
  EXPECT_EQ(r.out, "program checksum 0x26a0\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ReadFile("ovpack.bin") == kImageDataFile);
  ExpectEntries({"ovpack.bin", "pipe"});
}

struct LinkCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // link name, its contents
  std::vector<std::string> dirs;
  Files files;
  mode_t mode;           // of "real.bin", when it is among the files
  std::string replaced;  // the file that gets the new data; empty: none
  std::string err;       // empty: the run succeeds
};

TEST_F(FaultTest, LinksAndPermissions) {
  const std::string packed = header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc";
  const std::vector<LinkCase> cases = {
      {"link to a file in another directory",
       {{"ovpack.bin", "out/real.bin"}},
       {"out"},
       {{"out/real.bin", kPrevious}},
       0644,
       "out/real.bin",
       ""},
      {"chain of links, absolute and relative",
       {{"ovpack.bin", "@/hop"}, {"hop", "out/real.bin"}},
       {"out"},
       {{"out/real.bin", kPrevious}},
       0644,
       "out/real.bin",
       ""},
      {"dangling link creates its target",
       {{"ovpack.bin", "out/new.bin"}},
       {"out"},
       {},
       0,
       "out/new.bin",
       ""},
      {"link loop",
       {{"ovpack.bin", "a"}, {"a", "ovpack.bin"}},
       {},
       {},
       0,
       "",
       "ovpack: cannot write 'ovpack.bin': Too many levels of symbolic links"},
      {"mode 0600 kept", {}, {}, {{"ovpack.bin", kPrevious}}, 0600, "ovpack.bin", ""},
      {"mode 0751 kept", {}, {}, {{"ovpack.bin", kPrevious}}, 0751, "ovpack.bin", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", "abc");
    for (const auto& d : c.dirs)
      MakeDir(d);
    for (const auto& [name, bytes] : c.files) {
      WriteFile(name, bytes);
      ASSERT_EQ(chmod(Path(name).c_str(), c.mode), 0);
    }
    for (const auto& [name, target] : c.links) {
      const std::string to = target[0] == '@' ? dir_ + target.substr(1) : target;
      ASSERT_EQ(symlink(to.c_str(), Path(name).c_str()), 0) << std::strerror(errno);
    }
    const RunResult r = Run({"app.bin"}, {.umask_value = 027});
    const std::vector<std::string> before = Entries();
    if (!c.err.empty()) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err + "\n");
      EXPECT_EQ(r.status, 1);
      continue;
    }
    EXPECT_EQ(r.out, "program checksum 0x61c4\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(hex_dump(ReadFile(c.replaced)), hex_dump(packed));
    struct stat st;
    for (const auto& [name, target] : c.links) {
      ASSERT_EQ(lstat(Path(name).c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << name << " is still a link";
    }
    ASSERT_EQ(stat(Path(c.replaced).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.files.empty() ? 0640u : c.mode);
    for (const auto& d : c.dirs)
      EXPECT_EQ(Entries(d).size(), 1u) << "no temporary left in " << d;
  }
}

TEST_F(FaultTest, OwnerKeptAndOtherHardLinksKeepTheOldData) {
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file to another owner needs root";
  WriteFile("app.bin", "abc");
  WriteFile("ovpack.bin", kPrevious);
  ASSERT_EQ(chown(Path("ovpack.bin").c_str(), 65534, 65534), 0);
  ASSERT_EQ(link(Path("ovpack.bin").c_str(), Path("other.bin").c_str()), 0);
  const RunResult r = Run({"app.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat(Path("ovpack.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_nlink, 1u) << "replaced as a new file";
  EXPECT_EQ(hex_dump(ReadFile("other.bin")), hex_dump(kPrevious));
}

TEST_F(FaultTest, DataFileTheUserCannotWriteIsRefused) {
  // Root may write any file, so the tool runs as nobody; the directory is
  // open to all, so only the file's own permission stands in the way.
  if (geteuid() == 0) {
    if (access(binary_.c_str(), X_OK) != 0)
      GTEST_SKIP() << "the tool cannot be run as another user from here";
  }
  const bool as_nobody = geteuid() == 0;
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  WriteFile("app.bin", "abc");
  for (const mode_t mode : {0444, 0644}) {
    SCOPED_TRACE(mode);
    WriteFile("ovpack.bin", kPrevious);
    ASSERT_EQ(chmod(Path("ovpack.bin").c_str(), mode), 0);
    if (!as_nobody && mode == 0644)
      continue;  // a file of one's own with write permission
    const RunResult r = Run({"app.bin"}, {.as_nobody = as_nobody});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ovpack: cannot write 'ovpack.bin': Permission denied\n");
    EXPECT_EQ(r.status, 1);
    ExpectPreviousKept({"app.bin"});
  }
}

}  // namespace
