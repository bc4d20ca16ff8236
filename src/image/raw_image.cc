#include "image/raw_image.h"

#include <cerrno>

#include "base/quoting.h"
#include "image/offset_cursor.h"
#include "platform/file_seek.h"

namespace ovpack {

raw_image::~raw_image() {
  if (file_)
    fclose(file_);
}

bool raw_image::open(const char* name, std::string* err) {
  name_ = name;
  // The reads go straight into the caller's buffer; a stream buffer would
  // only add a copy.
  file_ = open_input("image", name, input_buffering::none, err);
  if (!file_)
    return false;
  if (!identify_file(file_, &before_)) {
    *err = read_error("image", name, errno);
    return false;
  }
  if (before_.regular && before_.size > kMaxImageSize) {
    *err = "image " + quoted_name(name) + " is larger than 4294967295 bytes";
    return false;
  }
  return true;
}

bool raw_image::read(unsigned char* data, size_t size, size_t* count, std::string* err) {
  // A short read already met the end; asking again costs a system call.
  if (feof(file_)) {
    *count = 0;
    return true;
  }
  *count = fread(data, 1, size, file_);
  if (*count == 0 && ferror(file_)) {
    *err = read_error("image", name_.c_str(), errno);
    return false;
  }
  read_ += *count;
  return true;
}

bool raw_image::finish(std::string* err) {
  file_identity after;
  bool identified = identify_file(file_, &after);
  int error = errno;
  // Closed at once: on Windows an open file cannot be replaced, and the
  // image may be the data file itself.
  fclose(file_);
  file_ = nullptr;
  if (!identified) {
    *err = read_error("image", name_.c_str(), error);
    return false;
  }
  // A pipe has no identity to compare; what came through it is the image.
  if (before_.regular && (after != before_ || read_ != before_.size)) {
    *err = "image " + quoted_name(name_.c_str()) + " changed while it was being read";
    return false;
  }
  return true;
}

namespace {

class raw_blocks : public file_image {
 public:
  using file_image::file_image;
  std::unique_ptr<block_cursor> cursor() override { return std::make_unique<offset_cursor>(file(), name()); }
};

}  // namespace

std::unique_ptr<indexed_image> read_raw_blocks(FILE* file, const char* name, uint32_t address,
                                               std::string* err) {
  auto image = std::make_unique<raw_blocks>(file, name);
  uint64_t size;
  if (!file_size(file, &size)) {
    *err = read_error("image", name, errno);
    return nullptr;
  }
  if (size > (uint64_t{1} << 32) - address) {
    *err = "image " + quoted_name(name) + " of " + std::to_string(size) + " bytes at " +
           address_text(address) + " reaches past 4 GiB";
    return nullptr;
  }
  if (size > 0)
    image->blocks.push_back({address, size, 0, 0});
  return image;
}

}  // namespace ovpack
