#include "data_file/image_chunks.h"

#include <algorithm>
#include <cstring>

#include "data_file/data_file.h"

namespace ovpack {

namespace {

// The one chunk buffer; a chunk is copied out of the block so that the fill
// byte after a short last chunk never lands in the block itself.
unsigned char buffer[512];

// One call into the C library per 128 KiB, not one per chunk. Only one
// reader is in use at a time, so they share the block.
unsigned char block[1 << 17];
static_assert(sizeof block % sizeof buffer == 0, "a block holds whole chunks");

}  // namespace

size_t chunk_reader::next(image_totals* totals) {
  if (next_ == end_) {
    end_ = fread(block, 1, sizeof block, file_);
    next_ = 0;
  }
  size_t n = std::min(sizeof buffer, end_ - next_);
  memcpy(buffer, block + next_, n);
  next_ += n;
  if (n < sizeof buffer)
    buffer[n] = 0xFF;
  totals->checksum = checksum16(totals->checksum, buffer, n);
  totals->size += n;
  return n;
}

const unsigned char* chunk_reader::chunk() const {
  return buffer;
}

}  // namespace ovpack
