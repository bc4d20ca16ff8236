// The ELF file's identification, header and tables, read and checked: the
// first pass of the ELF image reader. Every read is bounds-checked against
// the file's size, taken once at the start; entries of the program and
// section header tables may be larger than the records read from them
// (e_phentsize, e_shentsize).
#ifndef OVPACK_IMAGE_ELF_ELF_TABLES_H_
#define OVPACK_IMAGE_ELF_ELF_TABLES_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/image_layout.h"

namespace ovpack {

// The fields of the records in elf_records.h, in the host's byte order.
struct elf_header_fields {
  unsigned type, machine;
  uint64_t phoff, shoff;
  unsigned ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
};

struct elf_segment_fields {
  uint64_t type, offset, vaddr, paddr, filesz, memsz;
};

struct elf_section_fields {
  uint64_t name, type, flags, addr, offset, size, link;
};

struct elf_tables {
  elf_tables(FILE* f, const char* n) : file(f), name(n) {}

  // "image 'app.elf' offset 0x90": the start of an error line about the
  // bytes at offset.
  std::string at(uint64_t offset) const;

  // Reads size bytes at offset, which must lie within the file; what names
  // them for the error line.
  bool read_at(uint64_t offset, void* data, size_t size, const char* what, std::string* err) const;

  // "section '.text'", or "section 3" where the name table does not give
  // the name.
  std::string section_name(size_t index) const;

  // The section's whole name into *name, for matching it with patterns;
  // false where the name table does not give it. A name runs to its NUL or
  // to the end of the table, and is cut at kLongestSectionName bytes: a
  // table without a NUL must not grow one string to its size.
  bool read_section_name(size_t index, std::string* name) const;

  FILE* file;
  const char* name;
  uint64_t size = 0;  // of the file
  bool big = false;
  elf_header_fields header{};  // shstrndx is the name table's index, or 0: none
  std::vector<elf_segment_fields> segments;
  std::vector<elf_section_fields> sections;
  std::vector<uint64_t> section_offsets;  // of each section header
  uint64_t program_headers_end = 0;       // e_phoff + e_phnum * e_phentsize; 0 without a table
};

// Reads the identification, the ELF header and both tables of the file into
// *tables; false with *err when the file is not a linked program's ELF file
// or a table does not lie within it.
bool read_elf_tables(elf_tables* tables, std::string* err);

constexpr size_t kLongestSectionName = size_t{1} << 16;

// Checks the block of length bytes at offset in the file, loaded at
// address. what ("section '.text'") and header_offset, the offset of its
// header, name it in the error line when its bytes are not all in the file
// or reach 4 GiB.
bool check_elf_block(const elf_tables& tables, uint64_t address, uint64_t length, uint64_t offset,
                     uint64_t header_offset, const char* what, std::string* err);

// Checks the block as check_elf_block does and appends it.
bool add_elf_block(const elf_tables& tables, uint64_t address, uint64_t length, uint64_t offset,
                   uint64_t header_offset, const char* what, block_list* blocks, std::string* err);

// "0x400..0x440": the bytes from offset on, the end one past the last, as
// error lines give ranges of the file.
std::string file_range_text(uint64_t offset, uint64_t length);

// "1 byte", "2 bytes".
std::string byte_count(uint64_t size);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_ELF_ELF_TABLES_H_
