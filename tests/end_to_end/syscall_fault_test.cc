// System calls of the real binary that fail or stall, by strace's fault
// injection: writes, flushes, the close, the rename and the directory flush
// fail, the rename is held up while a signal comes, the image is rewritten
// while a write is held up. After every failure before the rename an
// existing "ovpack.bin" must be byte for byte what it was, and no temporary
// file may be left behind.

#include <sys/syscall.h>

#include <chrono>
#include <thread>

#include "end_to_end_support.h"

namespace {

const std::string kPrevious = header_bytes({.program_size = 2, .program_checksum = 0x1357}) + "zz";

std::string StracePath() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"})
    if (access(path, X_OK) == 0)
      return path;
  return "";
}

// LeakSanitizer cannot run under ptrace; a sanitized tool would fail at its
// exit.
const char kNoLeakCheck[] = "ASAN_OPTIONS=detect_leaks=0";

class SyscallFaultTest : public OvpackTest {
 protected:
  void SetUp() override {
    OvpackTest::SetUp();
    strace_ = StracePath();
    if (strace_.empty())
      GTEST_SKIP() << "strace is not installed (Debian package strace)";
  }

  std::vector<std::string> Strace(const std::vector<std::string>& words) {
    std::vector<std::string> all = {strace_, "-f", "-qq", "-o", "/dev/null", "-E", kNoLeakCheck};
    all.insert(all.end(), words.begin(), words.end());
    return all;
  }

  // The number, among the calls of SYSCALL, of the first one whose trace
  // line contains TEXT, in a run of ARGS from the files that PREPARE makes.
  // In TEXT, {tmp} and {dir} stand for the file descriptors of the
  // temporary and of the directory, as the run's own openat calls returned
  // them: the numbers depend on what the tool inherited.
  int CallNumber(const std::string& syscall, const std::string& text, const std::vector<std::string>& args,
                 const std::function<void()>& prepare) {
    prepare();
    const std::string log = dir_ + ".trace";
    const std::string traced = syscall == "openat" ? syscall : "openat," + syscall;
    const RunResult r = Run(
        args, {.wrapper = {strace_, "-f", "-qq", "-o", log, "-E", kNoLeakCheck, "-e", "trace=" + traced}});
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(log);
    std::string line;
    std::string tmp = "?";
    std::string dir = "?";
    int number = 0;
    while (std::getline(in, line)) {
      const std::size_t result = line.rfind(" = ");
      if (line.find(" openat(") != std::string::npos && result != std::string::npos) {
        if (line.find(".tmp\"") != std::string::npos)
          tmp = line.substr(result + 3);
        if (line.find("\".\"") != std::string::npos)
          dir = line.substr(result + 3);
      }
      if (line.find(" " + syscall + "(") == std::string::npos)
        continue;
      ++number;
      std::string wanted = text;
      for (const auto& [name, fd] : {std::pair<std::string, std::string>{"{tmp}", tmp}, {"{dir}", dir}})
        for (std::size_t at; (at = wanted.find(name)) != std::string::npos;)
          wanted.replace(at, name.size(), fd);
      if (line.find(wanted) != std::string::npos) {
        std::filesystem::remove(log);
        return number;
      }
    }
    ADD_FAILURE() << "no call " << syscall << " with " << text;
    return 1;
  }

  void ExpectPreviousKept(const std::vector<std::string>& others) {
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(kPrevious));
    std::vector<std::string> names = others;
    names.push_back("ovpack.bin");
    ExpectEntries(names);
  }

  std::string strace_;
};

struct SyscallCase {
  const char* name;
  std::string syscall;
  std::string call;  // text of the failing call's trace line
  std::string error;
  std::string out;
  std::string err;
  bool replaced;  // the new data file is in place
};

TEST_F(SyscallFaultTest, FailingCallsAreReported) {
  const std::string packed = header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc";
  const std::string line = "program checksum 0x61c4\n";
  const std::string in_place = "ovpack: the new 'ovpack.bin' is in place but may not be on disk yet: ";
  const std::vector<SyscallCase> cases = {
      {"fstat of the image", "newfstatat", "st_size=3, ...}, AT_EMPTY_PATH", "EIO", "",
       "ovpack: cannot open image 'app.bin': Input/output error", false},
      {"write of the temporary", "write", "({tmp},", "ENOSPC", "",
       "ovpack: cannot write 'ovpack.bin': No space left on device", false},
      {"flush of the temporary", "fsync", "({tmp})", "EIO", "",
       "ovpack: cannot write 'ovpack.bin': Input/output error", false},
      {"close of the temporary", "close", "({tmp})", "EIO", "",
       "ovpack: cannot write 'ovpack.bin': Input/output error", false},
      {"rename", "rename", "ovpack.bin", "EXDEV", line,
       "ovpack: cannot replace 'ovpack.bin': Invalid cross-device link; the report above describes a data "
       "file that was not written",
       false},
      {"open of the directory", "openat", "\".\"", "EACCES", line,
       in_place + "cannot open directory '.': Permission denied", true},
      {"flush of the directory", "fsync", "({dir})", "EIO", line,
       in_place + "cannot flush directory '.': Input/output error", true},
  };
  auto prepare = [&] {
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", "abc");
    WriteFile("ovpack.bin", kPrevious);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = CallNumber(c.syscall, c.call, {"app.bin"}, prepare);
    prepare();
    const RunResult r = Run(
        {"app.bin"},
        {.wrapper = Strace({"-e", "trace=" + c.syscall, "-e",
                            "inject=" + c.syscall + ":error=" + c.error + ":when=" + std::to_string(n)})});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")), hex_dump(c.replaced ? packed : kPrevious));
    ExpectEntries({"app.bin", "ovpack.bin"});
  }
}

// A rename that fails once the report is out (a race no check before it
// can see): the error line says that the report above is of a file that
// was not written, and says nothing of a report where none was printed.
TEST_F(SyscallFaultTest, RenameThatFailsAfterTheReport) {
  const std::string data_file = header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc";
  const std::string reason = ": Invalid cross-device link";
  struct Case {
    std::vector<std::string> args;
    std::string target;
    bool reported;
    std::string described;
  };
  const std::vector<Case> cases = {
      {{"app.bin", "--output=out.bin"}, "out.bin", true, "a data file"},
      {{"--json", "app.bin", "--output=out.bin"}, "out.bin", true, "a data file"},
      {{"-q", "app.bin", "--output=out.bin"}, "out.bin", false, ""},
      {{"--extract", "x.ovp", "--output=out.bin"}, "out.bin", true, "an image"},
      {{"--json", "--extract", "x.ovp", "--output=out.bin"}, "out.bin", true, "an image"},
      {{"-q", "--extract", "x.ovp", "--output=out.bin"}, "out.bin", false, ""},
  };
  auto prepare = [&] {
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", "abc");
    WriteFile("x.ovp", data_file);
    WriteFile("out.bin", kPrevious);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const int n = CallNumber("rename", c.target, c.args, prepare);
    prepare();
    const RunResult r =
        Run(c.args, {.wrapper = Strace({"-e", "trace=rename", "-e",
                                        "inject=rename:error=EXDEV:when=" + std::to_string(n)})});
    EXPECT_EQ(r.out.empty(), !c.reported) << r.out;
    EXPECT_EQ(r.err, "ovpack: cannot replace '" + c.target + "'" + reason +
                         (c.reported ? "; the report above describes " + c.described + " that was not written"
                                     : "") +
                         "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(hex_dump(ReadFile("out.bin")), hex_dump(kPrevious));
    ExpectEntries({"app.bin", "out.bin", "x.ovp"});
  }
}

// A text image that takes several reads in each pass: 4096 records of 16
// bytes at 0x08000000, with the type 04 records the general path reads.
std::string LongHexImage() {
  std::string text;
  char line[64];
  for (unsigned address = 0; address < 0x10000; address += 16) {
    if (address % 0x10000 == 0)
      text += ":020000040800F2\n";
    unsigned sum = 16 + (address >> 8) + (address & 0xFF);
    snprintf(line, sizeof line, ":10%04X00", address);
    text += line;
    for (unsigned i = 0; i < 16; ++i) {
      const unsigned byte = (address + i * 7) & 0xFF;
      sum += byte;
      snprintf(line, sizeof line, "%02X", byte);
      text += line;
    }
    snprintf(line, sizeof line, "%02X\n", (0x100 - sum % 256) & 0xFF);
    text += line;
  }
  return text + ":00000001FF\n";
}

TEST_F(SyscallFaultTest, ReadOfATextImageThatFails) {
  // Every read of the image after the first, in either pass, fails in
  // turn: the run reports it and leaves the old data file in place.
  const std::string image = LongHexImage();
  auto prepare = [&] {
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.hex", image);
    WriteFile("ovpack.bin", kPrevious);
  };
  const int first = CallNumber("read", "\":020000040800F2", {"app.hex"}, prepare);
  int failed = 0;
  for (int n = first + 1;; ++n) {
    SCOPED_TRACE("read " + std::to_string(n - first + 1) + " of the image");
    prepare();
    const RunResult r = Run(
        {"app.hex"},
        {.wrapper = Strace({"-e", "trace=read", "-e", "inject=read:error=EIO:when=" + std::to_string(n)})});
    if (r.status == 0)
      break;  // past the last read
    ++failed;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ovpack: cannot read image 'app.hex': Input/output error\n");
    EXPECT_EQ(r.status, 1);
    ExpectPreviousKept({"app.hex"});
    ASSERT_LT(failed, 50);
  }
  EXPECT_GE(failed, 4) << "the image takes several reads in each pass";
}

// 1 MiB of 'K': 524,288 words of 0x4b4b, a multiple of 65536 of them, so
// the program checksum is 0. Longer than the writer's block, so the header
// goes out last, by a write at offset 0; a small image goes out with its
// header in one write.
const std::string kLargeImage(1 << 20, 'K');

struct HeaderWriteCase {
  const char* name;
  std::string image;
  std::string syscall;  // the call that writes the header
  std::string inject;   // what that call does instead
  std::string reason;   // of the error line; empty: the run succeeds
};

TEST_F(SyscallFaultTest, HeaderWriteThatFails) {
  const std::vector<HeaderWriteCase> cases = {
      {"large image, an error", kLargeImage, "pwrite64", "error=EIO", "Input/output error"},
      {"large image, a full disk", kLargeImage, "pwrite64", "error=ENOSPC", "No space left on device"},
      {"large image, nothing written", kLargeImage, "pwrite64", "retval=0", "Input/output error"},
      {"large image, interrupted and made again", kLargeImage, "pwrite64", "error=EINTR", ""},
      {"small image, nothing written", "abc", "write", "retval=0", "Input/output error"},
      {"small image, interrupted and made again", "abc", "write", "error=EINTR", ""},
  };
  auto prepare = [&](const std::string& image) {
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("img", image);
    WriteFile("ovpack.bin", kPrevious);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The header is the write into the temporary that starts with the
    // signature: the image's first block goes out behind zeros.
    const int n = CallNumber(c.syscall, "({tmp}, \"OV52", {"img"}, [&] { prepare(c.image); });
    prepare(c.image);
    const RunResult r =
        Run({"img"},
            {.wrapper = Strace({"-e", "trace=" + c.syscall, "-e",
                                "inject=" + c.syscall + ":" + c.inject + ":when=" + std::to_string(n)})});
    if (c.reason.empty()) {
      const bool large = c.image.size() > 3;
      EXPECT_EQ(r.out, large ? "program checksum 0x0000\n" : "program checksum 0x61c4\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      const Header header =
          large ? Header{.program_size = 1 << 20} : Header{.program_size = 3, .program_checksum = 0x61c4};
      EXPECT_TRUE(ReadFile("ovpack.bin") == header_bytes(header) + c.image) << "the data file is not whole";
      ExpectEntries({"img", "ovpack.bin"});
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "ovpack: cannot write 'ovpack.bin': " + c.reason + "\n");
      EXPECT_EQ(r.status, 1);
      ExpectPreviousKept({"img"});
    }
  }
}

// The number of the system call that process PID is stopped in, as
// /proc/PID/syscall shows it; -1 while it runs, -2 once it is gone.
long CallStoppedIn(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(in >> first))
    return -2;
  char* end = nullptr;
  const long number = std::strtol(first.c_str(), &end, 10);
  return end != first.c_str() && *end == '\0' ? number : -1;
}

// The file that the first argument of the system call PID is stopped in
// names, where that argument is a descriptor: "" when it cannot be told.
std::string FileOfCall(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, fd;
  if (!(in >> number >> fd))
    return "";
  const std::string link =
      "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(std::strtol(fd.c_str(), nullptr, 16));
  std::error_code error;
  return std::filesystem::read_symlink(link, error).string();
}

// The child of the tracer TRACER (the tool) once it is stopped in system
// call NUMBER (on a file whose name ends in SUFFIX, where one is given); -1
// if the tracer ends first or a minute goes by.
pid_t WaitForCall(pid_t tracer, long number, const std::string& suffix = "") {
  const std::string children =
      "/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children";
  const std::string stat = "/proc/" + std::to_string(tracer) + "/stat";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t child = -1;
    std::ifstream(children) >> child;
    if (child > 0 && CallStoppedIn(child) == number) {
      const std::string file = suffix.empty() ? "" : FileOfCall(child);
      if (file.size() >= suffix.size() &&
          file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        return child;
    }
    // The tracer's state, after the parenthesised command name.
    std::string line;
    std::getline(std::ifstream(stat), line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || line.compare(close, 3, ") Z") == 0)
      return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

TEST_F(SyscallFaultTest, SignalAtTheRenameCannotEndTheRun) {
  // strace holds the tool at the entry of its rename, after the checksum
  // line went out. The signal is sent once /proc shows the tool stopped
  // there, and /proc must still show it there afterwards: then the signal
  // came inside the rename, however the scheduler ran the two processes. A
  // run whose hold ended before that second look proves nothing and is made
  // again with a hold twice as long.
  if (CallStoppedIn(getpid()) == -2)
    GTEST_SKIP() << "/proc/PID/syscall cannot be read here";
  for (int signo : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signo));
    bool landed = false;
    for (int hold_ms = 250; !landed && hold_ms <= 16000; hold_ms *= 2) {
      SCOPED_TRACE("the rename held " + std::to_string(hold_ms) + " ms");
      std::filesystem::remove_all(dir_);
      ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
      WriteFile("app.bin", "abc");
      WriteFile("ovpack.bin", kPrevious);
      const Started started = Start(
          {"app.bin"}, {.wrapper = Strace({"-e", "trace=rename", "-e",
                                           "inject=rename:delay_enter=" + std::to_string(hold_ms * 1000)})});
      const pid_t tool = WaitForCall(started.pid, SYS_rename);
      if (tool > 0) {
        kill(tool, signo);
        landed = CallStoppedIn(tool) == SYS_rename;
      }
      const RunResult r = Finish(started, 60000);
      ASSERT_GT(tool, 0) << "the tool never stopped at its rename: " << r.err;
      EXPECT_EQ(r.out, "program checksum 0x61c4\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(hex_dump(ReadFile("ovpack.bin")),
                hex_dump(header_bytes({.program_size = 3, .program_checksum = 0x61c4}) + "abc"));
      ExpectEntries({"app.bin", "ovpack.bin"});
    }
    EXPECT_TRUE(landed) << "no signal came while the rename was held";
  }
}

TEST_F(SyscallFaultTest, SignalAsTheTemporaryIsCreatedRemovesIt) {
  // strace holds the tool at the exit of the open that creates its
  // temporary: the file exists, its name is not recorded yet. A signal sent
  // then must wait until the name is recorded, so that the handler removes
  // the file; as at the rename, /proc must show the tool held there both
  // before and after the signal, or the run is made again.
  if (CallStoppedIn(getpid()) == -2)
    GTEST_SKIP() << "/proc/PID/syscall cannot be read here";
  const auto prepare = [&] {
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("app.bin", "abc");
    WriteFile("ovpack.bin", kPrevious);
  };
  const int create = CallNumber("openat", "O_EXCL", {"app.bin"}, prepare);
  const auto temporary_exists = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().extension() == ".tmp")
        return true;
    return false;
  };
  bool landed = false;
  for (int hold_ms = 250; !landed && hold_ms <= 16000; hold_ms *= 2) {
    SCOPED_TRACE("the open held " + std::to_string(hold_ms) + " ms");
    prepare();
    const Started started =
        Start({"app.bin"}, {.wrapper = Strace({"-e", "trace=openat", "-e",
                                               "inject=openat:delay_exit=" + std::to_string(hold_ms * 1000) +
                                                   ":when=" + std::to_string(create)})});
    // Past the opens before it (the loader's, the image's) to the held one.
    pid_t tool = WaitForCall(started.pid, SYS_openat);
    while (tool > 0 && !temporary_exists())
      tool = WaitForCall(started.pid, SYS_openat);
    if (tool > 0 && temporary_exists()) {
      kill(tool, SIGTERM);
      landed = CallStoppedIn(tool) == SYS_openat;
    }
    const RunResult r = Finish(started, 60000);
    ASSERT_GT(tool, 0) << "the tool never stopped in an open: " << r.err;
    if (!landed)
      continue;
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(r.out, "");
    ExpectPreviousKept({"app.bin"});
  }
  EXPECT_TRUE(landed) << "no signal came while the temporary's creation was held";
}

TEST_F(SyscallFaultTest, ImageRewrittenWhileItIsReadIsDetected) {
  // The first write into the temporary, of the first block, is held up at
  // its exit (every write is held: a sanitizer's run writes to a pipe of
  // its own before main); meanwhile the words at 100000 (already read) and
  // 900000 (not yet) are swapped in place. As at the rename, /proc must show the tool
  // held in that write both before and after the swap, or the run is made
  // again with a longer hold.
  if (CallStoppedIn(getpid()) == -2)
    GTEST_SKIP() << "/proc/PID/syscall cannot be read here";
  std::string image(1 << 20, '\0');
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<char>(i * 13 + i / 256);
  bool landed = false;
  for (int hold_ms = 250; !landed && hold_ms <= 16000; hold_ms *= 2) {
    SCOPED_TRACE("the write held " + std::to_string(hold_ms) + " ms");
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    WriteFile("img", image);
    WriteFile("ovpack.bin", kPrevious);
    const Started started =
        Start({"img"}, {.wrapper = Strace({"-e", "trace=write", "-e",
                                           "inject=write:delay_exit=" + std::to_string(hold_ms * 1000)})});
    const pid_t tool = WaitForCall(started.pid, SYS_write, ".tmp");
    if (tool > 0) {
      const int fd = open(Path("img").c_str(), O_WRONLY);
      EXPECT_GE(fd, 0);
      EXPECT_EQ(pwrite(fd, image.data() + 900000, 2, 100000), 2);
      EXPECT_EQ(pwrite(fd, image.data() + 100000, 2, 900000), 2);
      close(fd);
      landed = CallStoppedIn(tool) == SYS_write;
    }
    const RunResult r = Finish(started, 60000);
    ASSERT_GT(tool, 0) << "the tool never stopped in its first write: " << r.err;
    if (!landed)
      continue;  // the swap may have come after the tool read the words
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ovpack: image 'img' changed while it was being read\n");
    EXPECT_EQ(r.status, 1);
    ExpectPreviousKept({"img"});
  }
  EXPECT_TRUE(landed) << "the image was never rewritten while the write was held";
}

}  // namespace
