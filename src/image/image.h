// A program image as the writer takes it: the bytes of flash from the
// image's start address on, handed over once, in address order. The raw
// reader and every image format's reader produce one; the writer knows
// nothing of formats.
#ifndef OVPACK_IMAGE_IMAGE_H_
#define OVPACK_IMAGE_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovpack {

// The longest image a data file can hold: it stores the size in 32 bits.
constexpr uint64_t kMaxImageSize = 0xFFFFFFFF;

class image_source {
 public:
  virtual ~image_source() = default;

  // Copies the next bytes of the image into data, at most size of them, and
  // sets *count; *count is 0 only at the end. A source may hand over fewer
  // bytes than asked, an odd number included. On failure returns false and
  // *err is the error line.
  virtual bool read(unsigned char* data, size_t size, size_t* count, std::string* err) = 0;

  // Called once after the last read: false, with *err, when what was read
  // cannot be trusted (the file changed while it was being read).
  virtual bool finish(std::string* err) = 0;
};

}  // namespace ovpack

#endif  // OVPACK_IMAGE_IMAGE_H_
