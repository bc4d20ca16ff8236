#include "data_file/verify.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>

#include "base/io_buffer.h"
#include "base/quoting.h"
#include "platform/file_seek.h"
#include "platform/input_file.h"
#include "platform/parallel_read.h"

namespace ovpack {

namespace {

std::string decimal(uint64_t value) {
  return std::to_string(value);
}

std::string hex(uint64_t value, int digits) {
  char text[24];
  snprintf(text, sizeof text, "0x%0*" PRIx64, digits, value);
  return text;
}

// Every block but the last is full, so only the image's end can be odd.
// Even blocks that divide 2^32 also mean that a file read to the end of
// what a program_size can say stops at 2^32 bytes exactly. A regular file
// is read on two threads, each with half the buffer.
constexpr size_t kBlockSize = io_buffer::kSize;
constexpr size_t kHalfBlockSize = kBlockSize / 2;
static_assert(kHalfBlockSize % 2 == 0 && (uint64_t{1} << 32) % kBlockSize == 0 && io_buffer::kSlack >= 1,
              "blocks hold whole words and leave room for the fill byte");

struct image_totals {
  uint64_t size = 0;
  uint16_t checksum = 0;
};

// Where in a 64-byte cache line the image starts in the file.
constexpr size_t kLine = 64;
static_assert(io_buffer::kSlack >= kLine, "a block shifted within a line still has room for the fill byte");

// Only the last block can be odd, and it is shorter than a block: its fill
// byte stays in its own block.
void add_block(void* context, unsigned char* block, size_t size) {
  auto* image = static_cast<image_totals*>(context);
  image->checksum = add_to_program_checksum(image->checksum, block, size);
  image->size += size;
}

// Reads the image after the header to its end, or one block past the
// longest image a program_size can say, summing it as the writer does:
// the sum of words modulo 65536 does not depend on their order, so the
// halves of a regular file can be summed apart. False after a read error,
// with errno set.
bool sum_image(FILE* file, const file_identity& identity, image_totals* image) {
  io_buffer buffer;
  // Each block lands at the same place in a cache line as it stands in the
  // file (84 bytes in), so that the kernel's copy out of the page cache
  // moves whole lines: copying between two different line offsets made
  // the run 5% slower.
  auto start = reinterpret_cast<uintptr_t>(buffer.data());
  unsigned char* block = buffer.data() + ((kHeaderSize - start) & (kLine - 1));
  if (identity.regular && identity.size >= kHeaderSize) {
    image_totals halves[2];
    void* const contexts[2] = {&halves[0], &halves[1]};
    switch (parallel_read(file, kHeaderSize, identity.size - kHeaderSize, block, kHalfBlockSize, add_block,
                          contexts)) {
      case parallel_read_result::failed:
        return false;
      case parallel_read_result::ok:
        image->size = halves[0].size + halves[1].size;
        image->checksum = static_cast<uint16_t>(halves[0].checksum + halves[1].checksum);
        return true;
      case parallel_read_result::shortened:
        // The file shrank while it was read: what it holds now is read
        // again, in order.
        if (!seek_file(file, kHeaderSize))
          return false;
        break;
    }
  }
  while (image->size <= kMaxProgramSize) {
    size_t n = fread(block, 1, kBlockSize, file);
    add_block(image, block, n);
    if (n < kBlockSize)
      break;
  }
  return ferror(file) == 0;
}

}  // namespace

verify_status verify_data_file(const char* name, verify_result* result, std::string* err) {
  if (!name)
    name = kDataFileName;
  ov52_header& header = result->header;
  FILE* file = open_data_file(name, &header, err);
  if (!file)
    return verify_status::unreadable;
  file_identity identity;
  if (!identify_file(file, &identity)) {
    *err = read_error("data file", name, errno);
    fclose(file);
    return verify_status::unreadable;
  }
  // No data file is longer than 84 + 0xFFFFFFFF bytes: a regular file is
  // judged by its size without reading 4 GiB or more, anything else is read
  // no further than one block past that bound, so /dev/zero ends too.
  image_totals image;
  bool failed = false;
  bool judged_by_size = identity.regular && identity.size > kHeaderSize + kMaxProgramSize;
  if (judged_by_size)
    image.size = identity.size - kHeaderSize;
  else
    failed = !sum_image(file, identity, &image);
  bool too_long = image.size > kMaxProgramSize;
  int error = errno;
  fclose(file);
  if (failed) {
    *err = read_error("data file", name, error);
    return verify_status::unreadable;
  }
  result->image_size = image.size;
  result->image_checksum = image.checksum;
  result->image_summed = !too_long;
  result->image_size_known = !too_long || judged_by_size;

  auto check = [&](const char* field, const std::string& stored, const std::string& expected,
                   uint64_t stored_value, uint64_t expected_value) {
    if (stored != expected)
      result->failures.push_back({field, stored, expected, stored_value, expected_value});
  };
  // The signature is compared as text; its numbers stay zero.
  check("signature", signature_text(header.signature), signature_text("OV52"), 0, 0);
  check("size", decimal(header.size.get()), decimal(kHeaderSize), header.size.get(), kHeaderSize);
  uint16_t sealed = ov52_header_sealed_checksum(&header);
  check("checksum", hex(header.checksum.get(), 4), hex(sealed, 4), header.checksum.get(), sealed);
  check("version", decimal(header.version), decimal(1), header.version, 1);
  if (too_long) {
    // Past what any program_size can say, the program checksum is moot, and
    // the length expected is one that no program_size can hold.
    result->failures.push_back({"program_size", hex(header.program_size.get(), 8), "more than 0xffffffff",
                                header.program_size.get(), kMaxProgramSize, true});
  } else {
    check("program_size", hex(header.program_size.get(), 8), hex(image.size, 8), header.program_size.get(),
          image.size);
    check("program_checksum", hex(header.program_checksum.get(), 4), hex(image.checksum, 4),
          header.program_checksum.get(), image.checksum);
  }
  return result->failures.empty() ? verify_status::ok : verify_status::damaged;
}

void print_verify_report(const char* name, const verify_result& result, FILE* out) {
  // Escaped as in error lines: a name holding a newline cannot forge a
  // line of its own.
  std::string shown = escaped_name(name ? name : kDataFileName);
  for (const verify_failure& failure : result.failures)
    fprintf(out, "%s: %s: stored %s, expected %s\n", shown.c_str(), failure.field, failure.stored.c_str(),
            failure.expected.c_str());
  if (result.failures.empty())
    fprintf(out, "%s: ok, program size %u, program checksum 0x%04x\n", shown.c_str(),
            result.header.program_size.get(), result.header.program_checksum.get());
}

}  // namespace ovpack
