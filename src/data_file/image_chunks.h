// The image bytes after a data file's header, read a 128 KiB block at a
// time and handed out a 512-byte chunk at a time with their running size
// and program checksum, odd-length fill byte included: what --verify sums.
// The writer sums its own blocks the same way, and the verify tests check
// every file it writes against this.
#ifndef OVPACK_DATA_FILE_IMAGE_CHUNKS_H_
#define OVPACK_DATA_FILE_IMAGE_CHUNKS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ovpack {

struct image_totals {
  uint64_t size = 0;
  uint16_t checksum = 0;
};

class chunk_reader {
 public:
  explicit chunk_reader(FILE* file) : file_(file) {}

  // Reads the next chunk and adds it to *totals; returns its length, 0 at
  // the end or on a read error (ferror tells which). A chunk shorter than
  // 512 bytes is the last one.
  size_t next(image_totals* totals);

  // The chunk just read, valid until the next call; the byte after a short
  // chunk is the 0xFF fill of an odd length.
  const unsigned char* chunk() const;

 private:
  FILE* file_;
  size_t next_ = 0;  // the first byte of the block not handed out yet
  size_t end_ = 0;   // the bytes of the block read from the file
};

}  // namespace ovpack

#endif  // OVPACK_DATA_FILE_IMAGE_CHUNKS_H_
