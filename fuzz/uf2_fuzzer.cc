// The UF2 reader and the image model on arbitrary file contents.
#include <cstddef>
#include <cstdint>

#include "image_fuzz_support.h"

namespace {
scratch_file* file;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  file = new scratch_file;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_reader(file->write(data, size), image_format::uf2);
  return 0;
}
