// The ELF file's segments as the image reader uses them: the PT_LOAD
// segments are the image of a file without section headers, and the
// PT_LOAD segment whose file bytes hold a section gives the address its
// bytes load at.
#ifndef OVPACK_IMAGE_ELF_ELF_SEGMENTS_H_
#define OVPACK_IMAGE_ELF_ELF_SEGMENTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "image/elf/elf_tables.h"
#include "image/image_layout.h"

namespace ovpack {

// Appends the file bytes of each PT_LOAD segment at its p_paddr, without
// the ELF header and program header table where a segment starts with
// them (header bytes further in are packed with the segment); places gets
// "segment 2" for each block. A segment that loads into a memory other
// than flash (elf_memories.h) is left out, with a line in *warnings. False
// with *err when the bytes of one are not all in the file or reach 4 GiB.
bool add_segment_blocks(const elf_tables& tables, block_list* blocks, std::vector<std::string>* places,
                        std::vector<std::string>* warnings, std::string* err);

// Where a section's bytes load, by the PT_LOAD segments that hold them in
// the file, as loaders and the toolchains' own HEX output take them. The
// file range is what counts, not the address: armlink leaves the initial
// values of RAM data (sh_addr in RAM) in the file bytes of the flash
// segment, right after the code that copies them out at start-up.
enum class section_placement {
  in_segment,        // a PT_LOAD's file bytes hold all of it
  no_load_segments,  // the file has no PT_LOAD: its own sh_addr, as objcopy takes it
  outside_segments,  // no PT_LOAD's file bytes hold any of it: its own sh_addr, as objcopy takes it
  straddling,        // PT_LOAD file bytes hold some of it and none all of it: no load address
};

struct section_place {
  section_placement placement;
  uint64_t address;  // of its first byte, but for straddling
  size_t segment;    // in_segment: the one that places it; straddling: one that holds some of it
};

// in_segment: p_paddr + sh_offset - p_offset of the PT_LOAD whose file
// bytes hold the section, p_vaddr in place of p_paddr where every p_paddr
// is 0. Where the file bytes of several hold it, the first that also holds
// its sh_addr in memory places it, or else the first. A section only partly
// in them would be split between the segment's place and a place nothing
// gives, so it has no load address and is an error for the caller.
section_place place_section(const std::vector<elf_segment_fields>& segments, const elf_section_fields& s);

}  // namespace ovpack

#endif  // OVPACK_IMAGE_ELF_ELF_SEGMENTS_H_
