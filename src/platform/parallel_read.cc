#include "platform/parallel_read.h"

#include <algorithm>
#include <cerrno>

#include "platform/file_seek.h"
#include "platform/thread.h"

namespace ovpack {

namespace {

struct stretch {
  FILE* file;
  uint64_t offset;
  uint64_t size;
  unsigned char* buffer;
  size_t block_size;
  block_consumer consume;
  void* const* contexts;
};

struct reader {
  const stretch* what;
  int half;        // the buffer half it reads into, and its context
  uint64_t first;  // the first block it reads
  uint64_t step;   // blocks from one of its blocks to its next
  parallel_read_result result = parallel_read_result::ok;
  int error = 0;  // errno of a failed read: errno is the thread's own
};

void read_blocks(void* argument) {
  auto* r = static_cast<reader*>(argument);
  const stretch& s = *r->what;
  unsigned char* block = s.buffer + r->half * s.block_size;
  for (uint64_t at = r->first * s.block_size; at < s.size; at += r->step * s.block_size) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(s.block_size, s.size - at));
    size_t got = 0;
    if (!read_at(s.file, s.offset + at, block, want, &got)) {
      r->result = parallel_read_result::failed;
      r->error = errno;
      return;
    }
    if (got != want) {
      r->result = parallel_read_result::shortened;
      return;
    }
    s.consume(s.contexts[r->half], block, got);
  }
}

}  // namespace

parallel_read_result parallel_read(FILE* file, uint64_t offset, uint64_t size, unsigned char* buffer,
                                   size_t block_size, block_consumer consume, void* const contexts[2]) {
  const stretch what{file, offset, size, buffer, block_size, consume, contexts};
  reader mine{&what, 0, 0, 2};
  reader other{&what, 1, 1, 2};
  worker_thread thread;
  if (size > block_size && thread.start(read_blocks, &other)) {
    read_blocks(&mine);
    thread.join();
  } else {
    mine.step = 1;
    read_blocks(&mine);
  }
  // A failed read outweighs a short one: the file cannot be read again.
  for (const reader* r : {&mine, &other}) {
    if (r->result == parallel_read_result::failed) {
      errno = r->error;
      return r->result;
    }
  }
  return mine.result == parallel_read_result::ok ? other.result : mine.result;
}

}  // namespace ovpack
