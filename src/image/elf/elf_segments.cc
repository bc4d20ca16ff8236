#include "image/elf/elf_segments.h"

#include <algorithm>
#include <optional>

#include "image/elf/elf_memories.h"
#include "image/elf/elf_records.h"

namespace ovpack {

namespace {

// How many of the segment's first bytes are the ELF header and program
// header table: a linker that loads the headers puts them at the start of
// the first segment, below the program. Header bytes after the first byte
// that is not one (the table in the middle or at the end of a segment) are
// loaded with the segment like any other, and so are packed: leaving them
// out would leave a hole where the segment puts bytes.
uint64_t leading_header_bytes(const elf_tables& tables, uint64_t offset, uint64_t size) {
  uint64_t table_start = tables.header.phoff, table_end = tables.program_headers_end;
  uint64_t at = offset;
  for (;;) {
    if (at < tables.header.ehsize)
      at = tables.header.ehsize;
    else if (at >= table_start && at < table_end)
      at = table_end;
    else
      break;
  }
  return std::min(size, at - offset);
}

// The range of size bytes at start holds the one of length bytes at at,
// without a sum that could pass 2^64.
bool holds(uint64_t start, uint64_t size, uint64_t at, uint64_t length) {
  return at >= start && length <= size && at - start <= size - length;
}

// The two ranges share a byte.
bool overlaps(uint64_t start, uint64_t size, uint64_t at, uint64_t length) {
  return size > 0 && length > 0 && (at >= start ? at - start < size : start - at < length);
}

}  // namespace

bool add_segment_blocks(const elf_tables& tables, block_list* blocks, std::vector<std::string>* places,
                        std::vector<std::string>* warnings, std::string* err) {
  for (size_t i = 0; i < tables.segments.size(); ++i) {
    const elf_segment_fields& p = tables.segments[i];
    if (p.type != kLoad || p.filesz == 0)
      continue;
    uint64_t skip = leading_header_bytes(tables, p.offset, p.filesz);
    if (skip == p.filesz)
      continue;
    std::string place = "segment " + std::to_string(i);
    uint64_t header_offset = tables.header.phoff + i * tables.header.phentsize;
    uint64_t address = p.paddr + skip, size = p.filesz - skip, offset = p.offset + skip;
    if (!check_elf_block(tables, address, size, offset, header_offset, place.c_str(), err))
      return false;
    if (const char* memory = other_memory(tables, address)) {
      warnings->push_back(other_memory_warning(tables, place, size, address, memory,
                                               "; with the file's section headers kept, --remove-section "
                                               "would leave it out without this warning"));
      continue;
    }
    blocks->push_back({address, size, offset, blocks->size()});
    places->push_back(place);
  }
  return true;
}

section_place place_section(const std::vector<elf_segment_fields>& segments, const elf_section_fields& s) {
  bool physical = false;
  for (const elf_segment_fields& p : segments)
    physical |= p.paddr != 0;
  bool loads = false;
  std::optional<size_t> holder, memory_holder, part_holder;
  for (size_t i = 0; i < segments.size(); ++i) {
    const elf_segment_fields& p = segments[i];
    if (p.type != kLoad)
      continue;
    loads = true;
    if (holds(p.offset, p.filesz, s.offset, s.size)) {
      holder = holder.value_or(i);
      if (!memory_holder && holds(p.vaddr, p.memsz, s.addr, s.size))
        memory_holder = i;
    } else if (!part_holder && overlaps(p.offset, p.filesz, s.offset, s.size)) {
      part_holder = i;
    }
  }
  if (holder) {
    size_t i = memory_holder.value_or(*holder);
    const elf_segment_fields& p = segments[i];
    return {section_placement::in_segment, (physical ? p.paddr : p.vaddr) + (s.offset - p.offset), i};
  }
  if (part_holder)
    return {section_placement::straddling, s.addr, *part_holder};
  return {loads ? section_placement::outside_segments : section_placement::no_load_segments, s.addr, 0};
}

}  // namespace ovpack
