#include "image/image_layout.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/quoting.h"

namespace ovpack {

namespace {

// A stretch of the image that one block supplies: its bytes from skip on.
// Pieces are in address order and never overlap.
struct piece {
  size_t block;
  uint64_t skip;
  uint64_t address;
  uint64_t length;
  uint64_t end() const { return address + length; }
};

constexpr size_t kCompareChunk = 4096;

class laid_out_source : public image_source {
 public:
  laid_out_source(std::unique_ptr<indexed_image> image, std::vector<piece> pieces, uint64_t start)
      : image_(std::move(image)), cursor_(image_->cursor()), pieces_(std::move(pieces)), position_(start) {}

  bool read(unsigned char* data, size_t size, size_t* count, std::string* err) override {
    *count = 0;
    if (next_ == pieces_.size() || size == 0)
      return true;
    const piece& p = pieces_[next_];
    if (position_ < p.address) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(size, p.address - position_));
      memset(data, 0xFF, n);
      position_ += n;
      *count = n;
      return true;
    }
    uint64_t done = position_ - p.address;
    if (done == 0 && !cursor_->seek(image_->blocks[p.block], p.skip, err))
      return false;
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, p.length - done));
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
  std::vector<piece> pieces_;
  size_t next_ = 0;
  uint64_t position_;
};

// Compares the bytes that piece p and block b both put at [from, to).
bool same_bytes(const char* name, indexed_image* image, const piece& p, size_t b, uint64_t from, uint64_t to,
                std::string* err) {
  const data_block& first = image->blocks[p.block];
  const data_block& second = image->blocks[b];
  std::unique_ptr<block_cursor> one = image->cursor();
  std::unique_ptr<block_cursor> two = image->cursor();
  uint64_t first_skip = p.skip + (from - p.address);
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
      std::string places =
          p.block < b ? one->place() + " and " + two->place() : two->place() + " and " + one->place();
      *err = "image " + quoted_name(name) + ": " + places + " put different bytes at " + address_text(where);
      return false;
    }
    at += n;
  }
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

std::string address_text(uint64_t address) {
  char text[24];
  snprintf(text, sizeof text, "0x%08" PRIx64, address);
  return text;
}

bool lay_out_image(const char* name, std::unique_ptr<indexed_image> image, const layout_settings& settings,
                   laid_out_image* out, std::string* err) {
  std::vector<data_block>& blocks = image->blocks;
  if (blocks.empty()) {
    *err = "image " + quoted_name(name) + " holds no data";
    return false;
  }
  // Stable, so that of two blocks at one address the earlier in the file
  // is named first.
  std::vector<size_t> order(blocks.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return blocks[a].address < blocks[b].address; });

  std::vector<piece> pieces;
  uint64_t data_bytes = 0;
  for (size_t b : order) {
    const data_block& block = blocks[b];
    uint64_t end = block.address + block.length;
    uint64_t covered = pieces.empty() ? 0 : pieces.back().end();
    if (!pieces.empty() && block.address < covered) {
      // Every earlier piece that ends above this block's start overlaps it.
      auto first = std::upper_bound(pieces.begin(), pieces.end(), block.address,
                                    [](uint64_t address, const piece& p) { return address < p.end(); });
      for (auto p = first; p != pieces.end() && p->address < end; ++p) {
        uint64_t from = std::max(p->address, block.address);
        uint64_t to = std::min(p->end(), end);
        if (!same_bytes(name, image.get(), *p, b, from, to, err))
          return false;
      }
      if (end <= covered)
        continue;
      pieces.push_back({b, covered - block.address, covered, end - covered});
    } else {
      pieces.push_back({b, 0, block.address, block.length});
    }
    data_bytes += pieces.back().length;
  }

  uint64_t lowest = pieces.front().address;
  uint64_t start = lowest;
  if (settings.address_given) {
    if (settings.address > lowest) {
      *err = "image " + quoted_name(name) + ": data at " + address_text(lowest) +
             " lies below the program address " + address_text(settings.address) + " given with -a";
      return false;
    }
    start = settings.address;
  }
  uint64_t end = pieces.back().end();
  if (end - start > kMaxImageSize) {
    *err = "image " + quoted_name(name) + " spans " + address_text(start) + ".." + address_text(end) +
           ", more than the 4294967295 bytes a data file holds";
    return false;
  }
  uint64_t fill = end - start - data_bytes;
  if (fill > settings.max_fill) {
    uint64_t gap_start = start;
    uint64_t gap_length = lowest - start;
    for (size_t i = 1; i < pieces.size(); ++i) {
      uint64_t length = pieces[i].address - pieces[i - 1].end();
      if (length > gap_length) {
        gap_start = pieces[i - 1].end();
        gap_length = length;
      }
    }
    *err = "image " + quoted_name(name) + " spans " + address_text(start) + ".." + address_text(end) + ": " +
           std::to_string(fill) + " bytes of fill, more than " + std::to_string(settings.max_fill) +
           "; largest gap " + address_text(gap_start) + ".." + address_text(gap_start + gap_length - 1) +
           " (--max-fill raises the limit)";
    return false;
  }

  out->start_address = static_cast<uint32_t>(start);
  out->size = static_cast<uint32_t>(end - start);
  out->source = std::make_unique<laid_out_source>(std::move(image), std::move(pieces), start);
  return true;
}

}  // namespace ovpack
