// The ELF file's sections as the image: which are chosen and which are
// flash, and the blocks of their bytes at their load addresses.
#ifndef OVPACK_IMAGE_ELF_ELF_SECTIONS_H_
#define OVPACK_IMAGE_ELF_ELF_SECTIONS_H_

#include <string>
#include <vector>

#include "image/elf/elf_tables.h"
#include "image/image_choices.h"
#include "image/image_layout.h"

namespace ovpack {

// True when selection takes the section of that name.
bool selected(const section_selection& selection, const std::string& name);

// Appends to image->blocks the bytes of each allocated section that has
// file contents (not SHT_NOBITS, size above 0) and that selection takes,
// at its load address (place_section); places gets "section '.text'" for
// each block. A section that loads into a memory other than flash
// (elf_memories.h) is left out, and what is left out or placed without a
// segment gets a line in image->warnings. False with *err when the bytes
// of one are not all in the file, lie only partly in a segment or reach
// 4 GiB, or when selection takes none that has contents.
bool add_section_blocks(const elf_tables& tables, const section_selection& selection, indexed_image* image,
                        std::vector<std::string>* places, std::string* err);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_ELF_ELF_SECTIONS_H_
