#include "data_file/data_file_writer.h"

#include <cstring>

#include "base/quoting.h"
#include "image/raw_image.h"

namespace ovpack {

namespace {

// Large enough that a big image costs few system calls, small enough to
// stay in the cache between the read, the sum and the write. It is static,
// so nothing is allocated once the temporary exists.
constexpr size_t kBlockSize = 1 << 18;

// The header's place, a block, and room for the 0xFF fill byte after an
// odd-length end. The first block follows the header, so a small data file
// goes out in one write; later ones start at the buffer's start. Blocks are
// even in length, so every word of the image lies within one block.
unsigned char buffer[kHeaderSize + kBlockSize + 1];
static_assert(kHeaderSize % 2 == 0 && kBlockSize % 2 == 0, "image words never straddle two blocks");

std::string too_long_error(const char* name) {
  return "image " + quoted_name(name) + " is larger than 4294967295 bytes";
}

}  // namespace

bool data_file_writer::write(const char* target, const char* image_name, image_source* image,
                             ov52_header* header, std::string* err) {
  if (!out_.open(target, err))
    return false;
  if (write_temporary(image_name, image, header, err))
    return true;
  out_.abandon();
  return false;
}

bool data_file_writer::write_temporary(const char* image_name, image_source* image, ov52_header* header,
                                       std::string* err) {
  // Until the end is known, zeros keep the header's place.
  memset(buffer, 0, kHeaderSize);
  unsigned char* block = buffer + kHeaderSize;
  bool first = true;  // the header's place is still in the buffer, unwritten
  uint64_t size = 0;
  uint16_t checksum = 0;
  size_t filled = 0;
  for (bool end = image == nullptr;;) {
    // A source may hand over any number of bytes at a time; the block is
    // summed only when it is full or the image has ended.
    filled = 0;
    while (!end && filled < kBlockSize) {
      size_t count = 0;
      if (!image->read(block + filled, kBlockSize - filled, &count, err))
        return false;
      end = count == 0;
      filled += count;
    }
    size += filled;
    if (size > kMaxProgramSize) {
      *err = too_long_error(image_name);
      return false;
    }
    checksum = add_to_program_checksum(checksum, block, filled);
    if (end)
      break;
    if (!out_.write(first ? buffer : block, (first ? kHeaderSize : 0) + filled, err))
      return false;
    first = false;
    block = buffer;
  }
  if (image && !image->finish(err))
    return false;

  header->program_size.set(static_cast<uint32_t>(size));
  header->program_checksum.set(checksum);
  header->checksum.set(ov52_header_sealed_checksum(header));
  if (first) {
    memcpy(buffer, header, kHeaderSize);
    if (!out_.write(buffer, kHeaderSize + filled, err))
      return false;
  } else if (!out_.write(block, filled, err) || !out_.write_at(0, header, kHeaderSize, err)) {
    return false;
  }
  return out_.finish(err);
}

bool data_file_writer::commit(std::string* err) {
  return out_.commit(err);
}

bool create_ovpack(const char* image_name, const char* target, ov52_header* header, std::string* err) {
  raw_image image;
  if (image_name && !image.open(image_name, err))
    return false;
  data_file_writer writer;
  return writer.write(target, image_name, image_name ? &image : nullptr, header, err) && writer.commit(err);
}

}  // namespace ovpack
