/* The floor of a small create run: the image read whole, written after 84
   bytes of header into a temporary beside the target, flushed to disk,
   renamed over the target, and the directory flushed so that the rename
   lasts too. Nothing is summed or checked. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int fail(const char* what) {
  perror(what);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: durable_replace image target\n");
    return 2;
  }
  static char buffer[84 + (1 << 20)];
  int in = open(argv[1], O_RDONLY);
  if (in < 0)
    return fail(argv[1]);
  size_t size = 84;
  for (;;) {
    ssize_t n = read(in, buffer + size, sizeof buffer - size);
    if (n < 0)
      return fail(argv[1]);
    if (n == 0)
      break;
    size += (size_t)n;
  }
  close(in);
  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.%d.tmp", argv[2], (int)getpid());
  int out = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0)
    return fail(temporary);
  if (write(out, buffer, size) != (ssize_t)size || fsync(out) != 0 || close(out) != 0)
    return fail(temporary);
  if (rename(temporary, argv[2]) != 0)
    return fail(argv[2]);
  int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 || fsync(directory) != 0 || close(directory) != 0)
    return fail(".");
  return 0;
}
