// The cursor of the formats whose blocks lie in the file byte for byte
// (ELF, UF2, a raw image in a merge): a block's bytes are read at its file offset, whatever order
// the blocks are read in.
#ifndef OVPACK_IMAGE_OFFSET_CURSOR_H_
#define OVPACK_IMAGE_OFFSET_CURSOR_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/image_layout.h"

namespace ovpack {

class offset_cursor : public block_cursor {
 public:
  // place() is places[origin] of the block being read: "section '.text'".
  offset_cursor(FILE* file, const char* name, const std::vector<std::string>* places)
      : file_(file), name_(name), places_(places) {}

  // place() is the word and the block's origin, "block 12": for a format
  // whose many blocks are named by their number alone.
  offset_cursor(FILE* file, const char* name, const char* numbered)
      : file_(file), name_(name), numbered_(numbered) {}

  // place() is the file offset of the next byte, "offset 0x1f0": for a raw
  // image, one block that is the whole file.
  offset_cursor(FILE* file, const char* name) : file_(file), name_(name) {}

  bool seek(const data_block& block, uint64_t skip, std::string* err) override;
  bool read(unsigned char* data, size_t size, std::string* err) override;
  std::string place() const override;

 private:
  FILE* file_;
  const char* name_;
  const std::vector<std::string>* places_ = nullptr;
  const char* numbered_ = nullptr;
  uint64_t position_ = 0;
  uint64_t place_ = 0;
};

}  // namespace ovpack

#endif  // OVPACK_IMAGE_OFFSET_CURSOR_H_
