#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/input_file.h"

namespace ovpack {

FILE* open_input(const char* what, const char* name, input_buffering buffering, std::string* err) {
  // Without O_NONBLOCK, opening a FIFO blocks until some process opens it
  // for writing, which may be never.
  int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = open_error(what, name, strerror(errno));
    return nullptr;
  }
  int first = EOF;
  struct stat st;
  // Without the file's type the FIFO check below cannot be made, and a FIFO
  // without a writer would pass for an empty file.
  if (fstat(fd, &st) != 0) {
    *err = open_error(what, name, strerror(errno));
    close(fd);
    return nullptr;
  }
  if (S_ISFIFO(st.st_mode)) {
    // An empty FIFO reads as its end when no writer holds it, and as EAGAIN
    // while one does. A byte that is already there is handed back below.
    unsigned char c;
    ssize_t n;
    while ((n = read(fd, &c, 1)) < 0 && errno == EINTR) {
    }
    if (n == 0 || (n < 0 && errno != EAGAIN)) {
      *err = open_error(what, name, n == 0 ? "it is a FIFO that no process is writing to" : strerror(errno));
      close(fd);
      return nullptr;
    }
    if (n == 1)
      first = c;
  }
  int flags = fcntl(fd, F_GETFL);
  FILE* file = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    *err = open_error(what, name, strerror(errno));
    close(fd);
    return nullptr;
  }
  // The buffering is set before the first operation on the stream, the
  // pushed-back byte included.
  with_buffering(file, buffering);
  if (first != EOF)
    ungetc(first, file);
  return file;
}

FILE* open_standard_input(const char* what, input_buffering buffering, std::string* err) {
  int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    *err = open_error(what, "-", strerror(errno));
    if (fd >= 0)
      close(fd);
    return nullptr;
  }
  return with_buffering(file, buffering);
}

bool path_exists(const char* name) {
  struct stat st;
  return lstat(name, &st) == 0;
}

bool identify_file(FILE* file, file_identity* identity) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0)
    return false;
  identity->regular = S_ISREG(st.st_mode);
  identity->size = static_cast<uint64_t>(st.st_size);
  identity->modified_seconds = st.st_mtim.tv_sec;
  identity->modified_nanoseconds = st.st_mtim.tv_nsec;
  identity->changed_seconds = st.st_ctim.tv_sec;
  identity->changed_nanoseconds = st.st_ctim.tv_nsec;
  identity->device = static_cast<uint64_t>(st.st_dev);
  identity->inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

}  // namespace ovpack
