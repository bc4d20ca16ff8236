#include "image/elf_sections.h"

#include "image/elf_records.h"
#include "image/elf_segments.h"

namespace ovpack {

bool add_section_blocks(const elf_tables& tables, block_list* blocks,
                        std::vector<std::string>* places, std::string* err) {
  for (size_t i = 0; i < tables.sections.size(); ++i) {
    const elf_section_fields& s = tables.sections[i];
    if ((s.flags & kAllocated) == 0 || s.type == kNoBits || s.size == 0)
      continue;
    std::string place = tables.section_name(i);
    if (!add_elf_block(tables, section_load_address(tables.segments, s), s.size, s.offset,
                       tables.section_offsets[i], place.c_str(), blocks, err))
      return false;
    places->push_back(place);
  }
  return true;
}

}  // namespace ovpack
