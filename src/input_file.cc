#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::string open_error(const char* what, const char* name, const std::string& reason) {
  return std::string("cannot open ") + what + " " + quoted_name(name) + ": " + reason;
}

FILE* with_buffering(FILE* file, input_buffering buffering) {
  if (buffering == input_buffering::none)
    setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

}  // namespace

std::string quoted_name(const char* name) {
  std::string text = "'";
  for (const char* p = name; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) {
      char escape[5];
      snprintf(escape, sizeof escape, "\\%03o", c);
      text += escape;
    } else {
      text += *p;
    }
  }
  return text + "'";
}

std::string read_error(const char* what, const char* name, int error) {
  return std::string("cannot read ") + what + " " + quoted_name(name) + ": " + strerror(error);
}

#ifdef _WIN32
FILE* open_input(const char* what, const char* name, input_buffering buffering, std::string* err) {
  FILE* file = fopen(name, "rb");
  if (file)
    return with_buffering(file, buffering);
  int error = errno;
  // Windows refuses to open a directory at all, with "Permission denied",
  // where POSIX opens it and fails the first read with EISDIR. The POSIX
  // line says what is wrong, so both platforms print it.
  DWORD attributes = GetFileAttributesA(name);
  if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    *err = read_error(what, name, EISDIR);
  else
    *err = open_error(what, name, strerror(error));
  return nullptr;
}
#else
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
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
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
#endif
