/*
 * Fills in blank headers, computes the 16-bit word sums and reads headers back from disk. Header
 * and image sums go through one function pointer set during static initialization. Reading judges
 * a file by its length alone, so a caller must check the signature and checksum itself.
 */
#include "data_file/data_file.h"

#include <cerrno>
#include <cstring>

#include "base/quoting.h"
#include "data_file/word_sum.h"
#include "platform/input_file.h"

namespace ovpack {

#ifdef OVPACK_HAVE_AVX2
uint16_t checksum16_avx2(uint16_t initial, const unsigned char* bytes, size_t count);
#endif

const char kDataFileName[] = "ovpack.bin";

namespace {

uint16_t checksum16_baseline(uint16_t initial, const unsigned char* bytes, size_t count) {
  return sum_words<32>(initial, bytes, count);
}

// Chosen once, before main: the 32-byte adds take half the instructions and
// half the time of the 16-byte ones where the processor has them.
using word_sum = uint16_t (*)(uint16_t, const unsigned char*, size_t);
word_sum pick() {
#ifdef OVPACK_HAVE_AVX2
  if (__builtin_cpu_supports("avx2"))
    return checksum16_avx2;
#endif
  return checksum16_baseline;
}

// Null until this file's initializers have run, so no static initializer elsewhere may call
// checksum16.
const word_sum kWordSum = pick();

}  // namespace

void ov52_header_initialize(ov52_header* header) {
  memset(header, 0, sizeof *header);
  memcpy(header->signature, "OV52", 4);
  header->size.set(kHeaderSize);
  header->version = 1;
}

uint16_t checksum16(uint16_t initial, const unsigned char* bytes, size_t count) {
  return kWordSum(initial, bytes, count);
}

uint16_t ov52_header_checksum(const ov52_header* header) {
  return checksum16(0, reinterpret_cast<const unsigned char*>(header), sizeof *header);
}

uint16_t ov52_header_sealed_checksum(const ov52_header* header) {
  // Subtracting the stored checksum makes its old value irrelevant, and the cast wraps a negative
  // difference modulo 65536. If the other words add up to 0x1234, the result is 0xEDCB.
  return static_cast<uint16_t>(~(ov52_header_checksum(header) - header->checksum.get()));
}

// The caller must close the returned stream. After a failed read *header may be partly
// overwritten.
FILE* open_data_file(const char* name, ov52_header* header, std::string* err) {
  FILE* file = open_input("data file", name, input_buffering::none, err);
  if (!file)
    return nullptr;
  size_t n = fread(header, 1, sizeof *header, file);
  // Saved at once, because fclose may change errno.
  int error = errno;
  // Tested before the length, since a read error also gives a short count.
  if (ferror(file)) {
    fclose(file);
    *err = read_error("data file", name, error);
    return nullptr;
  }
  if (n != sizeof *header) {
    fclose(file);
    *err = "data file " + quoted_name(name) + " is shorter than 84 bytes";
    return nullptr;
  }
  return file;
}

bool load_header(const char* name, ov52_header* header, std::string* err) {
  FILE* file = open_data_file(name, header, err);
  if (!file)
    return false;
  fclose(file);
  return true;
}

std::string signature_text(const char* signature) {
  std::string text;
  for (int i = 0; i < 4; ++i)
    text += escaped_char(static_cast<unsigned char>(signature[i]), '\'');
  return text;
}

}  // namespace ovpack
