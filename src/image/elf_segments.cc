#include "image/elf_segments.h"

#include <algorithm>

#include "image/elf_records.h"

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

}  // namespace

bool add_segment_blocks(const elf_tables& tables, block_list* blocks, std::vector<std::string>* places,
                        std::string* err) {
  for (size_t i = 0; i < tables.segments.size(); ++i) {
    const elf_segment_fields& p = tables.segments[i];
    if (p.type != kLoad || p.filesz == 0)
      continue;
    uint64_t skip = leading_header_bytes(tables, p.offset, p.filesz);
    if (skip == p.filesz)
      continue;
    std::string place = "segment " + std::to_string(i);
    uint64_t header_offset = tables.header.phoff + i * tables.header.phentsize;
    if (!add_elf_block(tables, p.paddr + skip, p.filesz - skip, p.offset + skip, header_offset, place.c_str(),
                       blocks, err))
      return false;
    places->push_back(place);
  }
  return true;
}

uint64_t section_load_address(const std::vector<elf_segment_fields>& segments, const elf_section_fields& s) {
  bool physical = false;
  for (const elf_segment_fields& p : segments)
    physical |= p.paddr != 0;
  if (!physical)
    return s.addr;
  bool thread_local_section = (s.flags & kThreadLocal) != 0;
  for (const elf_segment_fields& p : segments) {
    bool kind = (p.type == kLoad && !thread_local_section) || p.type == kTls;
    bool in_file = s.offset >= p.offset && s.size <= p.filesz && s.offset - p.offset <= p.filesz - s.size;
    bool in_memory = s.addr >= p.vaddr && s.size <= p.memsz && s.addr - p.vaddr <= p.memsz - s.size;
    if (kind && in_file && in_memory)
      return p.paddr + (s.offset - p.offset);
  }
  return s.addr;
}

}  // namespace ovpack
