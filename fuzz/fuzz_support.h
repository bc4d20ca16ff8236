// Shared by the fuzz targets: a scratch file to hand file-reading code its
// input, and a failure that prints what went wrong before aborting, so
// libFuzzer saves the input as a reproducer.
#ifndef OVPACK_FUZZ_FUZZ_SUPPORT_H_
#define OVPACK_FUZZ_FUZZ_SUPPORT_H_

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] __attribute__((format(printf, 1, 2))) inline void fuzz_failure(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("property failed: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  abort();
}

// A file that holds the current input; made once, rewritten per input.
class scratch_file {
 public:
  scratch_file() {
    const char* tmp = getenv("TMPDIR");
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/ovpack-fuzz-XXXXXX";
    fd_ = mkstemp(path_.data());
    if (fd_ < 0)
      fuzz_failure("cannot create a scratch file in %s", path_.c_str());
  }
  ~scratch_file() {
    close(fd_);
    unlink(path_.c_str());
  }

  const char* write(const uint8_t* data, size_t size) {
    if (ftruncate(fd_, 0) != 0 || pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size))
      fuzz_failure("cannot write the scratch file %s", path_.c_str());
    return path_.c_str();
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// The unknown-option message goes to standard output; it would drown the
// fuzzer's own log.
inline void silence_stdout() {
  if (!freopen("/dev/null", "w", stdout))
    fuzz_failure("cannot send standard output to /dev/null");
}

#endif  // OVPACK_FUZZ_FUZZ_SUPPORT_H_
