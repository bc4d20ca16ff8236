/*
 * Keeps the position in the object: seek only records it, and read moves the shared stream there
 * before taking bytes, so several cursors can take turns on one file.
 */
#include "image/offset_cursor.h"

#include <cerrno>

#include "image/text/text_input.h"
#include "platform/file_seek.h"

namespace ovpack {

bool offset_cursor::seek(const data_block& block, uint64_t skip, std::string*) {
  position_ = block.offset + skip;
  place_ = block.origin;
  return true;
}

bool offset_cursor::read(unsigned char* data, size_t size, std::string* err) {
  // Another cursor on the file may have moved its position.
  if (!seek_file(file_, position_) || fread(data, 1, size, file_) != size) {
    *err = ferror(file_) ? read_error("image", name_, errno) : changed_error(name_);
    return false;
  }
  // Reached only after a full read; a failed one leaves the position where it was.
  position_ += size;
  return true;
}

std::string offset_cursor::place() const {
  // Here the block's origin serves as an index, so it must lie within the list.
  if (places_)
    return (*places_)[place_];
  if (!numbered_) {
    char text[32];
    snprintf(text, sizeof text, "offset 0x%llx", static_cast<unsigned long long>(position_));
    return text;
  }
  std::string text = numbered_;
  text += ' ';
  text += std::to_string(place_);
  return text;
}

}  // namespace ovpack
