// Shared by the image reader fuzz targets: reads arbitrary file contents
// through one reader and the image model, and checks what holds for every
// input: an error is one line and names the image; an accepted image hands
// over exactly the size it announced, fill included, and reads the same a
// second time.
#ifndef OVPACK_FUZZ_IMAGE_FUZZ_SUPPORT_H_
#define OVPACK_FUZZ_IMAGE_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "image/open_image.h"

using namespace ovpack;

inline bool read_all(const char* path, image_format format, uint64_t* size, uint32_t* sum, std::string* err) {
  opened_image opened;
  layout_settings settings;
  settings.max_fill = 1 << 20;  // keeps each run short
  // The ASCII copies of UTF-16 texts go beside the scratch file.
  const char* tmp = getenv("TMPDIR");
  settings.spool_directory = tmp && *tmp ? tmp : "/tmp";
  if (!open_image(path, format, settings, &opened, err))
    return false;
  unsigned char chunk[4093];
  size_t count;
  *size = 0;
  *sum = 0;
  while (opened.laid_out.source->read(chunk, sizeof chunk, &count, err) && count > 0) {
    *size += count;
    for (size_t i = 0; i < count; ++i)
      *sum = *sum * 31 + chunk[i];
  }
  if (!err->empty())
    fuzz_failure("a checked image failed to read: %s", err->c_str());
  if (!opened.laid_out.source->finish(err))
    fuzz_failure("a checked image failed to finish: %s", err->c_str());
  if (*size != opened.laid_out.size)
    fuzz_failure("%llu bytes read, %u announced", static_cast<unsigned long long>(*size),
                 opened.laid_out.size);
  return true;
}

inline void check_reader(const char* path, image_format format) {
  uint64_t size;
  uint32_t sum;
  std::string err;
  if (!read_all(path, format, &size, &sum, &err)) {
    if (err.find('\n') != std::string::npos || err.find("image '") == std::string::npos)
      fuzz_failure("the error is not one line naming the image: %s", err.c_str());
    return;
  }
  uint64_t again_size;
  uint32_t again_sum;
  if (!read_all(path, format, &again_size, &again_sum, &err) || again_size != size || again_sum != sum)
    fuzz_failure("a second read differs");
}

// The whole of a reader's fuzz target: each input is written to one
// scratch file and read as format.
#define OVPACK_IMAGE_READER_FUZZER(format)                                  \
  namespace {                                                               \
  scratch_file* file;                                                       \
  }                                                                         \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                      \
    file = new scratch_file;                                                \
    return 0;                                                               \
  }                                                                         \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    check_reader(file->write(data, size), format);                          \
    return 0;                                                               \
  }

#endif  // OVPACK_FUZZ_IMAGE_FUZZ_SUPPORT_H_
