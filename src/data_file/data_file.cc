#include "data_file/data_file.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "base/quoting.h"
#include "platform/input_file.h"

namespace ovpack {

const char kDataFileName[] = "ovpack.bin";

namespace {

// The little-endian word at p, as one load on a little-endian host.
uint16_t load_le16(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t word;
    memcpy(&word, p, sizeof word);
    return word;
  } else {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
}

}  // namespace

void ov52_header_initialize(ov52_header* header) {
  memset(header, 0, sizeof *header);
  memcpy(header->signature, "OV52", 4);
  header->size.set(kHeaderSize);
  header->version = 1;
}

uint16_t checksum16(uint16_t initial, const unsigned char* bytes, size_t count) {
  // Wrapping 16-bit adds give the sum modulo 65536 directly, and a word that
  // is one plain load lets the compiler add eight or more words per vector
  // instruction; widening bytes into 32-bit lanes costs several times that.
  // Testing the count's low bit, rather than where the loop stopped, lets a
  // caller with an even constant count drop the odd tail altogether.
  uint16_t sum = initial;
  size_t even = count & ~size_t{1};
  // Unrolled, the vector loop spends its instructions on adds, not on
  // counting.
#pragma GCC unroll 4
  for (size_t i = 0; i < even; i += 2)
    sum = static_cast<uint16_t>(sum + load_le16(bytes + i));
  if (count & 1)
    sum = static_cast<uint16_t>(sum + load_le16(bytes + even));
  return sum;
}

uint16_t ov52_header_checksum(const ov52_header* header) {
  return checksum16(0, reinterpret_cast<const unsigned char*>(header), sizeof *header);
}

uint16_t ov52_header_sealed_checksum(const ov52_header* header) {
  return static_cast<uint16_t>(~(ov52_header_checksum(header) - header->checksum.get()));
}

FILE* open_data_file(const char* name, ov52_header* header, std::string* err) {
  FILE* file = open_input("data file", name, input_buffering::none, err);
  if (!file)
    return nullptr;
  size_t n = fread(header, 1, sizeof *header, file);
  int error = errno;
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
  FILE* file = open_data_file(name ? name : kDataFileName, header, err);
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
