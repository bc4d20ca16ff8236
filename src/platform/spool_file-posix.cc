#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/spool_file.h"

namespace ovpack {

FILE* create_spool_file(const std::string& directory, std::string* err) {
  std::string path = directory.empty() ? std::string(".") : directory;
  path += "/ovpack-XXXXXX";
  // No signal may end the process between the file's creation and the
  // removal of its name, which would leave the file behind.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  int fd = mkstemp(path.data());
  int error = errno;
  if (fd >= 0 && unlink(path.c_str()) != 0) {
    error = errno;
    close(fd);
    fd = -1;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  FILE* file = nullptr;
  if (fd >= 0) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    file = fdopen(fd, "w+b");
    if (!file) {
      error = errno;
      close(fd);
    }
  }
  if (!file)
    *err = spool_error(directory, strerror(error));
  return file;
}

}  // namespace ovpack
