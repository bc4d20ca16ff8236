#include "image/elf_segments.h"

#include <algorithm>

#include "image/elf_records.h"

namespace ovpack {

bool add_segment_blocks(const elf_tables& tables, block_list* blocks,
                        std::vector<std::string>* places, std::string* err) {
  uint64_t headers_end = std::max<uint64_t>(tables.header.ehsize, tables.program_headers_end);
  for (size_t i = 0; i < tables.segments.size(); ++i) {
    const elf_segment_fields& p = tables.segments[i];
    if (p.type != kLoad || p.filesz == 0)
      continue;
    uint64_t skip = 0;
    if (p.offset < headers_end)
      skip = std::min(p.filesz, headers_end - p.offset);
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
