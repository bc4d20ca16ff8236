#include "image/block_list.h"

#include <cinttypes>
#include <cstdio>

namespace ovpack {

void block_list::push_back(const data_block& block) {
  if (size_ == chunks_.size() * kChunk) {
    // A failure on either allocation leaves the list as it was.
    chunks_.push_back(std::unique_ptr<data_block[]>(new data_block[kChunk]));
  }
  (*this)[size_] = block;
  ++size_;
}

void block_list::shrink(size_t n) {
  if (n >= size_)
    return;
  size_ = n;
  chunks_.resize((n + kChunk - 1) / kChunk);
}

std::string address_text(uint64_t address) {
  char text[24];
  snprintf(text, sizeof text, "0x%08" PRIx64, address);
  return text;
}

}  // namespace ovpack
