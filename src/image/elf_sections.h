// The ELF file's sections as the image: which are flash, and the blocks of
// their bytes at their load addresses.
#ifndef OVPACK_IMAGE_ELF_SECTIONS_H_
#define OVPACK_IMAGE_ELF_SECTIONS_H_

#include <string>
#include <vector>

#include "image/elf_tables.h"
#include "image/image_layout.h"

namespace ovpack {

// Appends the bytes of each allocated section that has file contents (not
// SHT_NOBITS, size above 0) at its load address (section_load_address);
// places gets "section '.text'" for each block. False with *err when the
// bytes of one are not all in the file or reach 4 GiB.
bool add_section_blocks(const elf_tables& tables, block_list* blocks,
                        std::vector<std::string>* places, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_ELF_SECTIONS_H_
