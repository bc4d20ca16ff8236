#include "platform/parallel_read.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "test_util.h"

using namespace ovpack;

namespace {

constexpr size_t kBlock = 16;

// What one thread was handed: its blocks, in the order they came.
struct handed {
  std::vector<std::string> blocks;
};

void keep(void* context, unsigned char* block, size_t size) {
  static_cast<handed*>(context)->blocks.emplace_back(reinterpret_cast<char*>(block), size);
}

struct outcome {
  parallel_read_result result;
  handed mine, other;
};

outcome read_stretch(const char* mode, uint64_t offset, uint64_t size) {
  outcome o;
  FILE* file = fopen("file", mode);
  EXPECT_NE(file, nullptr);
  // Two halves and the byte after the second, each half marked so that a
  // block read into the wrong place or cut short shows.
  std::string buffer(2 * kBlock + 1, '#');
  void* const contexts[2] = {&o.mine, &o.other};
  o.result = parallel_read(file, offset, size, reinterpret_cast<unsigned char*>(buffer.data()), kBlock, keep,
                           contexts);
  fclose(file);
  return o;
}

std::string file_bytes(size_t length) {
  std::string bytes;
  for (size_t i = 0; i < length; ++i)
    bytes += static_cast<char>('a' + i % 26 + (i / 26) % 3);
  return bytes;
}

// Lengths around one and two blocks and many blocks, from offsets that are
// and are not a block apart: the calling thread gets the even blocks, the
// other the odd ones, each in the file's order, every one full but the last.
TEST(ParallelRead, EachThreadGetsEveryOtherBlockInOrder) {
  for (uint64_t offset : {0, 3, 16}) {
    for (size_t size : {0, 1, 15, 16, 17, 32, 33, 47, 48, 161, 1000}) {
      SCOPED_TRACE("offset " + std::to_string(offset) + ", size " + std::to_string(size));
      scratch_directory dir;
      std::string bytes = file_bytes(offset + size + 7);
      write_file("file", bytes);
      outcome o = read_stretch("rb", offset, size);
      EXPECT_EQ(parallel_read_result::ok, o.result);
      size_t blocks = (size + kBlock - 1) / kBlock;
      ASSERT_EQ((blocks + 1) / 2, o.mine.blocks.size());
      ASSERT_EQ(blocks / 2, o.other.blocks.size());
      for (size_t i = 0; i < blocks; ++i) {
        const handed& by = i % 2 == 0 ? o.mine : o.other;
        EXPECT_EQ(bytes.substr(offset + i * kBlock, std::min(kBlock, size - i * kBlock)), by.blocks[i / 2])
            << "block " << i;
      }
    }
  }
}

// A file that ends before the stretch does changed after its size was
// taken; whichever thread meets the end says so.
TEST(ParallelRead, AFileShorterThanTheStretchIsReported) {
  for (size_t missing : {1, 16, 17}) {
    SCOPED_TRACE(missing);
    scratch_directory dir;
    write_file("file", file_bytes(100));
    EXPECT_EQ(parallel_read_result::shortened, read_stretch("rb", 0, 100 + missing).result);
  }
}

TEST(ParallelRead, AReadThatFailsSetsErrno) {
  scratch_directory dir;
  write_file("file", file_bytes(100));
  errno = 0;
  EXPECT_EQ(parallel_read_result::failed, read_stretch("ab", 0, 100).result);
  EXPECT_EQ(EBADF, errno);
}

}  // namespace
