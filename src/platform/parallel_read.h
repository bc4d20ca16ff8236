// Reading one stretch of a regular file on two threads at once. Reading
// from the system's cache is a copy bound by one core's memory bandwidth,
// and summing what was read adds to it; two threads that each read every
// other block into a buffer of their own, and work on it where it was
// read, take about 0.7 of the time of one plain read loop over the file.
#ifndef OVPACK_PLATFORM_PARALLEL_READ_H_
#define OVPACK_PLATFORM_PARALLEL_READ_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ovpack {

using block_consumer = void (*)(void* context, unsigned char* block, size_t size);

enum class parallel_read_result {
  ok,
  failed,     // a read failed; errno says why
  shortened,  // the file ended before offset + size: it changed while it was read
};

// Reads the size bytes at offset in blocks of block_size, the even ones on
// the calling thread and the odd ones on a second thread, each into its own
// half of buffer (2 * block_size bytes): a consumer may write the byte after
// a block that is shorter than block_size, which is still in its half. Each
// block goes to consume on the thread that read
// it, with contexts[0] on the calling thread and contexts[1] on the second,
// so the blocks of one context come in the file's order and a context is
// never used by two threads. Where no second thread can be started, the
// calling thread reads every block in turn, with contexts[0].
parallel_read_result parallel_read(FILE* file, uint64_t offset, uint64_t size, unsigned char* buffer,
                                   size_t block_size, block_consumer consume, void* const contexts[2]);

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_PARALLEL_READ_H_
