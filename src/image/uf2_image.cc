#include "image/uf2_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "base/little_endian.h"
#include "base/quoting.h"
#include "base/wording.h"
#include "image/offset_cursor.h"
#include "platform/file_seek.h"

namespace ovpack {

namespace {

// Eight 4-byte words, 476 bytes of data and the end magic make 512. read_uf2 reads the file
// straight into an array of these, so a reordered field or any padding would shift what the checks
// see.
struct uf2_block {
  le32 magic_start0;
  le32 magic_start1;
  le32 flags;
  le32 target_address;
  le32 payload_size;
  le32 block_number;
  le32 block_count;
  le32 family_id;  // or the file size, or zero, without the family flag
  unsigned char data[476];
  le32 magic_end;
};
static_assert(sizeof(uf2_block) == 512, "a UF2 block is 512 bytes");

constexpr uint32_t kMagicStart0 = 0x0A324655;  // "UF2\n"
constexpr uint32_t kMagicStart1 = 0x9E5D5157;
constexpr uint32_t kMagicEnd = 0x0AB16F30;
constexpr uint32_t kNotMainFlash = 0x00000001;
constexpr uint32_t kFileContainer = 0x00001000;
constexpr uint32_t kFamilyPresent = 0x00002000;
constexpr uint32_t kExtensionTags = 0x00008000;
// The type of the RP2 "ignore block" tag (the word 0x9957e304 with its
// size): pico-sdk starts every RP2350 file with such a block, a placeholder
// the boot ROM skips.
constexpr uint32_t kIgnoreBlockType = 0x9957E3;
constexpr uint64_t kPayloadOffset = 32;
constexpr size_t kReadBlocks = 64;  // 32 KiB a read

// "--uf2-family=0xe48bff56 or --uf2-family=0xe48bff59".
std::string family_options(const std::vector<uint32_t>& families) {
  std::vector<std::string> options;
  for (uint32_t family : families)
    options.push_back("--uf2-family=" + hex_number(family, 8));
  return listed(options, " or ");
}

class uf2_image : public file_image {
 public:
  using file_image::file_image;
  std::unique_ptr<block_cursor> cursor() override {
    return std::make_unique<offset_cursor>(file(), name(), "block");
  }

  // Blocks of two families that put different bytes at one address are
  // images for two chips: one of them is to be packed.
  std::string conflict_advice(const data_block& a, const data_block& b) const override {
    std::optional<uint32_t> one = family_of(a.origin), two = family_of(b.origin);
    if (!one || !two || *one == *two)
      return "";
    return "they are of two families, " + hex_number(*one, 8) + " and " + hex_number(*two, 8) +
           ", at one address: use " + family_options(families);
  }

  // The family of each block from its index on, where it changes; a block
  // without the family flag has none.
  void note_block_family(uint64_t index, std::optional<uint32_t> family) {
    if (family_runs.empty() || family_runs.back().second != family)
      family_runs.emplace_back(index, family);
    if (family && std::find(families.begin(), families.end(), *family) == families.end())
      families.push_back(*family);
  }

  std::vector<std::pair<uint64_t, std::optional<uint32_t>>> family_runs;
  std::vector<uint32_t> families;  // in the order the file first names them

 private:
  std::optional<uint32_t> family_of(uint64_t index) const {
    auto after = std::upper_bound(family_runs.begin(), family_runs.end(), index,
                                  [](uint64_t i, const auto& run) { return i < run.first; });
    return after == family_runs.begin() ? std::nullopt : std::prev(after)->second;
  }
};

// "image 'app.uf2' block 3 at offset 0x600".
std::string block_place(const char* name, uint64_t index) {
  return "image " + quoted_name(name) + " block " + std::to_string(index) + " at offset " +
         hex_number(index * sizeof(uf2_block));
}

// The first of the three magic numbers that is wrong, or nothing.
std::string magic_fault(const uf2_block& block) {
  struct magic {
    const char* what;
    uint32_t found;
    uint32_t expected;
  };
  const magic magics[] = {
      {"first start magic", block.magic_start0.get(), kMagicStart0},
      {"second start magic", block.magic_start1.get(), kMagicStart1},
      {"end magic", block.magic_end.get(), kMagicEnd},
  };
  for (const magic& m : magics) {
    if (m.found != m.expected) {
      std::string text = "the ";
      text += m.what;
      text += " is " + hex_number(m.found, 8) + ", not " + hex_number(m.expected, 8) +
              ": not a UF2 block (a UF2 file is whole 512-byte blocks; was it cut or added to?)";
      return text;
    }
  }
  return {};
}

// Whether the extension tags that follow the payload, from the next 4-byte
// boundary, hold the RP2 ignore-block tag. Each tag starts with a word
// that holds its size (its own 4 bytes included) in the low byte and its
// type above; a zero word ends them. Tags are hints a reader may pass over,
// and writers leave what follows the last tag as they like (a placeholder
// block may be 0xEF to its end), so the walk stops at the first word that
// is no tag inside the 476-byte data area, and the block is read as ever.
bool has_ignore_block_tag(const uf2_block& block) {
  const size_t area = sizeof block.data;
  size_t at = (static_cast<size_t>(block.payload_size.get()) + 3) & ~size_t{3};
  while (at + 4 <= area) {
    le32 tag;
    memcpy(&tag, block.data + at, sizeof tag);
    uint32_t word = tag.get();
    size_t size = word & 0xFF;
    if (size < 4 || at + size > area)
      return false;
    if (word >> 8 == kIgnoreBlockType)
      return true;
    at += (size + 3) & ~size_t{3};
  }
  return false;
}

// The runs of block numbers: each run is numbered 0 to its count less one,
// and every block of it gives the same count.
class block_runs {
 public:
  // False with *fault when the block does not continue the file's runs.
  bool next(uint64_t index, const uf2_block& block, std::string* fault) {
    uint32_t number = block.block_number.get();
    uint32_t count = block.block_count.get();
    // next_ is 0 both before the first block and after a complete run, so either way a new run
    // must open with number 0.
    if (next_ == 0) {
      if (number != 0) {
        *fault = "numbered " + std::to_string(number) + " where a run of blocks starts, with block 0";
        return false;
      }
      if (count == 0) {
        *fault = "block 0 of a run gives 0 blocks in the run";
        return false;
      }
      count_ = count;
      first_ = index;
    } else if (number != next_ || count != count_) {
      *fault = "numbered " + std::to_string(number) + " of " + std::to_string(count) + ", expected " +
               std::to_string(next_) + " of " + std::to_string(count_) + " in the run that starts at block " +
               std::to_string(first_);
      return false;
    }
    // With a count of 3, blocks 0, 1 and 2 take next_ to 1, 2 and 3, and the 3 turns back to 0. A
    // count of 1 closes its run at once.
    if (++next_ == count_)
      next_ = 0;
    return true;
  }

  // False with *fault when the file ends inside a run.
  bool complete(const char* name, uint64_t blocks, std::string* fault) const {
    // A next_ above 0 also means that a block was read, so blocks - 1 below cannot wrap. After
    // blocks 0 and 1 of 5, next_ is 2 and the error names block 1.
    if (next_ == 0)
      return true;
    *fault = block_place(name, blocks - 1) + ": the file ends at block " + std::to_string(next_ - 1) +
             " of " + std::to_string(count_) + " in the run that starts at block " + std::to_string(first_) +
             "; the blocks after it are missing (was the file cut short?)";
    return false;
  }

 private:
  uint32_t next_ = 0;  // the number the next block must have; 0: a new run
  uint32_t count_ = 0;
  uint64_t first_ = 0;  // where the current run starts
};

// The first pass, a block at a time in file order.
class uf2_index {
 public:
  uf2_index(const char* name, std::optional<uint32_t> chosen, uf2_image* image)
      : name_(name), chosen_(chosen), image_(image) {}

  // Checks the next block and indexes its payload.
  bool add(const uf2_block& block, std::string* err) {
    uint64_t index = blocks_++;
    std::string fault = magic_fault(block);
    uint32_t flags = block.flags.get();
    uint32_t size = block.payload_size.get();
    uint64_t address = block.target_address.get();
    if (fault.empty() && size > sizeof block.data)
      fault = "payload size " + std::to_string(size) + ", more than the 476 bytes a block holds";
    if (fault.empty() && (flags & kExtensionTags) != 0 && has_ignore_block_tag(block)) {
      // Outside the image and the numbering: the runs go on around it.
      note_ignored(index);
      return true;
    }
    if (fault.empty())
      runs_.next(index, block, &fault);
    if (fault.empty() && (flags & kFileContainer) != 0)
      fault = "flagged " + hex_number(kFileContainer, 8) +
              ": it holds a piece of a file, not bytes for flash (unpack the file and pack that)";
    bool packed = (flags & kNotMainFlash) == 0 && size > 0;
    if (fault.empty() && packed && address + size > (uint64_t{1} << 32))
      fault = "payload at " + address_text(address) + ".." + address_text(address + size - 1) +
              " lies at or beyond 4 GiB";
    if (!fault.empty()) {
      *err = block_place(name_, index) + ": " + fault;
      return false;
    }
    std::optional<uint32_t> family;
    if ((flags & kFamilyPresent) != 0)
      family = block.family_id.get();
    image_->note_block_family(index, family);
    // With --uf2-family, the blocks of other families are checked and
    // left out, as are those that name none.
    if (chosen_ && family != chosen_)
      return true;
    if (family)
      note_family(index, *family);
    if (packed)
      image_->blocks.push_back({address, size, index * sizeof(uf2_block) + kPayloadOffset, index});
    return true;
  }

  // The end of the file, bytes into a block that it cuts short.
  bool end(size_t bytes, std::string* err) const {
    if (bytes != 0) {
      *err = block_place(name_, blocks_) + ": the file ends " + std::to_string(bytes) +
             " bytes into the block; a UF2 file is whole 512-byte blocks (was it cut short?)";
      return false;
    }
    if (!runs_.complete(name_, blocks_, err))
      return false;
    if (chosen_ &&
        image_->family_runs.end() == std::find_if(image_->family_runs.begin(), image_->family_runs.end(),
                                                  [&](const auto& run) { return run.second == chosen_; })) {
      *err = "image " + quoted_name(name_) + " has no block of family " + hex_number(*chosen_, 8) + ": " +
             (image_->families.empty()
                  ? "its blocks name no family (leave --uf2-family out)"
                  : "its blocks are for " + families_text() + " (" + family_options(image_->families) + ")");
      return false;
    }
    return true;
  }

  uint64_t blocks() const { return blocks_; }

  // The blocks left out for their ignore-block tag, for the report: a
  // note, as they are what the chip skips too.
  void add_note() const {
    if (ignored_ == 0)
      return;
    std::string first = "block " + std::to_string(first_ignored_);
    image_->notes.push_back(
        "image " + quoted_name(name_) + ": " +
        (ignored_ == 1
             ? first + " is left out: it carries"
             : std::to_string(ignored_) + " blocks are left out, the first " + first + ": they carry") +
        " the RP2 ignore-block tag " + hex_number(kIgnoreBlockType << 8 | 4, 8) + ", which the chip skips");
  }

 private:
  // The first family is the image's; the first block of another one
  // leaves a warning.
  void note_family(uint64_t index, uint32_t family) {
    if (!image_->family_id) {
      image_->family_id = family;
      family_block_ = index;
    } else if (family != *image_->family_id && !warned_) {
      warned_ = true;
      image_->warnings.push_back("image " + quoted_name(name_) + ": block " + std::to_string(index) +
                                 " is for family " + hex_number(family, 8) + ", block " +
                                 std::to_string(family_block_) + " for family " +
                                 hex_number(*image_->family_id, 8) + ": both " + either("are", "would be") +
                                 " packed into one image (pack a UF2 file of one family)");
    }
  }

  void note_ignored(uint64_t index) {
    if (ignored_++ == 0)
      first_ignored_ = index;
  }

  // "family 0xe48bff56", "families 0xe48bff56 and 0xe48bff59".
  std::string families_text() const {
    std::vector<std::string> names;
    for (uint32_t family : image_->families)
      names.push_back(hex_number(family, 8));
    return (names.size() == 1 ? "family " : "families ") + listed(names, " and ");
  }

  const char* name_;
  std::optional<uint32_t> chosen_;
  uf2_image* image_;
  block_runs runs_;
  uint64_t blocks_ = 0;
  uint64_t family_block_ = 0;
  bool warned_ = false;
  uint64_t ignored_ = 0;  // blocks with the ignore-block tag
  uint64_t first_ignored_ = 0;
};

}  // namespace

std::unique_ptr<indexed_image> read_uf2(FILE* file, const char* name, std::optional<uint32_t> family,
                                        std::string* err) {
  auto image = std::make_unique<uf2_image>(file, name);
  if (!seek_file(file, 0)) {
    *err = read_error("image", name, errno);
    return nullptr;
  }
  auto buffer = std::make_unique<uf2_block[]>(kReadBlocks);
  uf2_index index(name, family, image.get());
  try {
    for (;;) {
      size_t got = fread(buffer.get(), 1, kReadBlocks * sizeof(uf2_block), file);
      if (ferror(file)) {
        *err = read_error("image", name, errno);
        return nullptr;
      }
      for (size_t i = 0; i < got / sizeof(uf2_block); ++i) {
        if (!index.add(buffer[i], err))
          return nullptr;
      }
      if (got < kReadBlocks * sizeof(uf2_block)) {
        if (!index.end(got % sizeof(uf2_block), err))
          return nullptr;
        index.add_note();
        return image;
      }
    }
  } catch (const std::bad_alloc&) {
    *err = block_place(name, index.blocks()) +
           ": out of memory for the index of its data: " + std::to_string(image->blocks.size()) +
           " blocks so far, " + std::to_string(sizeof(data_block)) +
           " bytes each (allow the process more memory)";
    return nullptr;
  }
}

}  // namespace ovpack
