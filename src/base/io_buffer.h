// The run's buffer for reading files: one block, allocated the first time a
// reader asks for it and never zeroed, that the text image readers and
// --verify take in turn. Every pass over a file reuses the same pages, so a
// small image costs one block's page faults, not one for each pass.
#ifndef OVPACK_BASE_IO_BUFFER_H_
#define OVPACK_BASE_IO_BUFFER_H_

#include <cstddef>
#include <memory>

namespace ovpack {

class io_buffer {
 public:
  // The bytes a reader may fill, and past them room that is never filled:
  // for vector loads beyond the last byte read, or a fill byte.
  static constexpr size_t kSize = size_t{1} << 18;
  static constexpr size_t kSlack = 64;

  // Takes the run's block; while another io_buffer holds it (two cursors
  // compared side by side), a block of its own. Its bytes are whatever the
  // last reader left.
  io_buffer();
  ~io_buffer();
  io_buffer(const io_buffer&) = delete;
  io_buffer& operator=(const io_buffer&) = delete;

  unsigned char* data() const { return data_; }

 private:
  std::unique_ptr<unsigned char[]> own_;  // empty while this holds the run's block
  unsigned char* data_;
};

}  // namespace ovpack

#endif  // OVPACK_BASE_IO_BUFFER_H_
