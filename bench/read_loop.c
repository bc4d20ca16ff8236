/* The floor of --verify: read a file to its end, 1 MiB at a time, and do
   nothing with the bytes. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

static char block[1 << 20];

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: read_loop file\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0) {
      perror(argv[1]);
      return 1;
    }
    if (n == 0)
      return 0;
  }
}
