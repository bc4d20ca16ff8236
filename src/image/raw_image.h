// A raw image: the file's bytes as they are, read once from the start to the
// end. A regular file is identified before and after the read, so that a
// file rewritten meanwhile fails the run instead of packing a mix of two
// versions; a pipe is read as its bytes come.
#ifndef OVPACK_IMAGE_RAW_IMAGE_H_
#define OVPACK_IMAGE_RAW_IMAGE_H_

#include <cstdio>
#include <string>

#include "image/image.h"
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

  bool read(unsigned char* data, size_t size, size_t* count, std::string* err) override;
  // Also closes the file.
  bool finish(std::string* err) override;

 private:
  std::string name_;
  FILE* file_ = nullptr;
  file_identity before_;
  uint64_t read_ = 0;
};

}  // namespace ovpack

#endif  // OVPACK_IMAGE_RAW_IMAGE_H_
