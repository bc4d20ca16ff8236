#include "image/image_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/quoting.h"
#include "image/device_traps.h"
#include "image/fill_advice.h"
#include "image/image_pieces.h"

namespace ovpack {

namespace {

constexpr size_t kCompareChunk = 4096;

// Serves the image from the laid-out blocks: each supplies its bytes from
// start() to end(), in address order, with fill between them.
class laid_out_source : public image_source {
 public:
  laid_out_source(std::unique_ptr<indexed_image> image, uint64_t start, uint64_t end)
      : image_(std::move(image)), cursor_(image_->cursor()), position_(start), end_(end) {}

  bool read(unsigned char* data, size_t size, size_t* count, std::string* err) override {
    *count = 0;
    const block_list& blocks = image_->blocks;
    if (position_ == end_ || size == 0)
      return true;
    // Past the last block, the padding up to --pad-to.
    uint64_t next_start = next_ == blocks.size() ? end_ : blocks[next_].start();
    if (position_ < next_start) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(size, next_start - position_));
      memset(data, 0xFF, n);
      position_ += n;
      *count = n;
      return true;
    }
    const data_block& p = blocks[next_];
    if (position_ == p.start() && !cursor_->seek(p, p.skip, err))
      return false;
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, p.end() - position_));
    if (!cursor_->read(data, n, err))
      return false;
    position_ += n;
    if (position_ == p.end())
      ++next_;
    *count = n;
    return true;
  }

  bool finish(std::string* err) override { return image_->finish(err); }

 private:
  std::unique_ptr<indexed_image> image_;
  std::unique_ptr<block_cursor> cursor_;
  size_t next_ = 0;
  uint64_t position_;
  uint64_t end_;
};

// Serves an image whose many blocks lie out of the file's order: decoded
// once, block by block in file order, so that the file is read through
// once rather than from a new place for each block.
class decoded_source : public image_source {
 public:
  decoded_source(std::unique_ptr<indexed_image> image, uint64_t start, std::unique_ptr<unsigned char[]> bytes,
                 size_t size)
      : image_(std::move(image)),
        cursor_(image_->cursor()),
        start_(start),
        bytes_(std::move(bytes)),
        size_(size) {}

  bool read(unsigned char* data, size_t size, size_t* count, std::string* err) override {
    *count = 0;
    if (!decoded_ && !decode(err))
      return false;
    size_t n = std::min(size, size_ - position_);
    memcpy(data, bytes_.get() + position_, n);
    position_ += n;
    *count = n;
    return true;
  }

  bool finish(std::string* err) override { return image_->finish(err); }

 private:
  bool decode(std::string* err) {
    block_list& blocks = image_->blocks;
    std::sort(blocks.begin(), blocks.end(),
              [](const data_block& a, const data_block& b) { return a.origin < b.origin; });
    memset(bytes_.get(), 0xFF, size_);
    for (const data_block& block : blocks) {
      unsigned char* at = bytes_.get() + (block.start() - start_);
      if (!cursor_->seek(block, block.skip, err) ||
          !cursor_->read(at, static_cast<size_t>(block.end() - block.start()), err))
        return false;
    }
    decoded_ = true;
    return true;
  }

  std::unique_ptr<indexed_image> image_;
  std::unique_ptr<block_cursor> cursor_;
  uint64_t start_;
  std::unique_ptr<unsigned char[]> bytes_;
  size_t size_;
  size_t position_ = 0;
  bool decoded_ = false;
};

// Out of the file's order, each block costs the second pass a read at a
// new place; past this many, an image of at most kDecodedSize bytes is
// decoded in file order instead.
constexpr size_t kMaxJumps = 1024;
constexpr uint64_t kDecodedSize = uint64_t{64} << 20;

std::unique_ptr<image_source> make_source(std::unique_ptr<indexed_image> image, uint64_t start,
                                          uint64_t end) {
  const block_list& blocks = image->blocks;
  size_t jumps = 0;
  for (size_t i = 1; i < blocks.size() && jumps <= kMaxJumps; ++i)
    jumps += blocks[i].origin < blocks[i - 1].origin;
  if (jumps > kMaxJumps && end - start <= kDecodedSize) {
    size_t size = static_cast<size_t>(end - start);
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]);
    if (bytes)
      return std::make_unique<decoded_source>(std::move(image), start, std::move(bytes), size);
  }
  return std::make_unique<laid_out_source>(std::move(image), start, end);
}

// Compares the bytes that blocks first and second both put at [from, to).
bool same_bytes(const std::string& subject, indexed_image* image, const data_block& first,
                const data_block& second, uint64_t from, uint64_t to, std::string* err) {
  std::unique_ptr<block_cursor> one = image->cursor();
  std::unique_ptr<block_cursor> two = image->cursor();
  uint64_t first_skip = from - first.address;
  uint64_t second_skip = from - second.address;
  if (!one->seek(first, first_skip, err) || !two->seek(second, second_skip, err))
    return false;
  unsigned char a[kCompareChunk];
  unsigned char c[kCompareChunk];
  for (uint64_t at = from; at < to;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof a, to - at));
    if (!one->read(a, n, err) || !two->read(c, n, err))
      return false;
    if (memcmp(a, c, n) != 0) {
      size_t i = static_cast<size_t>(std::mismatch(a, a + n, c).first - a);
      uint64_t where = at + i;
      if (!one->seek(first, first_skip + (where - from), err) ||
          !two->seek(second, second_skip + (where - from), err))
        return false;
      // The two places in file order.
      std::string places = first.origin < second.origin ? one->place() + " and " + two->place()
                                                        : two->place() + " and " + one->place();
      *err = subject + ": " + places + " put different bytes at " + address_text(where);
      std::string advice = image->conflict_advice(first, second);
      if (!advice.empty())
        *err += "; " + advice;
      return false;
    }
    at += n;
  }
  return true;
}

// Address order; of two blocks at one address the earlier in the file
// first, so that it is the one that supplies the bytes. A block cut by
// --crop or --exclude starts skip bytes in.
bool in_address_order(const data_block& a, const data_block& b) {
  return a.start() < b.start() || (a.start() == b.start() && a.origin < b.origin);
}

// Sorts the blocks and trims them in place to the pieces of the image:
// each block keeps the bytes no earlier one supplies (its skip set to
// where they start), and a block that supplies none goes. Where blocks
// overlap, their bytes must agree. *data_bytes is the image's data bytes.
bool trim_overlaps(const std::string& subject, indexed_image* image, uint64_t* data_bytes, std::string* err) {
  block_list& blocks = image->blocks;
  if (!std::is_sorted(blocks.begin(), blocks.end(), in_address_order))
    std::sort(blocks.begin(), blocks.end(), in_address_order);
  size_t pieces = 0;
  *data_bytes = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    data_block block = blocks[i];
    uint64_t end = block.end();
    uint64_t covered = pieces == 0 ? 0 : blocks[pieces - 1].end();
    if (pieces > 0 && block.start() < covered) {
      // Every piece that ends above this block's start overlaps it.
      auto last = blocks.begin() + static_cast<std::ptrdiff_t>(pieces);
      auto first = std::upper_bound(blocks.begin(), last, block.start(),
                                    [](uint64_t address, const data_block& p) { return address < p.end(); });
      for (auto p = first; p != last && p->start() < end; ++p) {
        uint64_t from = std::max(p->start(), block.start());
        uint64_t to = std::min(p->end(), end);
        if (!same_bytes(subject, image, *p, block, from, to, err))
          return false;
      }
      if (end <= covered)
        continue;
      block.skip = static_cast<uint32_t>(covered - block.address);
    }
    blocks[pieces++] = block;
    *data_bytes += block.end() - block.start();
  }
  blocks.shrink(pieces);
  return true;
}

}  // namespace

bool file_image::finish(std::string* err) {
  file_identity after;
  if (!identified_ || !identify_file(file_, &after) || !(after == before_)) {
    *err = "image " + quoted_name(name_) + " changed while it was being read";
    return false;
  }
  return true;
}

bool lay_out_image(const char* name, std::unique_ptr<indexed_image> image, const layout_settings& settings,
                   laid_out_image* out, std::string* err) {
  const std::string subject = settings.subject.empty() ? "image " + quoted_name(name) : settings.subject;
  const block_list& blocks = image->blocks;
  if (blocks.empty()) {
    *err = subject + " holds no data";
    return false;
  }
  uint64_t data_bytes = 0;
  if (!trim_overlaps(subject, image.get(), &data_bytes, err))
    return false;

  uint64_t lowest = blocks[0].start();
  uint64_t start = lowest;
  if (settings.address_given) {
    if (settings.address > lowest) {
      *err = subject + ": data at " + address_text(lowest) + " lies below the program address " +
             address_text(settings.address) + " given with -a";
      return false;
    }
    start = settings.address;
  }
  uint64_t data_end = blocks.back().end();
  uint64_t end = data_end;
  if (settings.pad_to_given) {
    if (settings.pad_to < data_end) {
      *err = subject + ": --pad-to=" + address_text(settings.pad_to) + " lies below the end of its data at " +
             address_text(data_end) + ": give an address at or above it";
      return false;
    }
    end = settings.pad_to;
  }
  if (end - start > kMaxImageSize) {
    *err = subject + " spans " + address_text(start) + ".." + address_text(end) +
           ", more than the 4294967295 bytes a data file holds";
    return false;
  }
  image_extent extent{start, end, settings.address_given, data_end};
  uint64_t fill = end - start - data_bytes;
  if (fill > settings.max_fill) {
    *err = subject + " spans " + address_text(start) + ".." + address_text(end) + ": " +
           std::to_string(fill) + " bytes of fill, more than " + std::to_string(settings.max_fill) + "; " +
           fill_advice(blocks, extent, true) +
           (fill_worth_allowing(fill) ? ", or --max-fill raises the limit" : "");
    return false;
  }
  out->warnings = std::move(image->warnings);
  // The padding was asked for: only the fill between the data counts.
  uint64_t gaps = data_end - start - data_bytes;
  if (is_sparse(gaps, data_bytes)) {
    out->warnings.push_back(subject + " is sparse: " + std::to_string(gaps) + " bytes of fill for " +
                            std::to_string(data_bytes) + " bytes of data; " +
                            fill_advice(blocks, extent, false));
  }
  if (!check_device_traps(subject, image.get(), start, end, settings.lpc_checksum, &out->warnings, err))
    return false;

  if (settings.map && !map_pieces(name, image.get(), start, end, &out->pieces, err))
    return false;

  out->start_address = static_cast<uint32_t>(start);
  out->size = static_cast<uint32_t>(end - start);
  out->family_id = image->family_id;
  out->notes = std::move(image->notes);
  out->source = make_source(std::move(image), start, end);
  if (settings.lpc_checksum)
    out->source = with_lpc_checksum(std::move(out->source), subject);
  return true;
}

}  // namespace ovpack
