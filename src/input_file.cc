#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <unistd.h>
#endif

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

#ifdef _WIN32
FILE* open_input(const char* name, std::string* reason) {
  FILE* file = fopen(name, "rb");
  if (!file)
    *reason = strerror(errno);
  return file;
}
#else
FILE* open_input(const char* name, std::string* reason) {
  // Without O_NONBLOCK, opening a FIFO blocks until some process opens it
  // for writing, which may be never.
  int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *reason = strerror(errno);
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
      *reason = n == 0 ? "it is a FIFO that no process is writing to" : strerror(errno);
      close(fd);
      return nullptr;
    }
    if (n == 1)
      first = c;
  }
  int flags = fcntl(fd, F_GETFL);
  FILE* file = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    *reason = strerror(errno);
    close(fd);
    return nullptr;
  }
  if (first != EOF)
    ungetc(first, file);
  return file;
}
#endif
