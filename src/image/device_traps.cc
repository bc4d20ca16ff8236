#include "image/device_traps.h"

#include <algorithm>
#include <cstring>

#include "base/little_endian.h"

namespace ovpack {

namespace {

// The LPC boot ROM sums the first 8 words of the vector table; word 7 is
// the one the toolchain leaves for the checksum.
constexpr size_t kLpcVectorBytes = 32;
constexpr size_t kLpcChecksumOffset = 0x1C;

// Kinetis flash configuration field: backdoor key, FPROT, then FSEC,
// FOPT, FEPROT, FDPROT. FSEC's SEC bits other than 0b10 secure the part.
constexpr uint64_t kFlashConfig = 0x400;
constexpr uint64_t kFsec = 0x40C;
constexpr uint64_t kFlashConfigEnd = 0x410;

// An initial stack pointer in the RAM of a Kinetis part (SRAM_L below
// 0x20000000, SRAM_U above it), generously.
constexpr uint32_t kLowestStack = 0x1FFF0000;
constexpr uint32_t kHighestStack = 0x20100000;

class lpc_checksum_source : public image_source {
 public:
  lpc_checksum_source(std::unique_ptr<image_source> source, const std::string& subject)
      : source_(std::move(source)), subject_(subject) {}

  bool read(unsigned char* data, size_t size, size_t* count, std::string* err) override {
    *count = 0;
    if (held_ < kLpcVectorBytes && !hold_vectors(err))
      return false;
    if (served_ == kLpcVectorBytes)
      return source_->read(data, size, count, err);
    size_t n = std::min(size, kLpcVectorBytes - served_);
    memcpy(data, head_ + served_, n);
    served_ += n;
    *count = n;
    return true;
  }

  bool finish(std::string* err) override { return source_->finish(err); }

 private:
  bool hold_vectors(std::string* err) {
    while (held_ < kLpcVectorBytes) {
      size_t n;
      if (!source_->read(head_ + held_, kLpcVectorBytes - held_, &n, err))
        return false;
      if (n == 0) {
        *err =
            subject_ + " ended before the 32 bytes --lpc-checksum covers; it changed while it was being read";
        return false;
      }
      held_ += n;
    }
    uint32_t sum = 0;
    for (size_t at = 0; at < kLpcChecksumOffset; at += 4)
      sum += reinterpret_cast<const le32*>(head_ + at)->get();
    reinterpret_cast<le32*>(head_ + kLpcChecksumOffset)->set(0u - sum);
    return true;
  }

  std::unique_ptr<image_source> source_;
  std::string subject_;
  unsigned char head_[kLpcVectorBytes];
  size_t held_ = 0;
  size_t served_ = 0;
};

std::string range_text(uint64_t start, uint64_t end) {
  return end - start > 1 ? address_text(start) + ".." + address_text(end - 1) : address_text(start);
}

// Where fill lies from kFsec on, up to the field's end: [kFsec, *fill_end);
// false when data covers kFsec. blocks are the image's pieces, in address
// order, within [start, end).
bool fill_over_fsec(block_list& blocks, uint64_t end, uint64_t* fill_end) {
  auto next = std::upper_bound(blocks.begin(), blocks.end(), kFsec,
                               [](uint64_t address, const data_block& b) { return address < b.end(); });
  if (next != blocks.end() && next->start() <= kFsec)
    return false;
  *fill_end = std::min(kFlashConfigEnd, end);
  if (next != blocks.end())
    *fill_end = std::min(*fill_end, next->start());
  return true;
}

// The first 8 bytes of data, across blocks that follow on one another;
// *have is false when the data is shorter.
bool first_data(indexed_image* image, unsigned char bytes[8], bool* have, std::string* err) {
  const block_list& blocks = image->blocks;
  std::unique_ptr<block_cursor> cursor = image->cursor();
  uint64_t at = blocks[0].start();
  size_t got = 0;
  for (size_t i = 0; i < blocks.size() && got < 8 && blocks[i].start() == at; ++i) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(8 - got, blocks[i].end() - at));
    if (!cursor->seek(blocks[i], blocks[i].skip, err) || !cursor->read(bytes + got, n, err))
      return false;
    got += n;
    at += n;
  }
  *have = got == 8;
  return true;
}

// A Cortex-M vector table: the initial stack pointer word-aligned in RAM,
// the reset vector a Thumb address (odd) inside the image.
bool is_cortex_m_vectors(const unsigned char bytes[8], uint64_t start, uint64_t end) {
  uint32_t stack = reinterpret_cast<const le32*>(bytes)->get();
  uint32_t reset = reinterpret_cast<const le32*>(bytes + 4)->get();
  uint64_t entry = reset & ~uint32_t{1};
  return stack % 4 == 0 && stack >= kLowestStack && stack <= kHighestStack && (reset & 1) != 0 &&
         entry >= start && entry < end;
}

bool check_lpc(const std::string& subject, uint64_t start, uint64_t end, std::string* err) {
  if (start != 0) {
    *err = subject + " starts at " + address_text(start) +
           ": --lpc-checksum sets the vector checksum of an image at address 0, where an LPC boot ROM "
           "reads it; leave --lpc-checksum out for an image that the boot ROM does not start";
    return false;
  }
  if (end - start < kLpcVectorBytes) {
    *err = subject + " is " + std::to_string(end - start) + (end - start == 1 ? " byte" : " bytes") +
           " long: --lpc-checksum sets the word at 0x0000001c so that the first 8 words sum to 0, and needs "
           "an image of at least 32 bytes; give the whole image, its vector table included";
    return false;
  }
  return true;
}

}  // namespace

bool check_device_traps(const std::string& subject, indexed_image* image, uint64_t start, uint64_t end,
                        bool lpc_checksum, std::vector<std::string>* warnings, std::string* err) {
  // A run that asks for the LPC checksum names its part: a Kinetis trap
  // would be noise there.
  if (lpc_checksum)
    return check_lpc(subject, start, end, err);
  uint64_t fill_end;
  if (start > kFlashConfig || end <= kFsec || !fill_over_fsec(image->blocks, end, &fill_end))
    return true;
  unsigned char bytes[8];
  bool have;
  if (!first_data(image, bytes, &have, err))
    return false;
  if (!have || !is_cortex_m_vectors(bytes, start, end))
    return true;
  warnings->push_back(subject + " has 0xFF fill at " + range_text(kFsec, fill_end) +
                      ", where an NXP Kinetis part reads its flash configuration field: FSEC=0xFF at " +
                      address_text(kFsec) + " secures the part until a mass erase; give the image its own " +
                      "bytes at " + range_text(kFlashConfig, kFlashConfigEnd) +
                      " (the linker's .FlashConfig section) and crop or exclude none of them");
  return true;
}

std::unique_ptr<image_source> with_lpc_checksum(std::unique_ptr<image_source> source,
                                                const std::string& subject) {
  return std::make_unique<lpc_checksum_source>(std::move(source), subject);
}

}  // namespace ovpack
