/*
 * Checks how raw_image hands out a file's bytes and notices changes to the file. The tests write a
 * small file dated well in the past, open it, drain it through read_all and only then call finish,
 * which is where a rewrite made during the read is reported. A separate test covers the size limit
 * that open enforces.
 */
#include "image/raw_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "test_util.h"

using namespace ovpack;

namespace {

// Reads the image to its end in pieces of 5 bytes, calling between() after
// the first piece.
std::string read_all(raw_image* image, bool* ok, std::string* err, void (*between)() = nullptr) {
  std::string bytes;
  unsigned char piece[5];
  size_t count = 0;
  // Both a failed read and a read of 0 bytes at the end stop the loop, so the caller looks at ok
  // to tell them apart.
  while ((*ok = image->read(piece, sizeof piece, &count, err)) && count > 0) {
    bytes.append(reinterpret_cast<char*>(piece), count);
    // With 13 bytes of input the total goes 5, 10, 13, so this holds only once, with 8 bytes not
    // yet handed out.
    if (between && bytes.size() == sizeof piece)
      between();
  }
  return bytes;
}

// The image as it was last modified long ago, so that a rewrite now gives
// it another modification time, however coarse the clock.
void write_old_file(const char* name, const std::string& bytes) {
  write_file(name, bytes);
  struct timespec times[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, name, times, 0)) << strerror(errno);
}

TEST(RawImage, ReadsTheBytesOnce) {
  scratch_directory dir;
  write_old_file("app.bin", "0123456789abc");
  raw_image image;
  std::string err;
  ASSERT_TRUE(image.open("app.bin", &err)) << err;
  bool ok = false;
  EXPECT_EQ("0123456789abc", read_all(&image, &ok, &err));
  EXPECT_TRUE(ok) << err;
  EXPECT_TRUE(image.finish(&err)) << err;
}

struct RewriteCase {
  const char* name;
  void (*rewrite)();
};

TEST(RawImage, RewriteDuringTheReadIsAChange) {
  const RewriteCase cases[] = {
      {"same size, other bytes, in place",
       [] {
         int fd = open("app.bin", O_WRONLY);
         EXPECT_EQ(1, pwrite(fd, "X", 1, 9));
         close(fd);
       }},
      {"truncated", [] { EXPECT_EQ(0, truncate("app.bin", 7)); }},
      {"appended to", [] { write_file("app.bin", "0123456789abcdef"); }},
      {"metadata only", [] { EXPECT_EQ(0, chmod("app.bin", 0600)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    write_old_file("app.bin", "0123456789abc");
    raw_image image;
    std::string err;
    ASSERT_TRUE(image.open("app.bin", &err)) << err;
    bool ok = false;
    read_all(&image, &ok, &err, c.rewrite);
    // Reading goes on without an error even when the file shrank to 7 bytes; only finish turns the
    // change into a failure.
    EXPECT_TRUE(ok) << err;
    EXPECT_FALSE(image.finish(&err));
    EXPECT_EQ("image 'app.bin' changed while it was being read", err);
  }
}

TEST(RawImage, RefusesWhatNoDataFileCanHold) {
  scratch_directory dir;
  int fd = open("huge.bin", O_WRONLY | O_CREAT, 0644);
  // One byte over 4294967295, so the smallest size that is refused; ftruncate extends the file
  // without writing 4 GiB of data.
  ASSERT_EQ(0, ftruncate(fd, 4294967296LL));
  close(fd);
  raw_image image;
  std::string err;
  EXPECT_FALSE(image.open("huge.bin", &err));
  EXPECT_EQ("image 'huge.bin' is larger than 4294967295 bytes", err);
}

}  // namespace
