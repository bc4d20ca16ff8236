// An indexed image held in memory, for tests of the layout and what it
// checks: each part is a block, its bytes read through a cursor as a
// file's would be.
#ifndef OVPACK_TESTS_IMAGE_MEMORY_IMAGE_H_
#define OVPACK_TESTS_IMAGE_MEMORY_IMAGE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/image_layout.h"

namespace ovpack_test {

class memory_blocks : public ovpack::indexed_image {
 public:
  struct part {
    uint64_t address;
    std::string bytes;
  };
  explicit memory_blocks(std::vector<part> parts) : parts_(std::move(parts)) {
    for (size_t i = 0; i < parts_.size(); ++i)
      blocks.push_back({parts_[i].address, parts_[i].bytes.size(), 0, i});
  }

  std::unique_ptr<ovpack::block_cursor> cursor() override { return std::make_unique<cursor_of>(this); }
  bool finish(std::string*) override { return true; }

 private:
  class cursor_of : public ovpack::block_cursor {
   public:
    explicit cursor_of(const memory_blocks* image) : image_(image) {}
    bool seek(const ovpack::data_block& block, uint64_t skip, std::string*) override {
      part_ = block.origin;
      next_ = skip;
      return true;
    }
    bool read(unsigned char* data, size_t size, std::string*) override {
      const std::string& bytes = image_->parts_[part_].bytes;
      EXPECT_LE(next_ + size, bytes.size()) << "read past the block";
      memcpy(data, bytes.data() + next_, size);
      next_ += size;
      return true;
    }
    std::string place() const override { return "block " + std::to_string(part_); }

   private:
    const memory_blocks* image_;
    size_t part_ = 0;
    uint64_t next_ = 0;
  };

  std::vector<part> parts_;
};

struct layout_result {
  bool ok = false;
  std::string bytes;  // the image as its source yields it, read 3 bytes at a time
  uint32_t start = 0;
  std::vector<std::string> warnings;
  std::string err;
};

inline layout_result lay_out_parts(std::vector<memory_blocks::part> parts,
                                   const ovpack::layout_settings& settings = {}) {
  layout_result result;
  ovpack::laid_out_image image;
  if (!ovpack::lay_out_image("app.hex", std::make_unique<memory_blocks>(std::move(parts)), settings, &image,
                             &result.err))
    return result;
  unsigned char chunk[3];
  size_t count;
  while (image.source->read(chunk, sizeof chunk, &count, &result.err) && count > 0)
    result.bytes.append(reinterpret_cast<const char*>(chunk), count);
  EXPECT_TRUE(result.err.empty()) << result.err;
  EXPECT_TRUE(image.source->finish(&result.err)) << result.err;
  EXPECT_EQ(image.size, result.bytes.size());
  result.start = image.start_address;
  result.warnings = image.warnings;
  result.ok = true;
  return result;
}

}  // namespace ovpack_test

#endif  // OVPACK_TESTS_IMAGE_MEMORY_IMAGE_H_
