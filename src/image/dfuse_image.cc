/*
 * Indexes a DfuSe file without keeping its data: each element with bytes becomes a block of
 * address, size, file offset and number, and an offset_cursor reads the bytes later. read_dfuse
 * runs the steps of dfuse_index in a fixed order. check_frame loads the prefix and finds where the
 * suffix starts, which bounds everything after it; check_crc reads the file through; read_targets
 * walks the targets and elements; and one_target refuses more than one. The headers are fetched
 * through one file_window, and the first step that fails sets the error line.
 */
#include "image/dfuse_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/digest.h"
#include "base/little_endian.h"
#include "base/quoting.h"
#include "base/wording.h"
#include "image/offset_cursor.h"
#include "image/text/text_input.h"
#include "platform/file_seek.h"

namespace ovpack {

namespace {

// This and the structs below are filled by copying file bytes straight over them, so the order and
// size of the fields are the file format. The assertions after them stop the build if padding
// slips in.
struct dfuse_prefix {
  char signature[5];  // "DfuSe"
  unsigned char version;
  le32 image_size;  // the whole file but its suffix
  unsigned char targets;
};
static_assert(sizeof(dfuse_prefix) == 11, "the DfuSe prefix is 11 bytes");

// The elements follow directly after this prefix, and size counts from there, not from the
// signature.
struct target_prefix {
  char signature[6];  // "Target"
  unsigned char alternate_setting;
  le32 named;  // not zero: name holds the target's name
  char name[255];
  le32 size;  // of the elements, their addresses and sizes included
  le32 elements;
};
static_assert(sizeof(target_prefix) == 274, "a target prefix is 274 bytes");

struct element_prefix {
  le32 address;
  le32 size;
};
static_assert(sizeof(element_prefix) == 8, "an element prefix is 8 bytes");

struct dfu_suffix {
  le16 device;
  le16 product;
  le16 vendor;
  le16 dfu_version;
  char signature[3];  // "UFD": "DFU" read from the end
  unsigned char length;
  le32 crc;
};
static_assert(sizeof(dfu_suffix) == 16, "the DFU suffix is 16 bytes");

constexpr uint16_t kDfuseVersion = 0x011A;
// The size of the header window and of the CRC buffer alike. It must stay above 274 bytes, the
// largest header get is asked for.
constexpr size_t kReadSize = 64 * 1024;

// Reads the file's headers, a window of it at a time, so that a file of
// many small elements costs few reads.
class file_window {
 public:
  file_window(FILE* file, const char* name) : file_(file), name_(name), buffer_(kReadSize) {}

  // Copies the size bytes at offset, which the caller found inside the
  // file, to out; a file that is shorter now has changed.
  bool get(uint64_t offset, void* out, size_t size, std::string* err) {
    // The wanted bytes must lie wholly inside the window, or it is loaded again from offset. With
    // bytes 0 to 65535 held, 8 bytes at 65532 would end at 65540, so the window moves to start at
    // 65532.
    if (offset < start_ || offset + size > start_ + have_) {
      start_ = offset;
      if (!read_at(file_, offset, buffer_.data(), buffer_.size(), &have_)) {
        *err = read_error("image", name_, errno);
        return false;
      }
      // Near the end of the file a short window is normal. Only one shorter than the request is an
      // error, since the caller had already found those bytes within the file's size.
      if (have_ < size) {
        *err = changed_error(name_);
        return false;
      }
    }
    memcpy(out, buffer_.data() + (offset - start_), size);
    return true;
  }

 private:
  FILE* file_;
  const char* name_;
  std::vector<unsigned char> buffer_;
  uint64_t start_ = 0;
  size_t have_ = 0;
};

// What the refusal of several targets lists of each.
struct target_summary {
  // lowest and end start at opposite extremes, so that the first element with data sets both. They
  // span the lowest to the highest byte and do not show gaps between elements.
  unsigned alternate_setting;
  std::string name;  // empty when the target is not named
  uint64_t lowest = UINT64_MAX;
  uint64_t end = 0;  // past its last data byte; 0: it holds none
};

std::string summary_text(size_t index, const target_summary& t) {
  std::string text =
      "target " + std::to_string(index) + " (alternate setting " + std::to_string(t.alternate_setting);
  if (!t.name.empty())
    text += ", " + quoted_name(t.name.c_str());
  // end is exclusive, so 1 is taken off for the last address. An element with data always leaves
  // end above 0, which keeps 0 free to mean none.
  text += t.end == 0 ? ", no data" : ", " + address_text(t.lowest) + ".." + address_text(t.end - 1);
  return text + ")";
}

// The first pass: the frame (prefix, suffix, CRC), then the targets and
// their elements in file order.
class dfuse_index {
 public:
  dfuse_index(FILE* file, const char* name, uint64_t size, file_image* image)
      : file_(file), name_(name), size_(size), image_(image), window_(file, name) {}

  // Has to run first: the other two reading steps rely on the least size it checks, and
  // read_targets also on prefix_ and image_end_, which it sets.
  bool check_frame(std::string* err);
  bool check_crc(std::string* err);
  bool read_targets(std::string* err);
  // A file of more than one target is refused, naming them all.
  bool one_target(std::string* err) const;

  uint64_t elements() const { return elements_; }

 private:
  // "image 'fw.dfu' target 0 element 2 at offset 0x1a0: ".
  std::string place(uint64_t offset, int target = -1, int64_t element = -1) const {
    // Target and element are named only when they are not negative, so the same helper serves
    // errors about the whole file, a target or one element.
    std::string text = "image " + quoted_name(name_);
    if (target >= 0)
      text += " target " + std::to_string(target);
    if (element >= 0)
      text += " element " + std::to_string(element);
    return text + " at offset " + hex_number(offset) + ": ";
  }

  bool read_target(int index, uint64_t* offset, std::string* err);
  bool read_element(int target, uint64_t index, uint64_t end, uint64_t* offset, target_summary* summary,
                    std::string* err);

  FILE* file_;
  const char* name_;
  uint64_t size_;
  file_image* image_;
  file_window window_;
  dfuse_prefix prefix_;
  uint64_t image_end_ = 0;  // where the suffix starts
  uint64_t elements_ = 0;   // in the file so far, the number each element's block is named by
  std::vector<target_summary> targets_;
};

bool dfuse_index::check_frame(std::string* err) {
  // At least 27 bytes are needed. This also keeps the subtractions from size_ further on, here and
  // in check_crc, from wrapping below zero.
  if (size_ < sizeof(dfuse_prefix) + sizeof(dfu_suffix)) {
    *err = "image " + quoted_name(name_) + " is " + std::to_string(size_) +
           " bytes, too short for a DfuSe file (an 11-byte prefix and a 16-byte DFU suffix; was it cut "
           "short?)";
    return false;
  }
  if (!window_.get(0, &prefix_, sizeof prefix_, err))
    return false;
  const unsigned char* head = reinterpret_cast<const unsigned char*>(&prefix_);
  if (memcmp(head, kDfuseMagic.data(), kDfuseMagic.size()) != 0) {
    *err = place(0) + "no DfuSe prefix (\"DfuSe\" and version 1): not a DfuSe file (give --format=auto)";
    return false;
  }
  dfu_suffix suffix;
  image_end_ = size_ - sizeof suffix;
  if (!window_.get(image_end_, &suffix, sizeof suffix, err))
    return false;
  uint64_t declared = prefix_.image_size.get();
  if (memcmp(suffix.signature, "UFD", 3) != 0 || suffix.length != sizeof suffix) {
    // A prefix that counts the whole file means that nothing was cut off and the suffix was never
    // written, which deserves other advice than a damaged end.
    if (declared == size_) {
      *err = place(size_) + "the file ends where its prefix says the DfuSe image ends, without the 16-byte " +
             "DFU suffix (write the file again with its suffix)";
      return false;
    }
    *err =
        place(image_end_) +
        "no DFU suffix: the last 16 bytes do not hold \"UFD\" and the length 16 (was the file cut short or "
        "added to?)";
    return false;
  }
  // The reported offset is image_end_ + 6 because three 2-byte fields come before the version in
  // the suffix.
  if (suffix.dfu_version.get() != kDfuseVersion) {
    *err = place(image_end_ + 6) + "the DFU suffix gives DFU version " +
           hex_number(suffix.dfu_version.get(), 4) +
           ", not 0x011a as a DfuSe file does (write the suffix again for DfuSe)";
    return false;
  }
  // The prefix must count everything but the suffix. A file of 1000 bytes has image_end_ at 984,
  // so any other number there is refused.
  if (declared != image_end_) {
    *err = place(6) + "the prefix gives the DfuSe image as " + std::to_string(declared) +
           " bytes, the file holds " + std::to_string(image_end_) +
           " before its 16-byte suffix (was it cut short or added to?)";
    return false;
  }
  return true;
}

// DFU's dwCRC is the CRC-32 of zlib, Ethernet and zip without its final
// inversion: dfu-util starts at 0xffffffff and stores the register as it
// ends, which is the complement of what zlib's crc32() returns.
bool dfuse_index::check_crc(std::string* err) {
  // Read before the data file's temporary exists, so a library that
  // cannot start ends the run with an error line.
  if (!start_digest_library(err))
    return false;
  digest sum(true);
  std::vector<unsigned char> buffer(kReadSize);
  // The last 4 bytes hold the CRC itself and are left out of the sum. For a file of 100004 bytes
  // the loop covers 100000, in reads of 65536 and 34464 bytes.
  uint64_t covered = size_ - 4;
  for (uint64_t at = 0; at < covered;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), covered - at));
    size_t got;
    if (!read_at(file_, at, buffer.data(), want, &got)) {
      *err = read_error("image", name_, errno);
      return false;
    }
    if (got < want) {
      *err = changed_error(name_);
      return false;
    }
    sum.add(buffer.data(), got);
    at += got;
  }
  le32 stored;
  if (!window_.get(covered, &stored, sizeof stored, err))
    return false;
  // For the bytes \"123456789\" zlib's CRC-32 is 0xcbf43926, so the value expected in the file
  // would be 0x340bc6d9.
  uint32_t computed = ~sum.crc32();
  if (stored.get() == computed)
    return true;
  *err = place(covered) + "the DFU suffix's CRC is " + hex_number(stored.get(), 8) +
         ", the file's bytes give " + hex_number(computed, 8) +
         ": the file was damaged or changed after it was written (write it again)";
  return false;
}

bool dfuse_index::read_targets(std::string* err) {
  // One offset runs through all the targets. Each read_target moves it past its own elements, so
  // the next target is looked for exactly where the last one ended.
  uint64_t offset = sizeof(dfuse_prefix);
  for (int t = 0; t < prefix_.targets; ++t) {
    if (!read_target(t, &offset, err))
      return false;
  }
  // offset cannot be beyond image_end_ here, because read_target refuses a target that would cross
  // it. The difference below is therefore the true count of bytes left over.
  if (offset != image_end_) {
    *err = place(offset) + std::to_string(image_end_ - offset) +
           " bytes after the last target, before the DFU suffix (the prefix counts " +
           std::to_string(prefix_.targets) + " targets; was the file added to?)";
    return false;
  }
  return true;
}

bool dfuse_index::read_target(int index, uint64_t* offset, std::string* err) {
  target_prefix target;
  if (*offset + sizeof target > image_end_) {
    *err = place(*offset, index) + "the target's 274-byte prefix runs past the end of the DfuSe image at " +
           hex_number(image_end_) + " (does the prefix count more targets than the file holds?)";
    return false;
  }
  if (!window_.get(*offset, &target, sizeof target, err))
    return false;
  if (memcmp(target.signature, "Target", 6) != 0) {
    *err = place(*offset, index) +
           "no \"Target\" signature where the target starts (do the sizes before it say more or less than "
           "they hold?)";
    return false;
  }
  target_summary summary{target.alternate_setting, "", UINT64_MAX, 0};
  // A name may fill all 255 bytes without a closing null, so the length is bounded by the field.
  if (target.named.get() != 0)
    summary.name.assign(target.name, strnlen(target.name, sizeof target.name));
  uint64_t start = *offset;
  uint64_t elements_start = start + sizeof target;
  // Added in 64 bits, so a size near 4 GiB cannot wrap past the check. The first target starts at
  // 11 and its elements at 285; with a size of 108 they must end at 393.
  uint64_t end = elements_start + target.size.get();
  if (end > image_end_) {
    *err = place(start, index) + "the target gives its elements as " + std::to_string(target.size.get()) +
           " bytes, which run past the end of the DfuSe image at " + hex_number(image_end_) +
           " (was the file cut short?)";
    return false;
  }
  *offset = elements_start;
  // The count comes from the file and may be huge, but each element needs at least 8 bytes before
  // end, so a false count fails in read_element once the target's room is used up.
  for (uint64_t e = 0; e < target.elements.get(); ++e) {
    if (!read_element(index, e, end, offset, &summary, err))
      return false;
  }
  // The elements must fill the stated size exactly. Running over is caught in read_element, so
  // what is found here is a target whose elements take less.
  if (*offset != end) {
    *err = place(start, index) + "the target gives its elements as " + std::to_string(target.size.get()) +
           " bytes, its " + std::to_string(target.elements.get()) + " elements take " +
           std::to_string(*offset - elements_start) + " (was the file put together by hand?)";
    return false;
  }
  targets_.push_back(summary);
  return true;
}

// end bounds this element to its target, a tighter limit than the image's end. *offset moves on
// only when the element was accepted, so errors name the place where it starts.
bool dfuse_index::read_element(int target, uint64_t index, uint64_t end, uint64_t* offset,
                               target_summary* summary, std::string* err) {
  // Counted over the whole file, while index starts again in each target. Elements without data
  // use up a number too, so a block's number is its element's place in the file and not its place
  // in blocks.
  uint64_t number = elements_++;
  element_prefix element;
  if (*offset + sizeof element > end) {
    *err = place(*offset, target, static_cast<int64_t>(index)) +
           "the element's address and size run past the end of the target at " + hex_number(end) +
           " (does the target count more elements than it holds?)";
    return false;
  }
  if (!window_.get(*offset, &element, sizeof element, err))
    return false;
  uint64_t address = element.address.get();
  uint64_t size = element.size.get();
  uint64_t data = *offset + sizeof element;
  if (data + size > end) {
    *err = place(*offset, target, static_cast<int64_t>(index)) + "the element's " + std::to_string(size) +
           " bytes run past the end of the target at " + hex_number(end) + " (was the file cut short?)";
    return false;
  }
  // An element may end exactly at 4 GiB: 16 bytes at 0xfffffff0 pass and 17 are refused. An empty
  // one is not checked, as it puts nothing at its address.
  if (size > 0 && address + size > (uint64_t{1} << 32)) {
    *err = place(*offset, target, static_cast<int64_t>(index)) + "the element's bytes at " +
           address_text(address) + ".." + address_text(address + size - 1) + " lie at or beyond 4 GiB";
    return false;
  }
  if (size > 0) {
    // The third value is the file offset of the element's bytes, just past its 8-byte prefix.
    // Empty elements get no block and leave the target's summary as it was.
    image_->blocks.push_back({address, size, data, number});
    summary->lowest = std::min(summary->lowest, address);
    summary->end = std::max(summary->end, address + size);
  }
  *offset = data + size;
  return true;
}

bool dfuse_index::one_target(std::string* err) const {
  // A file that counts no targets passes as well and gives an index without blocks.
  if (targets_.size() <= 1)
    return true;
  std::vector<std::string> listing;
  for (size_t i = 0; i < targets_.size(); ++i)
    listing.push_back(summary_text(i, targets_[i]));
  *err = "image " + quoted_name(name_) + " holds " + std::to_string(targets_.size()) +
         " targets, each a memory of its own, which one data file cannot tell apart: " +
         listed(listing, " and ") +
         " (pack a DfuSe file of one target, or the build's Intel HEX or ELF file)";
  return false;
}

class dfuse_image : public file_image {
 public:
  using file_image::file_image;
  std::unique_ptr<block_cursor> cursor() override {
    // The blocks already hold file offsets, so the general cursor can read them and nothing about
    // DfuSe is needed after indexing.
    return std::make_unique<offset_cursor>(file(), name(), "element");
  }
};

}  // namespace

std::unique_ptr<indexed_image> read_dfuse(FILE* file, const char* name, std::string* err) {
  auto image = std::make_unique<dfuse_image>(file, name);
  uint64_t size;
  if (!file_size(file, &size)) {
    *err = read_error("image", name, errno);
    return nullptr;
  }
  // The index writes into image through a plain pointer. image stays owned here, so an early
  // return also frees the blocks gathered so far.
  dfuse_index index(file, name, size, image.get());
  try {
    // The CRC comes before the targets, so a damaged file is reported as damaged and not by
    // whatever odd size or signature the damage left. one_target comes last because its message
    // needs the summaries of all the targets.
    if (!index.check_frame(err) || !index.check_crc(err) || !index.read_targets(err) ||
        !index.one_target(err))
      return nullptr;
  } catch (const std::bad_alloc&) {
    *err = "image " + quoted_name(name) + " element " + std::to_string(index.elements()) +
           ": out of memory for the index of its data: " + std::to_string(image->blocks.size()) +
           " elements so far, " + std::to_string(sizeof(data_block)) +
           " bytes each (allow the process more memory)";
    return nullptr;
  }
  return image;
}

}  // namespace ovpack
