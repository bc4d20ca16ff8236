#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// Big enough that a large image costs few system calls. The C library
// picks its own size when setvbuf is given no buffer, so the file brings one.
constexpr size_t kStreamBufferSize = 1 << 17;

#ifdef _WIN32
// _O_BINARY: no "\r" added before a 0x0a byte of the image.
constexpr int kCreateFlags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT;
constexpr int kCreateMode = _S_IREAD | _S_IWRITE;
int current_pid() {
  return _getpid();
}
int sync_file(int fd) {
  return _commit(fd);
}

// A plain rename does not replace an existing file on Windows.
bool replace_file(const char* from, const char* to, std::string* reason) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  char text[256] = "";
  DWORD code = GetLastError();
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
    text[--length] = '\0';
  *reason = length > 0 ? text : "error " + std::to_string(code);
  return false;
}

void sync_directory_of(const std::string&) {}
void remove_on_signal(const std::string&) {}
void keep_on_signal() {}
#else
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
constexpr int kCreateMode = 0666;
int current_pid() {
  return static_cast<int>(getpid());
}
int sync_file(int fd) {
  return fsync(fd);
}

bool replace_file(const char* from, const char* to, std::string* reason) {
  if (rename(from, to) == 0)
    return true;
  *reason = strerror(errno);
  return false;
}

// Makes the rename itself durable. A failure here leaves a complete file in
// place, so it is not worth failing the run for.
void sync_directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = ::open(directory.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// The temporary that an interrupt, a hangup or a termination request should
// not leave behind. The handler may touch nothing else, so the name is kept
// in a fixed buffer.
char pending_temporary[4096];
volatile sig_atomic_t temporary_pending = 0;

extern "C" void remove_temporary_and_resignal(int signo) {
  if (temporary_pending)
    unlink(pending_temporary);
  // The handler was reset to the default on entry (SA_RESETHAND): the
  // signal, raised again, ends the process as it would have, so the caller
  // still sees which signal it was.
  raise(signo);
}

void remove_on_signal(const std::string& temporary) {
  if (temporary.size() >= sizeof pending_temporary)
    return;
  memcpy(pending_temporary, temporary.c_str(), temporary.size() + 1);
  temporary_pending = 1;
  for (int signo : {SIGHUP, SIGINT, SIGTERM}) {
    struct sigaction action;
    // A signal the user chose to ignore (nohup) stays ignored.
    if (sigaction(signo, nullptr, &action) != 0 || action.sa_handler != SIG_DFL)
      continue;
    action.sa_handler = remove_temporary_and_resignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signo, &action, nullptr);
  }
}

void keep_on_signal() {
  temporary_pending = 0;
}
#endif

}  // namespace

output_file::~output_file() {
  discard();
}

bool output_file::open(const char* target, std::string* err) {
  target_ = target;
  int fd = -1;
  // O_EXCL never reuses a file someone else made; a stale temporary left by
  // a killed run with the same pid only moves us to the next number.
  for (int n = 0; fd < 0; ++n) {
    temporary_ = target_ + "." + std::to_string(current_pid()) + "-" + std::to_string(n) + ".tmp";
    fd = ::open(temporary_.c_str(), kCreateFlags, kCreateMode);
    if (fd < 0 && (errno != EEXIST || n == 99)) {
      *err = "cannot write '" + target_ + "': " + strerror(errno);
      temporary_.clear();
      return false;
    }
  }
  remove_on_signal(temporary_);
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    *err = "cannot write '" + target_ + "': " + strerror(errno);
    ::close(fd);
    discard();
    return false;
  }
  if (!stream_buffer_)
    stream_buffer_.reset(new char[kStreamBufferSize]);
  setvbuf(stream_, stream_buffer_.get(), _IOFBF, kStreamBufferSize);
  write_errno_ = 0;
  return true;
}

void output_file::write(const void* data, size_t count) {
  if (write_errno_ == 0 && fwrite(data, 1, count, stream_) != count)
    write_errno_ = errno != 0 ? errno : EIO;
}

bool output_file::commit(std::string* err) {
  int error = write_errno_;
  if (error == 0 && fflush(stream_) != 0)
    error = errno;
  if (error == 0 && sync_file(fileno(stream_)) != 0)
    error = errno;
  // The close can report a failed write of its own (NFS, quotas).
  if (fclose(stream_) != 0 && error == 0)
    error = errno;
  stream_ = nullptr;
  if (error != 0) {
    *err = "cannot write '" + target_ + "': " + strerror(error);
    discard();
    return false;
  }
  std::string reason;
  if (!replace_file(temporary_.c_str(), target_.c_str(), &reason)) {
    *err = "cannot replace '" + target_ + "': " + reason;
    discard();
    return false;
  }
  keep_on_signal();
  temporary_.clear();
  sync_directory_of(target_);
  return true;
}

void output_file::discard() {
  if (stream_) {
    fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    remove(temporary_.c_str());
    keep_on_signal();
    temporary_.clear();
  }
}
