// The index that a format reader's first pass leaves: where in the file
// each run of consecutive bytes starts. A file of scattered records has a
// block for each record, so the index is what a run's memory grows with:
// 32 bytes a block, grown a chunk at a time, so that it never stands in
// memory twice while it grows (as a vector does when it moves to a larger
// array), and sorted and trimmed in place by the layout.
#ifndef OVPACK_IMAGE_BLOCK_LIST_H_
#define OVPACK_IMAGE_BLOCK_LIST_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace ovpack {

// Bytes at consecutive addresses that a cursor reads in one go.
struct data_block {
  // Left uninitialised, so that a chunk's pages are touched only as blocks
  // fill it.
  data_block() = default;
  data_block(uint64_t first, uint64_t bytes, uint64_t file_offset, uint64_t first_origin)
      : length(bytes),
        offset(file_offset),
        origin(first_origin),
        address(static_cast<uint32_t>(first)),
        skip(0) {}

  // Where the bytes this block supplies to the image start and end: an
  // earlier block may supply its first skip bytes.
  uint64_t start() const { return uint64_t{address} + skip; }
  uint64_t end() const { return uint64_t{address} + length; }

  uint64_t length;  // more than 0; address + length is at most 4 GiB
  uint64_t offset;  // where in the file the cursor starts reading it
  // Text formats: the line of its first record; ELF: the block's number.
  // Either way it grows with the blocks' order in the file, which is the
  // order that error lines name places in.
  uint64_t origin;
  uint32_t address;  // of the first byte
  uint32_t skip;     // set by the layout
};
static_assert(sizeof(data_block) == 32, "the index costs 32 bytes a block");
static_assert(std::is_trivially_default_constructible<data_block>::value, "a new chunk is not written");

class block_list {
 public:
  // 128 KiB: few enough chunks for any index, and a chunk large enough that
  // the allocator takes it from the system and gives it back.
  static constexpr size_t kChunk = 4096;

  // Throws std::bad_alloc when memory runs out.
  void push_back(const data_block& block);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  data_block& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const data_block& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  data_block& back() { return (*this)[size_ - 1]; }
  const data_block& back() const { return (*this)[size_ - 1]; }

  // Keeps the first n blocks and frees the chunks no longer used.
  void shrink(size_t n);

  // Random access, for sorting and searching in place.
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = data_block;
    using difference_type = std::ptrdiff_t;
    using pointer = data_block*;
    using reference = data_block&;

    iterator() = default;
    iterator(block_list* list, size_t i) : list_(list), i_(static_cast<difference_type>(i)) {}
    reference operator*() const { return (*list_)[static_cast<size_t>(i_)]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    iterator& operator++() { return *this += 1; }
    iterator& operator--() { return *this -= 1; }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    iterator operator--(int) {
      iterator old = *this;
      --*this;
      return old;
    }
    iterator& operator+=(difference_type n) {
      i_ += n;
      return *this;
    }
    iterator& operator-=(difference_type n) { return *this += -n; }
    friend iterator operator+(iterator a, difference_type n) { return a += n; }
    friend iterator operator+(difference_type n, iterator a) { return a += n; }
    friend iterator operator-(iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) { return a.i_ - b.i_; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }
    friend bool operator!=(const iterator& a, const iterator& b) { return a.i_ != b.i_; }
    friend bool operator<(const iterator& a, const iterator& b) { return a.i_ < b.i_; }
    friend bool operator>(const iterator& a, const iterator& b) { return a.i_ > b.i_; }
    friend bool operator<=(const iterator& a, const iterator& b) { return a.i_ <= b.i_; }
    friend bool operator>=(const iterator& a, const iterator& b) { return a.i_ >= b.i_; }

   private:
    block_list* list_ = nullptr;
    difference_type i_ = 0;
  };
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }

 private:
  std::vector<std::unique_ptr<data_block[]>> chunks_;
  size_t size_ = 0;
};

// "0x0800002d": addresses in error lines, always eight digits.
std::string address_text(uint64_t address);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_BLOCK_LIST_H_
