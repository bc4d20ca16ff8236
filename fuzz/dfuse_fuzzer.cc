// The DfuSe reader and the image model on arbitrary file contents. An input
// whose first byte is odd is given the DFU suffix and the CRC it needs
// after the rest, so that the mutations reach the targets and elements
// behind the CRC check; an even one is read as it is.
#include <vector>

#include "base/digest.h"
#include "image_fuzz_support.h"

namespace {

scratch_file* file;

void put(std::vector<uint8_t>* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  file = new scratch_file;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || (data[0] & 1) == 0) {
    check_reader(file->write(data, size), image_format::dfuse);
    return 0;
  }
  std::vector<uint8_t> bytes(data + 1, data + size);
  put(&bytes, 0x2200DF11, 4);
  put(&bytes, 0x0483, 2);
  put(&bytes, 0x011A, 2);
  bytes.insert(bytes.end(), {'U', 'F', 'D', 16});
  digest sum(true);
  sum.add(bytes.data(), bytes.size());
  // The DFU CRC is zlib's without its final inversion.
  put(&bytes, ~sum.crc32(), 4);
  check_reader(file->write(bytes.data(), bytes.size()), image_format::dfuse);
  return 0;
}
