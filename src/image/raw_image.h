// A raw image: the file's bytes as they are, read once from the start to the
// end. A regular file is identified before and after the read, so that a
// file rewritten meanwhile fails the run instead of packing a mix of two
// versions; a pipe is read as its bytes come.
#ifndef OVPACK_IMAGE_RAW_IMAGE_H_
#define OVPACK_IMAGE_RAW_IMAGE_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "image/image.h"
#include "image/image_layout.h"
#include "platform/input_file.h"

namespace ovpack {

class raw_image : public image_source {
 public:
  raw_image() = default;
  raw_image(const raw_image&) = delete;
  raw_image& operator=(const raw_image&) = delete;
  ~raw_image() override;

  // Opens the image. A regular file longer than 4294967295 bytes is refused
  // here, before anything is written.
  bool open(const char* name, std::string* err);

  // A regular file of 0 bytes: known before anything is read.
  bool known_empty() const { return before_.regular && before_.size == 0; }
  // The size of a regular file, known before anything is read; 0 for a
  // pipe, whose size is known at its end.
  uint64_t known_size() const { return before_.regular ? before_.size : 0; }

  bool read(unsigned char* data, size_t size, size_t* count, std::string* err) override;
  // Also closes the file.
  bool finish(std::string* err) override;

 private:
  std::string name_;
  FILE* file_ = nullptr;
  file_identity before_;
  uint64_t read_ = 0;
};

// A raw image as one block at address, for a merge (--add) or --crop,
// --exclude and --pad-to, which take it through the image model. The
// result owns file, which must be seekable. On failure returns null and
// *err is the error line.
std::unique_ptr<indexed_image> read_raw_blocks(FILE* file, const char* name, uint32_t address,
                                               std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_RAW_IMAGE_H_
