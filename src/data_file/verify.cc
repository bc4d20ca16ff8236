#include "data_file/verify.h"

#include <cerrno>
#include <cstdint>
#include <memory>

#include "base/io_buffer.h"
#include "base/quoting.h"
#include "base/wording.h"
#include "platform/input_file.h"

namespace ovpack {

namespace {

std::string decimal(uint64_t value) {
  return std::to_string(value);
}

// Every block but the last is full, so only the image's end can be odd.
// Even blocks that divide 2^32 also mean that a file read to the end of
// what a program_size can say stops at 2^32 bytes exactly.
constexpr size_t kBlockSize = io_buffer::kSize;
static_assert(kBlockSize % 2 == 0 && (uint64_t{1} << 32) % kBlockSize == 0 && io_buffer::kSlack >= 1,
              "blocks hold whole words and leave room for the fill byte");

// Where in a 64-byte cache line the image starts in the file.
constexpr size_t kLine = 64;
static_assert(io_buffer::kSlack >= kLine, "a block shifted within a line still has room for the fill byte");

struct image_pass {
  uint64_t size = 0;
  uint16_t checksum = 0;
  digest image{true};
  std::unique_ptr<digest> file;  // the whole file's, when asked for
  image_observer* observer = nullptr;
};

// Reads the image after the header to its end, or one block past the
// longest image a program_size can say, summing and digesting it as it
// goes; the observer sees each block before the fill byte of an odd end is
// put after it. False after a read error, with errno set, or when the
// observer fails, with *err set.
bool read_image(FILE* file, image_pass* pass, bool* observer_failed, std::string* err) {
  io_buffer buffer;
  // Each block lands at the same place in a cache line as it stands in the
  // file (84 bytes in), so that the kernel's copy out of the page cache
  // moves whole lines.
  auto start = reinterpret_cast<uintptr_t>(buffer.data());
  unsigned char* block = buffer.data() + ((kHeaderSize - start) & (kLine - 1));
  while (pass->size <= kMaxProgramSize) {
    size_t n = fread(block, 1, kBlockSize, file);
    if (pass->observer && n > 0 && !pass->observer->take(block, n, err)) {
      *observer_failed = true;
      return false;
    }
    pass->image.add(block, n);
    if (pass->file)
      pass->file->add(block, n);
    pass->checksum = add_to_program_checksum(pass->checksum, block, n);
    pass->size += n;
    if (n < kBlockSize)
      break;
  }
  return ferror(file) == 0;
}

// "16 bytes at 0x08000000..0x0800000f", "1 byte at 0x08000000".
std::string span_text(const byte_span& span) {
  std::string text =
      decimal(span.count) + (span.count == 1 ? " byte at " : " bytes at ") + hex_number(span.start, 8);
  if (span.count > 1)
    text += ".." + hex_number(span.start + span.count - 1, 8);
  return text;
}

std::string only_text(const byte_span& span, bool stored) {
  return span_text(span) + (span.count == 1 ? " is" : " are") + (stored ? " only stored" : " only expected");
}

// "3 bytes differ, the first at 0x00008010"; for images that start at
// different addresses, the bytes only one has apart, in address order:
// "16384 bytes at 0x08000000..0x08003fff are only stored; the 49152 bytes
// at 0x08004000..0x0800ffff are the same".
std::string image_difference_text(const image_difference& diff) {
  if (!diff.starts_differ)
    return decimal(diff.count) + (diff.count == 1 ? " byte differs" : " bytes differ") + ", the first at " +
           hex_number(diff.first_address, 8);
  std::vector<std::string> parts;
  if (diff.below.count > 0)
    parts.push_back(only_text(diff.below, diff.below_stored));
  if (diff.both.count == 0)
    parts.push_back("no address holds bytes of both");
  else if (diff.differing_in_both == 0)
    parts.push_back("the " + span_text(diff.both) + (diff.both.count == 1 ? " is" : " are") + " the same");
  else
    parts.push_back("of the " + span_text(diff.both) + ", " + decimal(diff.differing_in_both) +
                    (diff.differing_in_both == 1 ? " differs" : " differ") + ", the first at " +
                    hex_number(diff.first_in_both, 8));
  if (diff.above.count > 0)
    parts.push_back(only_text(diff.above, diff.above_stored));
  std::string text = parts[0];
  for (size_t i = 1; i < parts.size(); ++i)
    text += "; " + parts[i];
  return text;
}

}  // namespace

verify_status verify_data_file(const char* name, const verify_options& options, verify_result* result,
                               std::string* err) {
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
  if (options.observer && !options.observer->start(header, err)) {
    fclose(file);
    return verify_status::unreadable;
  }
  image_pass image;
  image.observer = options.observer;
  if (options.file_digest) {
    image.file = std::make_unique<digest>();
    image.file->add(&header, kHeaderSize);
  }
  bool failed = false;
  bool observer_failed = false;
  bool judged_by_size = identity.regular && identity.size > kHeaderSize + kMaxProgramSize;
  if (judged_by_size)
    image.size = identity.size - kHeaderSize;
  else
    failed = !read_image(file, &image, &observer_failed, err);
  bool too_long = image.size > kMaxProgramSize;
  int error = errno;
  fclose(file);
  if (observer_failed)
    return verify_status::unreadable;
  if (failed) {
    *err = read_error("data file", name, error);
    return verify_status::unreadable;
  }
  // The digests of part of an image say nothing of the file.
  result->digested = !too_long;
  if (result->digested) {
    result->image_sha256 = image.image.sha256();
    result->image_crc32 = image.image.crc32();
  }
  result->file_digested = image.file && !too_long;
  if (result->file_digested)
    result->file_sha256 = image.file->sha256();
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
  check("checksum", hex_number(header.checksum.get(), 4), hex_number(sealed, 4), header.checksum.get(),
        sealed);
  check("version", decimal(header.version), decimal(1), header.version, 1);
  if (too_long) {
    // Past what any program_size can say, the program checksum is moot, and
    // the length expected is one that no program_size can hold.
    result->failures.push_back({"program_size", hex_number(header.program_size.get(), 8),
                                "more than 0xffffffff", header.program_size.get(), kMaxProgramSize, true});
  } else {
    check("program_size", hex_number(header.program_size.get(), 8), hex_number(image.size, 8),
          header.program_size.get(), image.size);
    check("program_checksum", hex_number(header.program_checksum.get(), 4), hex_number(image.checksum, 4),
          header.program_checksum.get(), image.checksum);
  }
  if (options.observer && !options.observer->finish(result, err))
    return verify_status::unreadable;
  return result->failures.empty() ? verify_status::ok : verify_status::damaged;
}

void print_verify_report(const char* name, const verify_result& result, FILE* out) {
  // Escaped as in error lines: a name holding a newline cannot forge a
  // line of its own.
  std::string shown = escaped_name(name);
  for (const verify_failure& failure : result.failures) {
    if (failure.shown_as == verify_failure::kind::secret) {
      fprintf(out, "%s: %s: the password differs\n", shown.c_str(), failure.field);
      continue;
    }
    fprintf(out, "%s: %s: stored %s, expected %s", shown.c_str(), failure.field, failure.stored.c_str(),
            failure.expected.c_str());
    if (failure.shown_as == verify_failure::kind::image)
      fprintf(out, ": %s", image_difference_text(result.image_diff).c_str());
    fputc('\n', out);
  }
  if (result.failures.empty())
    fprintf(out, "%s: ok, program size %u, program checksum 0x%04x, image SHA-256 %s\n", shown.c_str(),
            result.header.program_size.get(), result.header.program_checksum.get(),
            sha256_text(result.image_sha256).c_str());
}

}  // namespace ovpack
