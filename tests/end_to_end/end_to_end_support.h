// Support for the end-to-end tests: runs the built tool in a fresh
// temporary working directory and lays out header bytes by hand.
//
// OVPACK_BINARY names the tool (absolute path). OVPACK_RUNNER, when set and
// non-empty, is a command prefix split on spaces (for example "wine"); under
// a runner the system's reason text at the end of an error line is not
// compared, since platform wording differs. A binary whose name ends in
// ".exe" is taken for the Windows executable.
#ifndef OVPACK_TESTS_END_TO_END_SUPPORT_H_
#define OVPACK_TESTS_END_TO_END_SUPPORT_H_

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_util.h"

namespace {

// ---------------------------------------------------------------------------
// Header bytes laid out by hand from field values. The struct mirrors the
// tool's header record on purpose: the tests see the tool as a black box
// and lay out the bytes it must write on their own, without its code.

struct Header {
  std::string signature = "OV52";  // 4 bytes
  std::uint16_t size = 84;
  std::optional<std::uint16_t> checksum = std::nullopt;  // none: the complement of the sum
  std::uint8_t version = 1;
  std::string target_name = "";  // up to 10 bytes, zero-filled
  std::uint8_t tvsrc_select = 0;
  std::uint8_t verify_select = 0;
  std::uint8_t buzzer_select = 0;
  std::uint8_t id_select = 0;
  std::uint8_t security_select = 0;
  std::uint32_t program_address = 0;
  std::uint32_t program_size = 0;
  std::uint16_t program_checksum = 0;
  std::string reserved = "";  // up to 2 bytes, zero-filled
  std::uint32_t id_address = 0;
  std::string id = "";    // up to 32 bytes, zero-filled
  std::string pass = "";  // up to 12 bytes, zero-filled
};

// Sum of the little-endian 16-bit words of an even number of bytes.
inline std::uint16_t word_sum(const std::string& bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    sum += static_cast<unsigned char>(bytes[i]) + 256u * static_cast<unsigned char>(bytes[i + 1]);
  }
  return static_cast<std::uint16_t>(sum & 0xFFFFu);
}

inline void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
  }
}

inline std::string padded_field(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, '\0');
  return out;
}

inline std::string header_bytes(const Header& h) {
  std::string out;
  out += padded_field(h.signature, 4);
  put_le(out, h.size, 2);
  put_le(out, 0, 2);  // checksum, stored below
  put_le(out, h.version, 1);
  out += padded_field(h.target_name, 10);
  put_le(out, h.tvsrc_select, 1);
  put_le(out, h.verify_select, 1);
  put_le(out, h.buzzer_select, 1);
  put_le(out, h.id_select, 1);
  put_le(out, h.security_select, 1);
  put_le(out, h.program_address, 4);
  put_le(out, h.program_size, 4);
  put_le(out, h.program_checksum, 2);
  out += padded_field(h.reserved, 2);
  put_le(out, h.id_address, 4);
  out += padded_field(h.id, 32);
  out += padded_field(h.pass, 12);
  const std::uint16_t checksum = h.checksum ? *h.checksum : static_cast<std::uint16_t>(~word_sum(out));
  out[6] = static_cast<char>(checksum & 0xFFu);
  out[7] = static_cast<char>(checksum >> 8);
  return out;
}

inline std::string hex_dump(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

// ---------------------------------------------------------------------------
// Texts and bytes of the tool that several test files compare with.

const std::string kShortUsage =
    "ovpack binary_file [-v] [-d] [-b] [-t] [-a] [-i] [-s] [-p] [-f]\n"
    " -v: verify select\n"
    " -d: TARGET VCC select\n"
    " -b: buzzer select\n"
    " -t: target name\n"
    " -a: program address\n"
    " -i: initial serial number\n"
    " -s: serial number address\n"
    " -p: password\n"
    " -f: input parameter file\n"
    "ovpack -c\n"
    " -c: display checksum of ovpack.bin\n";

inline std::string unknown_option(const std::string& option) {
  return "unknown option: \n" + option + "\n";
}

// What a create run that names no image warns after its other warnings.
const std::string kNoImageWarning = "ovpack: warning: no image given: the data file holds the header only\n";

// The SHA-256 of the small images the tests pack, as sha256sum gives them
// (the one of "abc" is also the example of FIPS 180-2).
const std::string kSha256Empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kSha256Ab = "fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603";
const std::string kSha256Abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The 84 default header bytes: "OV52", size 84, checksum 0x7726, version 1,
// zero elsewhere.
const std::string kDefaultHeader = std::string("OV52\x54\x00\x26\x77\x01", 9) + std::string(75, '\0');

// ---------------------------------------------------------------------------
// Running the tool.

using Files = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// "ovpack: warning: " lines as the errors --strict makes of them: the run
// stops before it stores or skips anything, so they say what it would
// have done. The table of tenses mirrors the tool's own on purpose: the
// tests see the tool as a black box and write out the wording it must
// print, without its code.
inline std::string as_strict_errors(const std::string& warnings) {
  std::string errors = warnings;
  for (std::size_t at; (at = errors.find("ovpack: warning: ")) != std::string::npos;)
    errors.erase(at + 8, 9);
  const std::pair<const char*, const char*> tenses[] = {
      {" and stores its low 8 bits", " and would store its low 8 bits"},
      {" stores ", " would be stored as "},
      {" after the digits is ignored", " after the digits would be ignored"},
      {" the rest of the line is ignored", " the rest of the line would be ignored"},
      {"' is ignored", "' would be ignored"},
      {" after it are dropped", " after it would be dropped"},
      {"' is stored", "' would be stored"},
      {" are stored", " would be stored"},
      {"' is dropped", "' would be dropped"},
      {" is skipped", " would be skipped"},
      {"' is not used: ", "' would not be used: "},
      {"the data file holds the header only", "the data file would hold the header only"},
      {"the line is a comment and sets nothing", "the line is a comment and would set nothing"},
      {"the line is read without the mark", "the line would be read without the mark"},
      {"; the cut splits ", "; the cut would split "},
      {" is read as a file name", " would be read as a file name"},
      {"; it is ignored", "; it would be ignored"},
      {" counts; give it once", " would count; give it once"},
      {"; it is packed as given", "; it would be packed as given"},
  };
  for (const auto& [done, would] : tenses) {
    for (std::size_t at = 0; (at = errors.find(done, at)) != std::string::npos; at += std::strlen(would))
      errors.replace(at, std::strlen(done), would);
  }
  return errors;
}

// A run that only reads: the files it finds, its arguments and what it
// prints on standard output.
struct ModeCase {
  const char* name;
  Files files;
  std::vector<std::string> args;
  std::string out;
  int status;
  std::string err = "";  // the warnings about likely slips
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

struct RunOptions {
  mode_t umask_value = 022;
  std::optional<rlim_t> file_size_limit = std::nullopt;  // RLIMIT_FSIZE
  std::optional<rlim_t> memory_limit = std::nullopt;     // RLIMIT_AS, in bytes
  std::string stdout_path = "";                          // when set, standard output goes here
  int timeout_ms = 20000;                                // the tool is killed when it takes longer
  std::vector<std::string> wrapper = {};                 // words before the tool (strace ...)
  std::string stdin_path = "";                           // when set, standard input comes from here
  bool stdout_reader_gone = false;                       // standard output is a pipe nobody reads
  bool stdout_closed = false;                            // no standard output at all (>&-)
  std::vector<int> ignored_signals = {};                 // ignored when the tool starts, as by nohup
  bool as_nobody = false;                                // run as user and group 65534 (needs root)
  // Called with the tool's pid before the tool is started: its process
  // exists, and waits for the call to return before it executes the tool.
  std::function<void(pid_t)> before_exec = nullptr;
};

// A run of the tool that has been started and not yet waited for.
struct Started {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
};

// Whether the tool was built with the sanitizers (the sanitize preset
// builds the tests and the tool alike). Their runtime needs room of its
// own: terabytes of address space, and a pipe each time it checks that
// memory can be read, so a limit on either stops a sanitized tool.
inline bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

inline std::vector<std::string> runner_words() {
  std::vector<std::string> words;
  const char* runner = std::getenv("OVPACK_RUNNER");
  if (runner == nullptr)
    return words;
  std::istringstream in(runner);
  std::string word;
  while (std::getline(in, word, ' ')) {
    if (!word.empty())
      words.push_back(word);
  }
  return words;
}

inline bool has_runner() {
  return !runner_words().empty();
}

// The tool under test is the Windows executable (run under Wine).
inline bool is_windows_program() {
  const char* binary = std::getenv("OVPACK_BINARY");
  const std::string name = binary ? binary : "";
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".exe") == 0;
}

class OvpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* binary = std::getenv("OVPACK_BINARY");
    ASSERT_NE(binary, nullptr) << "OVPACK_BINARY is not set";
    ASSERT_NE(*binary, '\0') << "OVPACK_BINARY is empty";
    binary_ = binary;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ovpack-e2e-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr) << std::strerror(errno);
    dir_ = buf.data();
  }

  void TearDown() override {
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out) << "cannot write " << name;
  }

  void MakeDir(const std::string& name) {
    ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0) << std::strerror(errno);
  }

  // A sparse file one byte longer than the largest size a header can hold.
  void MakeHugeFile(const std::string& name) {
    const int fd = open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(4294967296LL)), 0) << std::strerror(errno);
    close(fd);
  }

  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The SHA-256 of a file as coreutils' sha256sum computes it: the reference
  // the tool's digests are held against.
  std::string Sha256Sum(const std::string& name) const {
    const std::string digest = sha256sum(Path(name));
    EXPECT_EQ(digest.size(), 64u) << "sha256sum printed no digest for " << name;
    return digest;
  }

  bool IsDirectory(const std::string& name) const {
    std::error_code ec;
    return std::filesystem::is_directory(Path(name), ec);
  }

  std::vector<std::string> Entries(const std::string& sub = "") const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(sub.empty() ? dir_ : Path(sub), ec)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void ExpectEntries(std::vector<std::string> expected) const {
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected) << "directory contents after the run";
  }

  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    RunResult result = Finish(Start(args, options), options.timeout_ms);
    // Wine now and then (about one run in a thousand here) ends a program
    // with status 1 and no output on either stream, which the tool itself
    // never does: every failure it reports is a line of output. Such a run
    // is repeated once, and said so in the log.
    if (has_runner() && result.status == 1 && result.out.empty() && result.err.empty()) {
      std::fprintf(stderr, "note: the runner ended a run with status 1 and no output; running it again\n");
      result = Finish(Start(args, options), options.timeout_ms);
    }
    return result;
  }

  // Starts the tool without waiting for it; Finish() collects its output
  // and status.
  Started Start(const std::vector<std::string>& args, const RunOptions& options = {}) {
    Started started;
    std::vector<std::string> words = options.wrapper;
    for (const auto& word : runner_words())
      words.push_back(word);
    words.push_back(binary_);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);

    int out_pipe[2];
    int err_pipe[2];
    int gate[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(gate) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return started;
    }
    const std::string stdout_path = options.stdout_path;
    const pid_t pid = fork();
    if (pid < 0) {
      ADD_FAILURE() << "fork: " << std::strerror(errno);
      return started;
    }
    if (pid == 0) {
      // Waits until the test has prepared what needs the pid.
      close(gate[1]);
      char ignored;
      while (read(gate[0], &ignored, 1) < 0 && errno == EINTR) {
      }
      close(gate[0]);
      // A test may ignore SIGPIPE while it feeds a FIFO; the tool must not
      // inherit that.
      signal(SIGPIPE, SIG_DFL);
      // Nor may it inherit an ignored interrupt (a background shell job
      // ignores SIGINT): the tests send these signals and expect them to act.
      for (int signo : {SIGHUP, SIGINT, SIGTERM})
        signal(signo, SIG_DFL);
      for (int signo : options.ignored_signals)
        signal(signo, SIG_IGN);
      if (chdir(dir_.c_str()) != 0)
        _exit(126);
      umask(options.umask_value);
      // The tool itself must keep an exceeded file size limit from killing
      // it: it gets the default action, as from a shell.
      signal(SIGXFSZ, SIG_DFL);
      auto limit = [](int resource, const std::optional<rlim_t>& value) {
        struct rlimit both = {value ? *value : 0, value ? *value : 0};
        if (value && setrlimit(resource, &both) != 0)
          _exit(126);
      };
      limit(RLIMIT_FSIZE, options.file_size_limit);
      limit(RLIMIT_AS, options.memory_limit);
      const int in = open(options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(), O_RDONLY);
      if (in < 0 || dup2(in, 0) < 0)
        _exit(126);
      if (options.as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(126);
      if (options.stdout_closed) {
        close(1);
      } else if (options.stdout_reader_gone) {
        int gone[2];
        if (pipe(gone) != 0 || dup2(gone[1], 1) < 0)
          _exit(126);
        close(gone[0]);
        close(gone[1]);
      } else if (!stdout_path.empty()) {
        const int fd = open(stdout_path.c_str(), O_WRONLY);
        if (fd < 0 || dup2(fd, 1) < 0)
          _exit(126);
      } else if (dup2(out_pipe[1], 1) < 0) {
        _exit(126);
      }
      if (dup2(err_pipe[1], 2) < 0)
        _exit(126);
      close(out_pipe[0]);
      close(out_pipe[1]);
      close(err_pipe[0]);
      close(err_pipe[1]);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(gate[0]);
    if (options.before_exec)
      options.before_exec(pid);
    close(gate[1]);
    started.pid = pid;
    started.out_fd = out_pipe[0];
    started.err_fd = err_pipe[0];
    return started;
  }

  RunResult Finish(const Started& started, int timeout_ms = 20000) {
    RunResult result;
    if (started.pid < 0)
      return result;
    const pid_t pid = started.pid;
    struct pollfd fds[2] = {{started.out_fd, POLLIN, 0}, {started.err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0) {
      const int ready = poll(fds, 2, timeout_ms);
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready <= 0) {
        ADD_FAILURE() << "the tool did not finish within " << timeout_ms << " ms";
        kill(pid, SIGKILL);
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0)
          continue;
        char chunk[4096];
        const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
        if (n > 0) {
          sinks[i]->append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
    for (auto& fd : fds) {
      if (fd.fd >= 0)
        close(fd.fd);
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus)) {
      result.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
      result.status = 128 + WTERMSIG(wstatus);
    }
    return result;
  }

  // Runs the tool in an emptied directory holding only FILES and expects
  // OUT, ERR on standard error, STATUS, and FILES alone and unchanged.
  void ExpectReadOnlyRun(const Files& files, const std::vector<std::string>& args, const std::string& out,
                         int status, const std::string& err = "") {
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
      WriteFile(name, bytes);
      names.push_back(name);
    }
    const RunResult r = Run(args);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, status);
    ExpectEntries(names);
    for (const auto& [name, bytes] : files)
      EXPECT_EQ(hex_dump(ReadFile(name)), hex_dump(bytes)) << name;
  }

  // One error line: HEAD, then ": " and the system's REASON when REASON is
  // not empty, after the whole lines of BEFORE (warnings). Under a runner
  // only the part before the reason is compared.
  static void ExpectErrorLine(const std::string& err, const std::string& head, const std::string& reason,
                              const std::string& before = "") {
    if (reason.empty()) {
      EXPECT_EQ(err, before + head + "\n");
    } else if (!has_runner()) {
      EXPECT_EQ(err, before + head + ": " + reason + "\n");
    } else {
      EXPECT_EQ(err.rfind(before + head + ": ", 0), 0u) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1 + std::count(before.begin(), before.end(), '\n'))
          << err;
      EXPECT_FALSE(err.empty() || err.back() != '\n') << err;
    }
  }

  std::string binary_;
  std::string dir_;
};

}  // namespace

#endif  // OVPACK_TESTS_END_TO_END_SUPPORT_H_
