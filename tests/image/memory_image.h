// An indexed image whose blocks are held in memory, for the tests of the
// layout and of the map made from it.
#ifndef OVPACK_TESTS_IMAGE_MEMORY_IMAGE_H_
#define OVPACK_TESTS_IMAGE_MEMORY_IMAGE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/image_layout.h"

namespace {

using namespace ovpack;

// Blocks held in memory; the place of a byte is its block's name.
class memory_image : public indexed_image {
 public:
  struct part {
    uint64_t address;
    std::string bytes;
  };
  explicit memory_image(std::vector<part> parts) : parts_(std::move(parts)) {
    for (size_t i = 0; i < parts_.size(); ++i)
      blocks.push_back({parts_[i].address, parts_[i].bytes.size(), 0, i});
  }

  std::unique_ptr<block_cursor> cursor() override { return std::make_unique<memory_cursor>(this); }
  bool finish(std::string*) override { return true; }

 private:
  class memory_cursor : public block_cursor {
   public:
    explicit memory_cursor(const memory_image* image) : image_(image) {}
    bool seek(const data_block& block, uint64_t skip, std::string*) override {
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
    const memory_image* image_;
    size_t part_ = 0;
    uint64_t next_ = 0;
  };

  std::vector<part> parts_;
};

}  // namespace

#endif  // OVPACK_TESTS_IMAGE_MEMORY_IMAGE_H_
